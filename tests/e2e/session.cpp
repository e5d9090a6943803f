#include "tests/e2e/session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <stdexcept>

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

// --- the session -------------------------------------------------------------

Session::Session(Options options)
    : options_(std::move(options)), emulator_(options_.columns, options_.rows, options_.terminal) {
  if (pipe2(stop_, O_CLOEXEC) != 0) Fail("pipe2");
  Spawn(options_);
  pump_ = std::thread([this] { Pump(); });
}

Session::~Session() {
  char byte = 0;
  ssize_t ignored = write(stop_[1], &byte, 1);
  (void)ignored;
  if (pump_.joinable()) pump_.join();
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  for (int fd : {master_, slave_, stop_[0], stop_[1]})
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
  fcntl(child_slave, F_SETFD, FD_CLOEXEC);  // login_tty's dup2 gives the child its own

  // The parent's own descriptor of the slave, a file description apart from
  // the child's, so that its O_NONBLOCK stays ours.
  slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) Fail("open the pty's slave");
  if (tcgetattr(slave_, &settings_before_) != 0) Fail("tcgetattr");

  // Everything the child needs is made before fork: after it, a child of a
  // threaded process may only make async-signal-safe calls.
  std::vector<std::string> environment = options.environment;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* value = getenv(name);
    bool given = false;
    for (const std::string& entry : environment) given |= entry.rfind(std::string(name) + "=", 0) == 0;
    if (value && !given) environment.push_back(std::string(name) + "=" + value);
  }
  std::vector<char*> argv{const_cast<char*>(options.program.c_str())};
  for (const std::string& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const char* directory = options.directory.c_str();

  // The child reports a failure to start through this pipe; an exec that
  // works closes it empty.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) Fail("pipe2");
  pid_ = fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    // A new session with the slave as its controlling terminal, and the
    // child its foreground process group; the slave on 0, 1 and 2.
    int error = 0;
    if (login_tty(child_slave) != 0 || chdir(directory) != 0) error = errno;
    if (error == 0) execve(argv[0], argv.data(), envp.data());
    error = errno;
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(child_slave);
  close(report[1]);
  int error = 0;
  ssize_t n;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof error)) {
    int status;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    errno = error;
    Fail("cannot start " + options.program + " in " + options.directory);
  }
}

void Session::Pump() {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    bool reaped;
    {
      std::lock_guard<std::mutex> hold(lock_);
      reaped = reaped_;
    }
    pollfd fds[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    // Until the end is seen, wake often to look for it.
    int ready = poll(fds, 2, reaped ? 200 : 10);
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0 && fds[1].revents) return;
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      ssize_t n = read(master_, buffer.data(), buffer.size());
      if (n > 0) Take(buffer.data(), static_cast<size_t>(n));
    }
    if (!reaped) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) Reaped(status);
    }
  }
}

void Session::Reaped(int status) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    reaped_ = true;
    status_ = status;
    fence_ = std::string(Fence);
    // Through the slave, behind everything the program wrote: the pty keeps
    // the order.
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
    if (condition_ && !condition_met_ && (*condition_)(emulator_.Snapshot())) condition_met_ = true;
  }
  changed_.notify_all();
  // Answers go back as a terminal would send them, even after the end: a
  // query left unanswered until then would land in the shell's input, and
  // that is for a test to see.
  if (!replies.empty()) WriteToMaster(replies);
}

void Session::WriteToMaster(std::string_view bytes) {
  std::lock_guard<std::mutex> hold(write_lock_);
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the pty is gone; so is the program
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void Session::Type(std::string_view bytes) { WriteToMaster(bytes); }

void Session::SendSignal(int signal) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!reaped_) kill(pid_, signal);  // once reaped, the number may be someone else's
}

void Session::Resize(int columns, int rows) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    emulator_.Resize(columns, rows);
  }
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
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

std::vector<PaletteEvent> Session::PaletteEvents() const {
  std::lock_guard<std::mutex> hold(lock_);
  return emulator_.PaletteEvents();
}

bool Session::WaitUntil(const std::function<bool(const Shot&)>& condition, Milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> hold(lock_);
  if (condition(emulator_.Snapshot())) return true;
  condition_ = &condition;
  condition_met_ = false;
  changed_.wait_until(hold, deadline, [this] { return condition_met_ || settled_; });
  condition_ = nullptr;
  return condition_met_ || condition(emulator_.Snapshot());
}

std::optional<ExitStatus> Session::WaitForExit(Milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait_until(hold, deadline, [this] { return settled_; });
  if (!reaped_) return std::nullopt;
  ExitStatus status;
  status.signalled = WIFSIGNALED(status_);
  status.code = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  status.signal = status.signalled ? WTERMSIG(status_) : 0;
  return status;
}

termios Session::Settings() const {
  termios settings;
  if (tcgetattr(slave_, &settings) != 0) Fail("tcgetattr");
  return settings;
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

}  // namespace e2e
