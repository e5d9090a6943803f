// The program as a door behind the system's own telnet server, set up as
// the README's section for sysops says: its door script and its socat line,
// taken from the README itself, run here on loopback, with inetutils'
// telnetd doing the protocol and a telnet client in the test's terminal as
// the caller.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/shot_picture.h"
#include "tests/e2e/screens.h"
#include "tests/e2e/session.h"
#include "tests/support/files.h"

namespace e2e {
namespace {

using support::ModeString;
using support::TempDir;

// What the README's section writes, and what a test puts in its place.
constexpr char DoorFolder[] = "/srv/bbs";
constexpr char DoorScript[] = "/usr/local/bin/kestravo-door";
constexpr char InstalledProgram[] = "/usr/bin/kestravo";
constexpr char ListenOn[] = "TCP-LISTEN:2323,";

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The README's code blocks are indented by four spaces: the door script
// is the block that begins with #!/bin/sh, the telnet service the line
// that begins with socat.
struct FromReadme {
  std::string door_script;
  std::string socat_line;
};

FromReadme ReadReadme() {
  std::ifstream readme(KESTRAVO_README);
  FromReadme found;
  std::string line;
  bool in_script = false;
  while (std::getline(readme, line)) {
    bool code = line.rfind("    ", 0) == 0;
    std::string text = code ? line.substr(4) : "";
    if (code && text == "#!/bin/sh" && found.door_script.empty()) in_script = true;
    if (in_script && !code) in_script = false;
    if (in_script) found.door_script += text + "\n";
    if (code && text.rfind("socat ", 0) == 0 && found.socat_line.empty()) found.socat_line = text;
  }
  return found;
}

// A port on loopback that nothing listens on now.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool Listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// The service, started with the README's command line through the shell,
// in a process group of its own; ended with it.
class Service {
 public:
  explicit Service(const std::string& command) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid_, pid_);
  }
  ~Service() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

 private:
  pid_t pid_ = -1;
};

bool AdvertWhole(const Shot& shot) {
  if (shot.cursor.visible) return false;
  for (int row = 1; row <= 25; ++row) {
    size_t at = static_cast<size_t>(row - 1);
    if (shot.Text(row) != PadRow(at < AdvertRows().size() ? AdvertRows()[at] : "", 80)) return false;
  }
  return true;
}

// An xterm caller with telnet: no LANG reaches the door, TERM does. The
// advertisement whole in UTF-8 (the terminal shows which it takes), the
// sign-off after a key, the program's end after one more, the file in the
// door's folder marked.
TEST(TelnetDoor, RunsBehindTheSystemsTelnetServer) {
  FromReadme readme = ReadReadme();
  ASSERT_FALSE(readme.door_script.empty()) << "no door script in " << KESTRAVO_README;
  ASSERT_NE(std::string::npos, readme.socat_line.find(ListenOn)) << readme.socat_line;
  ASSERT_NE(std::string::npos, readme.socat_line.find(DoorScript)) << readme.socat_line;

  TempDir dir;
  dir.MakeFile("KESTRAVO.COM", 0644);
  std::string script = Replaced(Replaced(readme.door_script, DoorFolder, dir.Path()), InstalledProgram, ProgramPath());
  ASSERT_NE(std::string::npos, script.find(ProgramPath())) << script;
  {
    std::ofstream out(dir.PathOf("kestravo-door"));
    out << script;
  }
  ASSERT_EQ(0, chmod(dir.PathOf("kestravo-door").c_str(), 0755));

  int port = FreePort();
  ASSERT_GT(port, 0);
  // On loopback only, at a port of its own.
  std::string command = Replaced(readme.socat_line, ListenOn,
                                 "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,");
  command = Replaced(command, DoorScript, dir.PathOf("kestravo-door"));
  Service service(command);
  auto deadline = std::chrono::steady_clock::now() + DefaultTimeout;
  while (!Listening(port) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(Milliseconds(20));
  ASSERT_TRUE(Listening(port)) << command;

  Options options;
  options.program = KESTRAVO_TELNET;
  options.arguments = {"127.0.0.1", std::to_string(port)};
  options.environment = {"TERM=xterm-256color"};
  Session session(options);
  ASSERT_TRUE(session.WaitUntil(AdvertWhole)) << session.Snapshot().Describe();
  session.Type("x");
  ASSERT_TRUE(session.WaitUntil([](const Shot& shot) {
    return shot.cursor.visible && shot.Text(1) == PadRow(SignOffText, 80);
  })) << session.Snapshot().Describe();
  // A key typed before the hold has begun is thrown away with the rest:
  // one more each moment, until the door has ended and telnet with it.
  std::optional<ExitStatus> status;
  while (!status && std::chrono::steady_clock::now() < deadline + DefaultTimeout) {
    session.Type("q");
    status = session.WaitForExit(Milliseconds(500));
  }
  ASSERT_TRUE(status) << session.Snapshot().Describe();
  Shot shot = session.Snapshot();
  EXPECT_EQ(PadRow(SignOffText, 80), shot.Text(1)) << shot.Describe();
  EXPECT_EQ(0, shot.scrolled_lines);
  EXPECT_EQ(ToString(XtermPalette()[2]), ToString(shot.palette[2])) << "slot 2 given back";
  EXPECT_EQ(ModeString(0444), ModeString(dir.ModeOf("KESTRAVO.COM")));
}

}  // namespace
}  // namespace e2e
