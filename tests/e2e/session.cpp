#include "tests/e2e/session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <stdexcept>

#include "tests/support/process.h"

extern char** environ;

namespace e2e {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + strerror(errno));
}

// Sent through the slave once the program has ended; when it comes out of
// the master, everything the program wrote before it has come too. An APC
// string in capitals, so no output processing of the slave changes it.
constexpr std::string_view Fence = "\x1b_KESTRAVO-E2E-FENCE\x1b\\";

// The screen as a test's picture sees it: every row's text and colours,
// the size and the cursor. The palette is left out: the cycle changes it
// at every step while the picture stands.
std::string Picture(const Shot& shot, bool with_palette) {
  std::string picture = std::to_string(shot.columns) + "x" + std::to_string(shot.rows) + " " +
                        std::to_string(shot.cursor.visible) + std::to_string(shot.cursor.column) + "," +
                        std::to_string(shot.cursor.row) + "," + std::to_string(static_cast<int>(shot.cursor.shape)) +
                        " " + std::to_string(shot.scrolled_lines) + "\n";
  for (int row = 1; row <= shot.rows; ++row)
    picture += shot.Text(row) + shot.Foregrounds(row) + shot.Backgrounds(row) + "\n";
  if (with_palette)
    for (const Rgb& colour : shot.palette) picture += ToString(colour);
  return picture;
}

// When the screen has stopped changing, in the program's own steps (its
// wakeups, support::Wakeups: a pause of the cycle, a wait for a key),
// never in the wall clock's time, which a busy machine stretches:
// - the picture stood for SettledSteps, 1.5 s of the cycle, and the test
//   did nothing for AfterActionSteps: what it did may show only at the end
//   of the pass (448 steps at the most, the fade and a pass), and a
//   condition may look for the pass after that;
// - or the program waits for a key (asleep in poll, nothing to read) and
//   has written nothing for IdleSteps of its waits, 2 s of the hold's
//   keyboard tests of 100 ms; the waits for the terminal's answers are a
//   few at the most.
constexpr long SettledSteps = 100;
constexpr long AfterActionSteps = 1000;
constexpr long IdleSteps = 20;

struct Flag {
  tcflag_t bit;
  const char* name;
};

const Flag InputFlags[] = {
    {IGNBRK, "IGNBRK"}, {BRKINT, "BRKINT"}, {IGNPAR, "IGNPAR"}, {PARMRK, "PARMRK"},   {INPCK, "INPCK"},
    {ISTRIP, "ISTRIP"}, {INLCR, "INLCR"},   {IGNCR, "IGNCR"},   {ICRNL, "ICRNL"},     {IUCLC, "IUCLC"},
    {IXON, "IXON"},     {IXANY, "IXANY"},   {IXOFF, "IXOFF"},   {IMAXBEL, "IMAXBEL"}, {IUTF8, "IUTF8"},
};
const Flag OutputFlags[] = {
    {OPOST, "OPOST"}, {OLCUC, "OLCUC"},   {ONLCR, "ONLCR"}, {OCRNL, "OCRNL"},
    {ONOCR, "ONOCR"}, {ONLRET, "ONLRET"}, {OFILL, "OFILL"}, {OFDEL, "OFDEL"},
};
const Flag LocalFlags[] = {
    {ISIG, "ISIG"},       {ICANON, "ICANON"},   {ECHO, "ECHO"},       {ECHOE, "ECHOE"},
    {ECHOK, "ECHOK"},     {ECHONL, "ECHONL"},   {NOFLSH, "NOFLSH"},   {TOSTOP, "TOSTOP"},
    {ECHOCTL, "ECHOCTL"}, {ECHOPRT, "ECHOPRT"}, {ECHOKE, "ECHOKE"},   {FLUSHO, "FLUSHO"},
    {PENDIN, "PENDIN"},   {IEXTEN, "IEXTEN"},   {EXTPROC, "EXTPROC"},
};
const Flag ControlFlags[] = {
    {CSTOPB, "CSTOPB"}, {CREAD, "CREAD"}, {PARENB, "PARENB"},   {PARODD, "PARODD"},
    {HUPCL, "HUPCL"},   {CLOCAL, "CLOCAL"}, {CRTSCTS, "CRTSCTS"},
};

struct ControlChar {
  int index;
  const char* name;
};

const ControlChar ControlChars[] = {
    {VINTR, "VINTR"},   {VQUIT, "VQUIT"},     {VERASE, "VERASE"},     {VKILL, "VKILL"},
    {VEOF, "VEOF"},     {VTIME, "VTIME"},     {VMIN, "VMIN"},         {VSWTC, "VSWTC"},
    {VSTART, "VSTART"}, {VSTOP, "VSTOP"},     {VSUSP, "VSUSP"},       {VEOL, "VEOL"},
    {VREPRINT, "VREPRINT"}, {VDISCARD, "VDISCARD"}, {VWERASE, "VWERASE"}, {VLNEXT, "VLNEXT"},
    {VEOL2, "VEOL2"},
};

template <size_t N>
void CompareFlags(std::string& out, const char* field, tcflag_t before, tcflag_t after, const Flag (&flags)[N]) {
  if (before == after) return;
  char text[96];
  snprintf(text, sizeof text, "%s: %#o before, %#o after;", field, before, after);
  out += text;
  tcflag_t named = 0;
  for (const Flag& flag : flags) {
    named |= flag.bit;
    if ((before & flag.bit) != (after & flag.bit))
      out += std::string(" ") + ((after & flag.bit) ? "+" : "-") + flag.name;
  }
  if ((before ^ after) & ~named) out += " and other bits";
  out += "\n";
}

}  // namespace

const char* ProgramPath() { return KESTRAVO_PROGRAM; }

termios ShellSettings() {
  static const termios settings = [] {
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) Fail("openpty");
    termios t;
    int got = tcgetattr(slave, &t);
    close(slave);
    close(master);
    if (got != 0) Fail("tcgetattr");
    t.c_iflag |= IUTF8;
    return t;
  }();
  return settings;
}

std::string SettingsDifferences(const termios& before, const termios& after) {
  std::string out;
  CompareFlags(out, "c_iflag", before.c_iflag, after.c_iflag, InputFlags);
  CompareFlags(out, "c_oflag", before.c_oflag, after.c_oflag, OutputFlags);
  CompareFlags(out, "c_cflag", before.c_cflag, after.c_cflag, ControlFlags);
  CompareFlags(out, "c_lflag", before.c_lflag, after.c_lflag, LocalFlags);
  char text[96];
  if (before.c_line != after.c_line) {
    snprintf(text, sizeof text, "c_line: %d before, %d after\n", before.c_line, after.c_line);
    out += text;
  }
  for (const ControlChar& c : ControlChars)
    if (before.c_cc[c.index] != after.c_cc[c.index]) {
      snprintf(text, sizeof text, "c_cc[%s]: %d before, %d after\n", c.name, before.c_cc[c.index],
               after.c_cc[c.index]);
      out += text;
    }
  if (cfgetispeed(&before) != cfgetispeed(&after) || cfgetospeed(&before) != cfgetospeed(&after))
    out += "line speeds differ\n";
  return out;
}

std::string ExitStatus::ToString() const {
  if (signalled) return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  return "exit code " + std::to_string(code);
}

namespace {

ExitStatus FromWaitStatus(int status) {
  ExitStatus exit_status;
  exit_status.signalled = WIFSIGNALED(status);
  exit_status.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  exit_status.signal = exit_status.signalled ? WTERMSIG(status) : 0;
  return exit_status;
}

// The program's command line and environment, made before fork: after it,
// a child of a threaded process may only make async-signal-safe calls.
struct Command {
  std::vector<std::string> environment;
  std::vector<char*> argv, envp;

  explicit Command(const Options& options) : environment(options.environment) {
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      const char* value = getenv(name);
      bool given = false;
      for (const std::string& entry : environment) given |= entry.rfind(std::string(name) + "=", 0) == 0;
      if (value && !given) environment.push_back(std::string(name) + "=" + value);
    }
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const std::string& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }
};

// In a child: signals as a freshly started program has them, and no core
// files (the signals that end a run with a core dump are part of the tests).
void ResetChild() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
}

void Nap() { usleep(2000); }

// What the shell's stand-in reports: one record a change of the program.
enum ReportKind : int { Started, Stopped, Continued, Ended };
struct Report {
  int kind;
  int value;  // Started: the program's process ID; else its wait status
};

// The stand-in's program, for its SIGHUP handler.
volatile sig_atomic_t job_to_hang_up = 0;

// As bash does when its terminal hangs up: the job gets SIGHUP, and
// SIGCONT in case it was stopped.
void PassHangUpOn(int) {
  if (job_to_hang_up > 0) {
    kill(job_to_hang_up, SIGHUP);
    kill(job_to_hang_up, SIGCONT);
  }
}

}  // namespace

namespace {

// Whether this process holds CAP_SYS_ADMIN in the first user namespace, as
// the kernel's capable() asks: the capability among the effective ones
// (bit 21 of CapEff), in a namespace that maps every user ID onto itself.
// The program started by the tests has the same.
bool SystemAdministrator() {
  constexpr unsigned long long CapSysAdmin = 1ull << 21;
  bool capable = false;
  if (FILE* status = fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned long long effective = 0;
    while (fgets(line, sizeof line, status))
      if (sscanf(line, "CapEff: %llx", &effective) == 1) capable = (effective & CapSysAdmin) != 0;
    fclose(status);
  }
  if (!capable) return false;
  FILE* map = fopen("/proc/self/uid_map", "r");
  if (!map) return true;  // no user namespaces at all
  unsigned long inside = 1, outside = 1, count = 0;
  bool first = fscanf(map, "%lu %lu %lu", &inside, &outside, &count) == 3 && inside == 0 && outside == 0 &&
               count == 4294967295ul;
  fclose(map);
  return first;
}

}  // namespace

std::string LeftForTheShell(const std::string& unread_keys) {
  // Kernels before 6.2 have no such switch, and always take TIOCSTI.
  FILE* file = fopen("/proc/sys/dev/tty/legacy_tiocsti", "r");
  if (!file) return unread_keys;
  int allowed = 1;
  if (fscanf(file, "%d", &allowed) != 1) allowed = 1;
  fclose(file);
  // With the switch off, the kernel still takes it from a process with
  // CAP_SYS_ADMIN.
  return allowed || SystemAdministrator() ? unread_keys : std::string();
}

std::string DrawnOutput(std::string output) {
  static const std::string question = "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[m";
  size_t at = output.find(question);
  if (at != std::string::npos) output.erase(at, question.size());
  return output;
}

// --- the session -------------------------------------------------------------

Session::Session(Options options)
    : options_(std::move(options)),
      emulator_(options_.columns, options_.rows, options_.terminal),
      link_(options_.link) {
  if (pipe2(control_, O_CLOEXEC) != 0) Fail("pipe2");
  Spawn(options_);
  pump_ = std::thread([this] { Pump(); });
}

Session::~Session() {
  ending_ = true;
  if (flood_.joinable()) flood_.join();
  char quit = 'q';
  ssize_t ignored = write(control_[1], &quit, 1);
  (void)ignored;
  if (pump_.joinable()) pump_.join();
  if (!reaped_ && pid_ > 0) kill(pid_, SIGKILL);
  if (shell_ > 0) {
    int status;
    while (waitpid(shell_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  for (int fd : {master_, slave_, control_[0], control_[1], reports_})
    if (fd >= 0) close(fd);
}

void Session::Spawn(const Options& options) {
  termios settings = options.settings;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  int child_slave = -1;
  if (openpty(&master_, &child_slave, nullptr, &settings, &size) != 0) Fail("openpty");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // Never blocked on it: a test that types more than the pty takes at once
  // must not stop the pump, or the program, waiting to write, would never
  // read.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(child_slave, F_SETFD, FD_CLOEXEC);  // login_tty's dup2 gives the child its own

  // The parent's own descriptor of the slave, a file description apart from
  // the child's, so that its O_NONBLOCK stays ours.
  slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) Fail("open the pty's slave");
  if (!options.queued_input.empty()) Queue(options.queued_input);
  if (tcgetattr(slave_, &settings_before_) != 0) Fail("tcgetattr");

  Command command(options);
  const char* directory = options.directory.c_str();
  bool refuse_tiocsti = options.tiocsti_refused;

  // A failure to start comes back through this pipe; an exec that works
  // closes it empty. The stand-in's reports come through the other.
  int failure[2], reports[2];
  if (pipe2(failure, O_CLOEXEC) != 0 || pipe2(reports, O_CLOEXEC) != 0) Fail("pipe2");
  shell_ = fork();
  if (shell_ < 0) Fail("fork");
  if (shell_ == 0) {
    // The shell's stand-in. Like an interactive shell it takes no keyboard
    // signals and is never stopped itself.
    ResetChild();
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) signal(sig, SIG_IGN);
    int error = 0;
    // A new session with the slave as its controlling terminal, on 0, 1, 2.
    if (login_tty(child_slave) != 0) {
      error = errno;
      ssize_t ignored = write(failure[1], &error, sizeof error);
      (void)ignored;
      _exit(127);
    }
    // Nothing of the test's own stays open here, above all not the master:
    // its last close is the terminal going away.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    int top = files.rlim_cur < 4096 ? static_cast<int>(files.rlim_cur) : 4096;
    for (int fd = 3; fd < top; ++fd)
      if (fd != failure[1] && fd != reports[1]) close(fd);
    pid_t job = fork();
    if (job == 0) {
      // The program: a process group of its own, the terminal's foreground
      // one. Both sides make it so, whichever comes first, as shells do;
      // SIGTTOU is still ignored here, so tcsetpgrp works from the
      // background.
      setpgid(0, 0);
      tcsetpgrp(STDIN_FILENO, getpid());
      ResetChild();
      if (refuse_tiocsti && !support::RefuseSystemCall(__NR_ioctl, EPERM, TIOCSTI)) {
        error = errno ? errno : ENOSYS;
        ssize_t ignored = write(failure[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
      }
      if (chdir(directory) == 0) execve(command.argv[0], command.argv.data(), command.envp.data());
      error = errno;
      ssize_t ignored = write(failure[1], &error, sizeof error);
      (void)ignored;
      _exit(127);
    }
    close(failure[1]);
    if (job < 0) _exit(127);
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    job_to_hang_up = job;
    struct sigaction hang_up;
    memset(&hang_up, 0, sizeof hang_up);
    hang_up.sa_handler = PassHangUpOn;
    sigemptyset(&hang_up.sa_mask);
    sigaction(SIGHUP, &hang_up, nullptr);
    Report report{Started, job};
    ssize_t ignored = write(reports[1], &report, sizeof report);
    for (;;) {
      int status;
      if (waitpid(job, &status, WUNTRACED | WCONTINUED) < 0) {
        if (errno == EINTR) continue;
        _exit(1);
      }
      report.kind = WIFSTOPPED(status) ? Stopped : WIFCONTINUED(status) ? Continued : Ended;
      report.value = status;
      ignored = write(reports[1], &report, sizeof report);
      if (report.kind == Ended) _exit(ignored == static_cast<ssize_t>(sizeof report) ? 0 : 1);
    }
  }
  close(child_slave);
  close(failure[1]);
  close(reports[1]);
  reports_ = reports[0];

  Report started{-1, 0};
  ssize_t n;
  while ((n = read(reports_, &started, sizeof started)) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(sizeof started) && started.kind == Started) pid_ = started.value;
  int error = 0;
  while ((n = read(failure[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(failure[0]);
  if (n == static_cast<ssize_t>(sizeof error) || pid_ <= 0) {
    int status;
    waitpid(shell_, &status, 0);
    shell_ = -1;
    reaped_ = true;
    errno = error;
    Fail("cannot start " + options.program + " in " + options.directory);
  }
}

void Session::Pump() {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    bool replies_waiting;
    {
      std::lock_guard<std::mutex> hold(write_lock_);
      replies_waiting = !replies_.empty();
    }
    // Only this thread changes master_, so it reads it without the lock.
    short events = static_cast<short>(POLLIN | (replies_waiting ? POLLOUT : 0));
    pollfd fds[3] = {{master_, events, 0}, {control_[0], POLLIN, 0}, {reports_, POLLIN, 0}};
    int wait_ms = 200;
    if (std::optional<Link::Clock::time_point> next = link_.NextArrival()) {
      auto left = std::chrono::ceil<Milliseconds>(*next - Link::Clock::now()).count();
      wait_ms = static_cast<int>(std::clamp<decltype(left)>(left, 0, wait_ms));
    }
    int ready = poll(fds, 3, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return;
    if (fds[1].revents) {
      char command = 'q';
      if (read(control_[0], &command, 1) != 1 || command == 'q') return;
      if (command == 'h') {
        {
          std::lock_guard<std::mutex> hold(write_lock_);
          close(master_);
          master_ = -1;
          replies_.clear();
        }
        link_.Drop();
        std::lock_guard<std::mutex> hold(lock_);
        hung_up_ = true;
        changed_.notify_all();
        continue;
      }
    }
    if (master_ >= 0 && (fds[0].revents & POLLIN)) {
      ssize_t n = read(master_, buffer.data(), buffer.size());
      if (n > 0 && link_.Direct()) Take(buffer.data(), static_cast<size_t>(n));
      if (n > 0 && !link_.Direct()) link_.FromProgram(std::string_view(buffer.data(), static_cast<size_t>(n)), Link::Clock::now());
    }
    if (!link_.Direct()) CarryAlongTheLine();
    if (fds[0].revents & POLLOUT) SendReplies();
    if (reports_ >= 0 && fds[2].revents) TakeReports();
  }
}

void Session::TakeReports() {
  Report report;
  ssize_t n = read(reports_, &report, sizeof report);
  if (n < 0 && errno == EINTR) return;
  if (n != static_cast<ssize_t>(sizeof report)) {  // the stand-in has ended
    close(reports_);
    reports_ = -1;
    return;
  }
  if (report.kind == Ended) {
    Reaped(report.value);
    return;
  }
  std::lock_guard<std::mutex> hold(lock_);
  stopped_ = report.kind == Stopped;
  changed_.notify_all();
}

void Session::Reaped(int status) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    reaped_ = true;
    stopped_ = false;
    status_ = status;
    fence_ = std::string(Fence);
    // Through the slave, behind everything the program wrote: the pty keeps
    // the order. Once the terminal is gone, nothing more will come anyway.
    if (write(slave_, fence_.data(), fence_.size()) != static_cast<ssize_t>(fence_.size())) {
      std::string replies = emulator_.Flush();
      (void)replies;
      settled_ = true;
    }
  }
  changed_.notify_all();
}

void Session::Take(const char* bytes, size_t length) {
  std::string replies;
  {
    std::lock_guard<std::mutex> hold(lock_);
    bytes_read_ += length;
    arrivals_.push_back(Arrival{std::chrono::steady_clock::now(), bytes_read_});
    std::string_view data(bytes, length);
    if (!fence_.empty() && !settled_) {
      before_fence_.append(data.data(), data.size());
      size_t at = before_fence_.find(fence_);
      if (at != std::string::npos) {
        replies = emulator_.Take(std::string_view(before_fence_).substr(0, at));
        replies += emulator_.Flush();
        replies += emulator_.Take(std::string_view(before_fence_).substr(at + fence_.size()));
        before_fence_.clear();
        settled_ = true;
      } else {
        size_t keep = std::min(before_fence_.size(), fence_.size() - 1);
        replies = emulator_.Take(std::string_view(before_fence_).substr(0, before_fence_.size() - keep));
        before_fence_.erase(0, before_fence_.size() - keep);
      }
    } else {
      replies = emulator_.Take(data);
    }
    if (condition_ && !condition_met_) {
      Shot shot = emulator_.Snapshot();
      if ((*condition_)(shot)) condition_met_ = true;
      std::string picture = Picture(shot, watch_palette_);
      if (picture != picture_) {
        picture_ = std::move(picture);
        ++picture_changes_;
      }
    }
  }
  changed_.notify_all();
  // Answers go back as a terminal would send them, even after the end: a
  // query left unanswered until then would land in the shell's input, and
  // that is for a test to see.
  Answer(replies);
}

void Session::Answer(const std::string& replies) {
  if (replies.empty()) return;
  if (!link_.Direct()) {
    link_.FromTerminal(replies, Link::Clock::now());
    return;
  }
  {
    std::lock_guard<std::mutex> hold(write_lock_);
    replies_ += replies;
  }
  SendReplies();
}

// What has come to either end of the line by now goes on: to the terminal,
// and to the pty as the terminal's input.
void Session::CarryAlongTheLine() {
  auto now = Link::Clock::now();
  std::string down = link_.ToTerminal(now);
  if (!down.empty()) Take(down.data(), down.size());
  std::string up = link_.ToProgram(now);
  if (up.empty()) return;
  {
    std::lock_guard<std::mutex> hold(write_lock_);
    replies_ += up;
  }
  SendReplies();
}

void Session::SendReplies() {
  std::lock_guard<std::mutex> hold(write_lock_);
  while (!replies_.empty() && master_ >= 0) {
    ssize_t n = write(master_, replies_.data(), replies_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // no room now: the pump tries again when there is
    replies_.erase(0, static_cast<size_t>(n));
  }
}

void Session::WriteToMaster(std::string_view bytes) {
  auto deadline = std::chrono::steady_clock::now() + DefaultTimeout;
  while (!bytes.empty()) {
    ssize_t n;
    {
      std::lock_guard<std::mutex> hold(write_lock_);
      if (master_ < 0) return;  // the terminal is gone
      n = write(master_, bytes.data(), bytes.size());
    }
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // The pty is full while the program does not read: wait, with the
      // lock let go, so the pump goes on taking what the program writes.
      if (ending_ || std::chrono::steady_clock::now() > deadline) return;
      Nap();
    } else {
      return;
    }
  }
}

void Session::Type(std::string_view bytes) {
  if (link_.Direct()) {
    WriteToMaster(bytes);
  } else {
    // Along the line, as the terminal's answers go; the pump is woken to
    // carry them on.
    link_.FromTerminal(bytes, Link::Clock::now());
    char wake = 'w';
    if (write(control_[1], &wake, 1) != 1) Fail("write to the pump");
  }
  Acted();
}

void Session::Flood(std::string bytes) {
  Acted();
  flood_ = std::thread([this, bytes = std::move(bytes)] {
    // As a terminal writes a paste: as fast as the pty takes it, woken as
    // soon as it has room again. The master stays open while this runs
    // (HangUp and the destructor end it first), so it can wait on it
    // without the lock.
    std::string_view rest(bytes);
    while (!rest.empty() && !ending_ && !ending_flood_) {
      ssize_t n;
      {
        std::lock_guard<std::mutex> hold(write_lock_);
        n = write(master_, rest.data(), rest.size());
      }
      if (n > 0) {
        rest.remove_prefix(static_cast<size_t>(n));
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd room{master_, POLLOUT, 0};
        poll(&room, 1, 50);
      } else {
        break;
      }
    }
    std::lock_guard<std::mutex> hold(lock_);
    flood_done_ = true;
    changed_.notify_all();
  });
}

bool Session::WaitForFlood(Milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_until(hold, deadline, [this] { return flood_done_; });
}

void Session::SendSignal(int signal) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!reaped_) kill(pid_, signal);  // once reaped, the number may be someone else's
  }
  Acted();
}

void Session::Resize(int columns, int rows) {
  Acted();
  {
    std::lock_guard<std::mutex> hold(lock_);
    emulator_.Resize(columns, rows);
  }
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  std::lock_guard<std::mutex> hold(write_lock_);
  if (master_ >= 0 && ioctl(master_, TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
}

void Session::HangUp() {
  Acted();
  ending_flood_ = true;
  if (flood_.joinable()) flood_.join();
  char command = 'h';
  if (write(control_[1], &command, 1) != 1) Fail("write to the pump");
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return hung_up_; });
}

void Session::ShellWrites(std::string_view bytes) {
  Acted();
  size_t from;
  {
    std::lock_guard<std::mutex> hold(lock_);
    from = emulator_.Output().size();
  }
  auto deadline = std::chrono::steady_clock::now() + DefaultTimeout;
  std::string_view rest = bytes;
  while (!rest.empty() && std::chrono::steady_clock::now() < deadline) {
    ssize_t n = write(slave_, rest.data(), rest.size());
    if (n > 0)
      rest.remove_prefix(static_cast<size_t>(n));
    else if (n < 0 && (errno == EAGAIN || errno == EINTR))
      Nap();
    else
      Fail("write to the pty's slave");
  }
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait_until(hold, deadline,
                      [&] { return emulator_.Output().find(bytes, from) != std::string::npos; });
}

Shot Session::Snapshot() const {
  std::lock_guard<std::mutex> hold(lock_);
  return emulator_.Snapshot();
}

std::string Session::Output() const {
  std::lock_guard<std::mutex> hold(lock_);
  return emulator_.Output();
}

std::vector<std::string> Session::Oscs() const {
  std::lock_guard<std::mutex> hold(lock_);
  return emulator_.Oscs();
}

std::vector<Arrival> Session::Arrivals() const {
  std::lock_guard<std::mutex> hold(lock_);
  return arrivals_;
}

std::vector<PaletteEvent> Session::PaletteEvents() const {
  std::lock_guard<std::mutex> hold(lock_);
  return emulator_.PaletteEvents();
}

bool Session::WaitUntil(const std::function<bool(const Shot&)>& condition, Milliseconds timeout) {
  return WaitUntil(condition, Watch::Screen, timeout);
}

bool Session::WaitUntil(const std::function<bool(const Shot&)>& condition, Watch watch, Milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> hold(lock_);
  if (condition(emulator_.Snapshot())) return true;
  condition_ = &condition;
  condition_met_ = false;
  watch_palette_ = watch == Watch::ScreenAndPalette;
  picture_ = Picture(emulator_.Snapshot(), watch_palette_);
  picture_changes_ = 0;
  // Counted from the start of the wait: the picture may have stood longer.
  long changed_at = support::Wakeups(pid_);
  long quiet_from = changed_at;
  size_t changes = 0, arrivals = arrivals_.size();
  std::string why;
  while (!condition_met_ && !settled_) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      why = "the time ran out, " + std::to_string(timeout.count()) + " ms: a guard against a hang";
      break;
    }
    // Looked at a few times a second: how often says nothing of when the
    // screen stood still, which is counted in the program's steps.
    if (changed_.wait_until(hold, std::min(deadline, now + Milliseconds(20)),
                            [this] { return condition_met_ || settled_; }))
      break;
    long wakeups = support::Wakeups(pid_);
    if (wakeups < 0 || reaped_) continue;
    if (picture_changes_ != changes) {
      changes = picture_changes_;
      changed_at = quiet_from = wakeups;
    }
    if (arrivals_.size() != arrivals) {
      arrivals = arrivals_.size();
      quiet_from = wakeups;
    }
    // What is still on the line (link.h) changes the screen when it comes.
    if (link_.NextArrival()) changed_at = quiet_from = wakeups;
    why = StoodStill(wakeups, changed_at, quiet_from);
    if (!why.empty()) break;
  }
  condition_ = nullptr;
  bool met = condition_met_ || condition(emulator_.Snapshot());
  if (!met && !why.empty()) fprintf(stderr, "WaitUntil gave up: %s\n", why.c_str());
  return met;
}

// Why the screen will not change without the test acting, or "".
std::string Session::StoodStill(long wakeups, long changed_at, long quiet_from) const {
  if (acted_at_ > quiet_from) quiet_from = acted_at_;
  bool waited_out_action = acted_at_ < 0 || wakeups - acted_at_ >= AfterActionSteps;
  if (wakeups - changed_at >= SettledSteps && waited_out_action)
    return "the screen stood still for " + std::to_string(wakeups - changed_at) + " of the program's steps";
  bool flooding = flood_.joinable() && !flood_done_;
  if (wakeups - quiet_from >= IdleSteps && !flooding && InputQueued() == 0 && support::InPoll(pid_) &&
      support::Sleeping(pid_))
    return "the program waits for a key, and wrote nothing for " + std::to_string(wakeups - quiet_from) +
           " of its waits";
  return "";
}

// What the test does to the program may show only some steps later.
void Session::Acted() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!reaped_) acted_at_ = std::max(0L, support::Wakeups(pid_));
}

std::optional<ExitStatus> Session::WaitForExit(Milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait_until(hold, deadline, [this] { return settled_; });
  if (!reaped_) return std::nullopt;
  return FromWaitStatus(status_);
}

bool Session::WaitForStop(Milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait_until(hold, deadline, [this] { return stopped_ || reaped_; });
  return stopped_;
}

bool Session::WaitUntilIdle(Milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Seen asleep with nothing to read again and again for a while: longer
  // than the program waits for the rest of an unfinished key, and long
  // enough for bytes still on their way through the pty to arrive.
  int calm = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    bool flooding;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (reaped_) return false;
      flooding = flood_.joinable() && !flood_done_;
    }
    if (!flooding && InputQueued() == 0 && Sleeping(pid_) && InputQueued() == 0)
      ++calm;
    else
      calm = 0;
    if (calm >= 10) return true;
    usleep(20000);
  }
  return false;
}

size_t Session::InputQueued() const {
  int queued = 0;
  if (ioctl(slave_, FIONREAD, &queued) != 0) return link_.OnTheWayToProgram();
  return static_cast<size_t>(queued) + link_.OnTheWayToProgram();
}

termios Session::Settings() const {
  termios settings;
  if (tcgetattr(slave_, &settings) != 0) Fail("tcgetattr");
  return settings;
}

void Session::ChangeSettings(const termios& settings) {
  if (tcsetattr(slave_, TCSANOW, &settings) != 0) Fail("tcsetattr");
}

void Session::Queue(const std::string& bytes) {
  // Non-canonical and quiet while the line discipline takes them, so that
  // they are counted as they come and never echoed; then the settings go
  // back, and the bytes stay queued for the next read.
  termios now = Settings();
  termios raw = now;
  raw.c_lflag &= ~(ICANON | ECHO);
  ChangeSettings(raw);
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) Fail("write the queued input");
  auto give_up = std::chrono::steady_clock::now() + DefaultTimeout;
  int queued = 0;
  while (ioctl(slave_, FIONREAD, &queued) == 0 && static_cast<size_t>(queued) < bytes.size()) {
    if (std::chrono::steady_clock::now() > give_up) Fail("the queued input never reached the queue");
    std::this_thread::sleep_for(Milliseconds(1));
  }
  ChangeSettings(now);
}

std::string Session::UnreadInput() {
  // Non-canonical and quiet for the moment of reading, as a shell reads its
  // next line; then the settings go back as they were.
  termios now = Settings();
  termios raw = now;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(slave_, TCSANOW, &raw) != 0) Fail("tcsetattr");
  std::string unread;
  char buffer[256];
  for (;;) {
    ssize_t n = read(slave_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    unread.append(buffer, static_cast<size_t>(n));
  }
  tcsetattr(slave_, TCSANOW, &now);
  return unread;
}

// --- with no terminal at all -------------------------------------------------

std::optional<DetachedRun> RunWithoutTerminal(const Options& options, Milliseconds timeout) {
  Command command(options);
  const char* directory = options.directory.c_str();
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) Fail("pipe2");
  pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    ResetChild();
    setsid();  // a session of its own, and no terminal to control
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(126);
    if (chdir(directory) == 0) execve(command.argv[0], command.argv.data(), command.envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  DetachedRun run;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&run.output, &run.errors};
  bool timed_out = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    auto left = std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) Fail("poll");
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  for (;;) {
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) Fail("waitpid");
    if (timed_out || std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    usleep(10000);
  }
  run.status = FromWaitStatus(status);
  return run;
}

}  // namespace e2e
