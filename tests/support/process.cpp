#include "tests/support/process.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <vector>

namespace support {

bool Sleeping(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  // "pid (name) state ...", and the name may hold anything, ')' too.
  const char* end_of_name = strrchr(text, ')');
  return end_of_name && end_of_name[1] == ' ' && end_of_name[2] == 'S';
}

// The request's number is compared in the low half of the argument, where
// a little-endian machine keeps it (the kernel takes an ioctl's as 32 bits).
bool RefuseSystemCall(int nr, int error, int64_t request) {
#if defined(__x86_64__)
  constexpr uint32_t Arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t Arch = AUDIT_ARCH_AARCH64;
#else
  constexpr uint32_t Arch = 0;
#endif
  if (Arch == 0) return false;
  const auto refused = static_cast<uint32_t>(SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA));
  const auto number = static_cast<uint32_t>(nr), wanted = static_cast<uint32_t>(request);
  // The request's test, where there is one, sits between the call's and
  // the refusal: a call of another number jumps past both to the last line.
  const bool one_request = request >= 0;
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, static_cast<uint8_t>(one_request ? 3 : 1)),
  };
  if (one_request) {
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])));
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, wanted, 0, 1));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, refused));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace support
