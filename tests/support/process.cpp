#include "tests/support/process.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace support {

namespace {

// The start of /proc/PID/NAME, or "" where it cannot be read.
std::string Proc(pid_t pid, const char* name) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), name);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char text[4096];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  return n > 0 ? std::string(text, static_cast<size_t>(n)) : "";
}

}  // namespace

long Wakeups(pid_t pid) {
  std::string status = Proc(pid, "status");
  size_t at = status.find("\nvoluntary_ctxt_switches:");
  if (at == std::string::npos) return -1;
  return strtol(status.c_str() + at + strlen("\nvoluntary_ctxt_switches:"), nullptr, 10);
}

bool InPoll(pid_t pid) {
#ifdef SYS_poll
  // "NUMBER ARGUMENTS...", or "running", or nothing without the right to
  // trace the process.
  std::string call = Proc(pid, "syscall");
  return !call.empty() && call[0] >= '0' && call[0] <= '9' && strtol(call.c_str(), nullptr, 10) == SYS_poll;
#else
  (void)pid;
  return false;
#endif
}

bool Sleeping(pid_t pid) {
  std::string stat = Proc(pid, "stat");
  if (stat.empty()) return false;
  const char* text = stat.c_str();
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
