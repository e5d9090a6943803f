#include "tests/support/process.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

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

}  // namespace support
