// Figures of the colour cycle on a pseudo-terminal, on a terminal that
// takes palette changes and on one that does not: bytes to draw the
// advertisement, bytes a step, the length of the first three passes against
// 5.76 s, CPU time a pass, peak memory. Prints a table; asserts nothing.
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/session.h"
#include "tests/support/files.h"

namespace {

using namespace e2e;
using support::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int Passes = 3;
constexpr int StepsPerPass = 384;

// CPU seconds the program has used so far.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stol(field);  // utime, stime
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long PeakKilobytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Where a text occurs in the output, in order.
std::vector<size_t> Occurrences(const std::string& output, const std::string& text) {
  std::vector<size_t> at;
  for (size_t i = output.find(text); i != std::string::npos; i = output.find(text, i + 1)) at.push_back(i);
  return at;
}

Clock::time_point ArrivalOf(const std::vector<Arrival>& arrivals, size_t offset) {
  for (const Arrival& a : arrivals)
    if (a.bytes > offset) return a.at;
  return arrivals.back().at;
}

struct Figures {
  size_t advert_bytes = 0;
  double bytes_per_step = 0;
  double pass_seconds[Passes] = {};
  double cpu_per_pass = 0;
  long peak_kilobytes = 0;
};

// The first step of every pass sets entry 2 to (63, 1, 0): red with the
// first touch of green. The step before the first pass's is the fade's
// second, (1, 0, 0).
Figures Measure(const TerminalKind& terminal, const std::string& pass_mark, const std::string& second_step_mark) {
  TempDir dir;
  dir.MakeFile("KESTRAVO.COM", 0644);
  Options options;
  options.directory = dir.Path();
  options.terminal = terminal;
  Session session(options);

  Figures figures;
  double cpu_at_first_pass = 0;
  size_t marks_seen = 0;
  Clock::time_point give_up = Clock::now() + std::chrono::seconds(60);
  while (marks_seen < Passes + 1 && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    size_t seen = Occurrences(session.Output(), pass_mark).size();
    if (seen >= 1 && marks_seen == 0) cpu_at_first_pass = CpuSeconds(session.Pid());
    marks_seen = seen;
  }
  double cpu_after = CpuSeconds(session.Pid());
  session.Type(" ");
  session.WaitUntil([](const Shot& shot) { return shot.cursor.visible && !shot.RowBlank(1); });
  figures.peak_kilobytes = PeakKilobytes(session.Pid());
  session.Type(" ");
  session.WaitForExit();

  std::string output = session.Output();
  std::vector<Arrival> arrivals = session.Arrivals();
  std::vector<size_t> marks = Occurrences(output, pass_mark);
  size_t cleared = output.find("\x1b[2J") + 4;
  size_t second_step = output.find(second_step_mark, cleared);
  if (marks.size() < Passes + 1 || second_step == std::string::npos) {
    fprintf(stderr, "the run did not get through %d passes\n", Passes);
    return figures;
  }
  // The first frame holds the advertisement and the cycle's first step.
  figures.advert_bytes = second_step - cleared;
  figures.bytes_per_step = static_cast<double>(marks[Passes] - marks[0]) / (Passes * StepsPerPass);
  for (int p = 0; p < Passes; ++p)
    figures.pass_seconds[p] =
        std::chrono::duration<double>(ArrivalOf(arrivals, marks[p + 1]) - ArrivalOf(arrivals, marks[p])).count();
  figures.cpu_per_pass = (cpu_after - cpu_at_first_pass) / static_cast<double>(marks_seen - 1);
  return figures;
}

}  // namespace

int main() {
  struct Terminal {
    const char* name;
    PaletteBehaviour palette;
    const char* pass_mark;
    const char* second_step_mark;
  } terminals[] = {
      {"palette slot (OSC 4)", PaletteBehaviour::Xterm, "rgb:ff/04/00", "rgb:04/00/00"},
      {"redraw (no palette)", PaletteBehaviour::Deaf, "38;2;255;4;0m", "38;2;4;0;0m"},
  };
  printf("| terminal | advertisement, bytes | bytes a step | pass 1, s | pass 2, s | pass 3, s | CPU a pass, s "
         "| peak memory, KiB |\n");
  printf("|---|---|---|---|---|---|---|---|\n");
  for (const Terminal& t : terminals) {
    TerminalKind kind;
    kind.palette = t.palette;
    Figures f = Measure(kind, t.pass_mark, t.second_step_mark);
    printf("| %s | %zu | %.1f | %.4f | %.4f | %.4f | %.4f | %ld |\n", t.name, f.advert_bytes, f.bytes_per_step,
           f.pass_seconds[0], f.pass_seconds[1], f.pass_seconds[2], f.cpu_per_pass, f.peak_kilobytes);
    fflush(stdout);
  }
  printf("\nA pass is 384 steps of 15 ms: 5.7600 s.\n");
}
