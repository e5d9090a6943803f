#include "pc/terminal/tty.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <initializer_list>

namespace tty {

namespace {

int terminal = -1;
int wake[2] = {-1, -1};  // the handlers write a byte here
struct termios saved;
bool raw = false;

volatile sig_atomic_t break_raised = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t terminating_signal = 0;

const char* crash_bytes = nullptr;
size_t crash_length = 0;

void Wake() {
  int saved_errno = errno;
  char byte = 0;
  ssize_t ignored = write(wake[1], &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

void OnSignal(int sig) {
  switch (sig) {
    case SIGINT: break_raised = 1; break;
    case SIGWINCH: resized = 1; break;
    case SIGTSTP: stop_requested = 1; break;
    case SIGCONT: continued = 1; break;
    default: terminating_signal = sig; break;
  }
  Wake();
}

// Nothing here but write(2) and tcsetattr(3), both safe in a handler.
void OnFatalSignal(int sig) {
  if (terminal >= 0) {
    ssize_t ignored = write(terminal, crash_bytes, crash_length);
    (void)ignored;
    if (raw) tcsetattr(terminal, TCSANOW, &saved);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

// A signal that would end the program, unless whoever started it ignores
// it (nohup's SIGHUP, a script's trap ''): that one stays ignored.
void InstallUnlessIgnored(int sig, void (*handler)(int)) {
  struct sigaction was;
  if (sigaction(sig, nullptr, &was) == 0 && !(was.sa_flags & SA_SIGINFO) && was.sa_handler == SIG_IGN) return;
  Install(sig, handler);
}

void DrainWake() {
  char drain[64];
  while (read(wake[0], drain, sizeof drain) > 0) {
  }
}

timespec FromNanoseconds(int64_t ns) {
  timespec t;
  t.tv_sec = static_cast<time_t>(ns / 1000000000);
  t.tv_nsec = static_cast<long>(ns % 1000000000);
  return t;
}

bool HungUp(short revents) { return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

}  // namespace

int Open() {
  // Not blocking, so that a terminal that stops reading cannot hold off a
  // signal to end or to stop.
  terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (terminal < 0) return errno;
  if (tcgetattr(terminal, &saved) != 0) return ENOTTY;
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
  for (int sig : {SIGINT, SIGWINCH, SIGTSTP, SIGCONT}) Install(sig, OnSignal);
  // Every signal whose default action ends the program ends it only once
  // the terminal is handed back; one ignored by whoever started the
  // program ends nothing.
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                  SIGIO, SIGPWR, SIGSTKFLT})
    InstallUnlessIgnored(sig, OnSignal);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) InstallUnlessIgnored(sig, OnSignal);
  // Those of a fault are acted on at once: the handler cannot return to
  // what raised them.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP}) Install(sig, OnFatalSignal);
  // A write to the terminal fails, and is acted on, rather than ending the
  // program with the terminal left raw.
  signal(SIGPIPE, SIG_IGN);
  return 0;
}

void EnterRawMode() {
  // Taken up again after a stop: the settings are read again, since the
  // user may have changed them meanwhile (stty at the shell's prompt), and
  // those are what goes back at the end. Only while not raw, so that ours
  // are never taken for the user's; the handlers read saved only while raw.
  struct termios now;
  if (!raw && tcgetattr(terminal, &now) == 0) saved = now;
  struct termios settings = saved;
  settings.c_lflag &= ~(ICANON | ECHO | IEXTEN);  // keys one at a time, not echoed,
                                                   // no Ctrl-V literal-next
  settings.c_lflag |= ISIG;                        // Ctrl-C, Ctrl-Z, Ctrl-\ stay signals
  settings.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);  // Ctrl-S and Ctrl-Q are keys, CR stays CR
  settings.c_cc[VMIN] = 1;                         // a read after poll never waits
  settings.c_cc[VTIME] = 0;
  if (tcsetattr(terminal, TCSANOW, &settings) == 0) raw = true;
}

void RestoreSettings() {
  if (raw) tcsetattr(terminal, TCSANOW, &saved);
  raw = false;
}

bool Raw() { return raw; }

bool IsLinuxConsole() {
  // Only a virtual console answers for its keyboard.
  int type = 0;
  return ioctl(terminal, KDGKBTYPE, &type) == 0;
}

bool Size(int& columns, int& rows) {
  struct winsize size;
  if (ioctl(terminal, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

bool InForeground() { return tcgetpgrp(terminal) == getpgrp(); }

void GiveBackInput(const uint8_t* bytes, size_t length) {
  if (length == 0) return;
  // The bytes pass the input flags as they are given back: the user's own
  // (a CR becomes a NL where ICRNL says so, as when typed), but for the
  // flow control of Ctrl-S and Ctrl-Q, which would stop the terminal's
  // output. Echo stays off.
  struct termios settings;
  if (raw && tcgetattr(terminal, &settings) == 0) {
    settings.c_iflag = saved.c_iflag & ~static_cast<tcflag_t>(IXON);
    tcsetattr(terminal, TCSANOW, &settings);
  }
  for (size_t i = 0; i < length; ++i)
    if (ioctl(terminal, TIOCSTI, reinterpret_cast<const char*>(bytes + i)) != 0) return;
}

void SetCrashBytes(const char* bytes, size_t length) {
  crash_bytes = bytes;
  crash_length = length;
}

bool Write(const char* bytes, size_t length, bool handing_back) {
  int64_t give_up_ns = NowNs() + int64_t{GiveBackWaitMs} * 1000000;
  while (length > 0) {
    ssize_t n = write(terminal, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // The terminal reads slower than we write: wait for room, or, unless
      // handing back, for a signal that ends or stops the program.
      int timeout = -1;
      if (handing_back) {
        int64_t left_ms = (give_up_ns - NowNs()) / 1000000;
        if (left_ms <= 0) return false;
        timeout = static_cast<int>(left_ms);
      }
      pollfd p[2] = {{terminal, POLLOUT, 0}, {wake[0], POLLIN, 0}};
      poll(p, handing_back ? 1 : 2, timeout);
      if (!handing_back && (terminating_signal || stop_requested)) return false;
    } else {
      Gone();
    }
  }
  return true;
}

size_t ReadWaiting(uint8_t* bytes, size_t room, bool ending) {
  for (;;) {
    pollfd p{terminal, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    if (HungUp(p.revents) && ending) return 0;
    if (HungUp(p.revents)) Gone();
    ssize_t n = read(terminal, bytes, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return 0;
    if (n <= 0 && ending) return 0;
    if (n <= 0) Gone();
    return static_cast<size_t>(n);
  }
}

Waiting InputWaiting(int wait_ms) {
  pollfd p[2] = {{terminal, POLLIN, 0}, {wake[0], POLLIN, 0}};
  int ready = poll(p, wait_ms > 0 ? 2 : 1, wait_ms);
  if (ready == 0) return Waiting::Nothing;
  // A handler that ran during the wait interrupts it (EINTR) or has woken
  // the pipe. The wake byte stays there, so that the next wait ends at once
  // and the signal is acted on without delay.
  if (ready < 0) return Waiting::Signal;
  if (HungUp(p[0].revents)) Gone();
  return (p[0].revents & POLLIN) ? Waiting::Input : Waiting::Signal;
}

void WaitForInputOrSignal(int timeout_ms) {
  pollfd p[2] = {{wake[0], POLLIN, 0}, {terminal, POLLIN, 0}};
  int ready = poll(p, 2, timeout_ms);
  if (ready > 0 && (p[0].revents & POLLIN)) DrainWake();
  if (ready > 0 && HungUp(p[1].revents)) Gone();
}

void SleepUntil(int64_t deadline_ns, bool or_input) {
  for (;;) {
    int64_t left_ns = deadline_ns - NowNs();
    if (left_ns <= 0) return;
    timespec timeout = FromNanoseconds(left_ns);
    pollfd p[2] = {{wake[0], POLLIN, 0}, {terminal, POLLIN, 0}};
    int ready = ppoll(p, or_input ? 2 : 1, &timeout, nullptr);
    if (ready > 0 && (p[0].revents & POLLIN)) DrainWake();
    // A terminal that has hung up has nothing more to wait for: the rest
    // of the time is slept out, and the hang-up is acted on after it.
    if (ready > 0 && or_input && HungUp(p[1].revents) && !(p[0].revents & POLLIN)) {
      or_input = false;
      continue;
    }
    return;
  }
}

int64_t NowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * int64_t{1000000000} + now.tv_nsec;
}

bool BreakRaised() { return break_raised != 0; }
void ClearBreak() { break_raised = 0; }
int TerminatingSignal() { return terminating_signal; }

bool TakeStopRequest() {
  bool asked = stop_requested != 0;
  stop_requested = 0;
  return asked;
}

bool TakeContinued() {
  bool asked = continued != 0;
  continued = 0;
  return asked;
}

bool TakeResized() {
  bool asked = resized != 0;
  resized = 0;
  return asked;
}

void StopHere() {
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // stops here until SIGCONT
  Install(SIGTSTP, OnSignal);
  continued = 1;
}

void EndBySignal(int sig) {
  signal(sig, SIG_DFL);
  raise(sig);
  _exit(128 + sig);
}

void Gone() {
  RestoreSettings();
  _exit(1);
}

}  // namespace tty
