// kestravo-export run as a user runs it, in a folder of its own: what it
// wrote there, its status and what it said.
#ifndef KESTRAVO_TESTS_EXPORT_SCRATCH_H
#define KESTRAVO_TESTS_EXPORT_SCRATCH_H

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "decoded.h"
#include "tests/support/files.h"

namespace export_run {

struct Result {
  int status = -1;  // the exit status, or 128 and the signal
  std::string err, out;
};

inline std::string Slurp(const std::string& path) {
  decoded::Bytes bytes = decoded::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The names in a directory, without . and ..
inline std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// A working directory of its own, removed afterwards.
struct Scratch {
  support::TempDir temp;
  std::string dir = temp.Path();
  std::string program = KESTRAVO_EXPORT;  // what Run runs
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::set<std::string> Files() const { return NamesIn(dir); }
  // Runs it in the directory, as the user uid when one is given, its
  // standard output the file .out opened with out_flags besides O_WRONLY
  // and O_CREAT (what it holds already comes back with the rest); in_child
  // runs in the child last before the program, for what a case changes of
  // how it starts (a limit, a descriptor closed).
  Result Run(const std::vector<std::string>& args, uid_t uid = 0, int out_flags = O_TRUNC,
             const std::function<void()>& in_child = {}) const {
    std::string out = Path(".out"), err = Path(".err");
    pid_t pid = fork();
    if (pid == 0) {
      int o = open(out.c_str(), O_WRONLY | O_CREAT | out_flags, 0600);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      close(o);
      close(e);
      if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
      if (chdir(dir.c_str()) != 0) _exit(126);
      if (in_child) in_child();
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    Result result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.out = Slurp(out);
    result.err = Slurp(err);
    unlink(out.c_str());
    unlink(err.c_str());
    return result;
  }
};

// Where a symbolic link points, or "(not a link)".
inline std::string LinkOf(const std::string& path) {
  char to[4096];
  ssize_t n = readlink(path.c_str(), to, sizeof to);
  return n < 0 ? "(not a link)" : std::string(to, static_cast<size_t>(n));
}

// Whether every user may reach path: each directory on the way searchable
// by others (a checkout under /root, or a home of mode 0700, is not).
inline bool EveryoneReaches(const std::string& path) {
  for (std::string at = path; !at.empty(); at = at.substr(0, at.find_last_of('/'))) {
    struct stat st;
    if (stat(at.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
    if (at.find('/') == std::string::npos) break;
  }
  return true;
}

// A copy of the program in dir, mode 0755, for a user who may not reach
// the build's.
inline std::string CopyOfProgram(const std::string& dir) {
  std::string copy = dir + "/kestravo-export";
  std::ifstream from(KESTRAVO_EXPORT, std::ios::binary);
  std::ofstream(copy, std::ios::binary) << from.rdbuf();
  chmod(dir.c_str(), 0755);
  chmod(copy.c_str(), 0755);
  return copy;
}

// What a reader of a FIFO gets, read from the time it is made until Get:
// should the program have failed before opening the FIFO, the reader waits
// in its open (or is about to), and a writer of our own, opened and closed
// until the reader is done, lets it go with nothing. It adds no byte to
// what the reader gets, and finds no reader once it is gone.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path)
      : path_(path), read_(std::async(std::launch::async, [path] { return Slurp(path); })) {}
  std::string Get() {
    while (read_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) close(writer);
      std::this_thread::yield();
    }
    return read_.get();
  }

 private:
  std::string path_;
  std::future<std::string> read_;
};

}  // namespace export_run

#endif
