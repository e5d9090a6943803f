// Figures of callers far away and on slow lines (tests/e2e/link.h): for
// round trips of 0 to 2 s behind a telnet server (which holds the first
// output one round trip), and for rates of 1200 bit/s up to unlimited at a
// 50 ms round trip, on an xterm and on SyncTERM, the form the program chose
// (of its first frame whole, and of its last drawing: where answers come
// late they differ), when the first frame was on the screen whole (from
// the program's start) and how many bytes it took,
// how far the screen fell behind the program, and how long the sign-off
// took to reach the screen once the program had written it, and after the
// key. The key is typed once the first frame is whole on the screen.
//
// Times are on the line's model: each byte's arrival follows from when the
// program wrote it and what it wrote before, so a run stops as soon as the
// program has written its sign-off, however long the line would take to
// carry it. Prints a table; asserts nothing.
//
//   kestravo_link_bench [PROGRAM]     PROGRAM: another kestravo binary
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/emulator.h"
#include "tests/e2e/link.h"
#include "tests/e2e/session.h"
#include "tests/support/files.h"
#include "tests/support/rows.h"
#include "tests/support/screens.h"

namespace {

using namespace e2e;
using support::TempDir;
using Seconds = std::chrono::duration<double>;

struct Run {
  const char* terminal;
  bool cterm;
  int round_trip_ms;
  int bits_per_second;
  // What came of it.
  std::string form = "-";        // of the first frame whole
  std::string final_form = "-";  // of the last drawing before the sign-off
  double frame_s = -1;
  size_t frame_bytes = 0;
  double lag_s = -1;
  double signoff_s = -1;
  double key_to_signoff_s = -1;
};

bool AdvertWhole(const Shot& shot) {
  if (shot.cursor.visible || shot.scrolled_lines != 0) return false;
  for (int row = 1; row <= 25; ++row) {
    size_t at = static_cast<size_t>(row - 1);
    const auto& rows = support::AdvertText();
    if (shot.Text(row) != support::PadRow(at < rows.size() ? rows[at] : "", 80)) return false;
  }
  return true;
}

// Where the advertisement was first whole on a terminal of this kind, as an
// offset of what the program sent; npos if never.
size_t FrameEnd(const std::string& sent, const TerminalKind& kind) {
  Emulator emulator(80, 25, kind);
  constexpr size_t Piece = 64;
  for (size_t at = 0; at < sent.size(); at += Piece) {
    emulator.Take(std::string_view(sent).substr(at, std::min(Piece, sent.size() - at)));
    if (AdvertWhole(emulator.Snapshot())) return std::min(at + Piece, sent.size());
  }
  return std::string::npos;
}

std::string Form(const std::string& frame, const std::string& after) {
  std::string glyphs = frame.find("\xe2\x96\x88") != std::string::npos ? "utf-8"
                       : frame.find('\xdb') != std::string::npos       ? "cp437"
                                                                        : "ascii";
  std::string colours = frame.find("38;2;") != std::string::npos   ? "direct"
                        : frame.find("38;5;") != std::string::npos ? "256"
                                                                   : "16";
  std::string palette = after.find("\x1b]4;2;rgb:") != std::string::npos ? "slot2" : "redraw";
  return glyphs + "/" + colours + "/" + palette;
}

void Measure(Run& run, const std::string& program) {
  TempDir dir;
  Options options;
  options.program = program;
  options.directory = dir.Path();
  options.terminal = run.cterm ? CtermKind(false) : TerminalKind();
  options.environment = {"LANG=C.UTF-8", run.cterm ? "TERM=syncterm" : "TERM=xterm-256color"};
  options.link = TelnetLink(run.round_trip_ms, run.bits_per_second);
  Session session(options);
  auto started = Link::Clock::now();
  // The key once the first frame is whole on the screen (or the guard has
  // run out), so that the sign-off comes at the end of that pass.
  session.WaitUntil(AdvertWhole, std::chrono::seconds(90));
  auto key = Link::Clock::now();
  session.Type("x");
  // The hand-back written (autowrap back on), then the sign-off.
  std::string sent;
  size_t signoff = std::string::npos;
  auto deadline = key + std::chrono::seconds(30);
  while (signoff == std::string::npos && Link::Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sent = session.Line().Sent();
    signoff = sent.find("\x1b[?7h");
  }
  if (signoff == std::string::npos) return;
  const Link& line = session.Line();
  size_t frame_end = FrameEnd(sent.substr(0, signoff), options.terminal);
  if (frame_end == std::string::npos) {
    run.form = "never whole";
  } else {
    size_t frame_start = sent.rfind("\x1b[2J", frame_end);
    run.form = Form(sent.substr(frame_start, frame_end - frame_start), sent.substr(frame_end, signoff - frame_end));
    run.frame_bytes = frame_end - frame_start;
    // The last drawing whole before the hand-back.
    size_t last = sent.rfind("\x1b[2J", signoff);
    run.final_form = Form(sent.substr(last, signoff - last), sent.substr(last, signoff - last));
    auto frame_at = line.Arrives(frame_end - 1);
    run.frame_s = Seconds(frame_at - started).count();
    // Just before each write begins to arrive, the screen shows the one
    // before it: the colour of the moment that one was written.
    std::vector<Link::Passage> passages = line.Passages();
    Seconds worst{0};
    for (size_t i = 1; i < passages.size() && passages[i - 1].end < signoff; ++i) {
      auto begins = line.Arrives(passages[i - 1].end);
      if (begins > frame_at) worst = std::max(worst, Seconds(begins - passages[i - 1].entered));
    }
    run.lag_s = worst.count();
  }
  run.signoff_s = Seconds(line.Arrives(signoff) - line.Entered(signoff)).count();
  run.key_to_signoff_s = Seconds(line.Arrives(signoff) - key).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = argc > 1 ? argv[1] : ProgramPath();
  std::vector<Run> runs;
  for (bool cterm : {false, true}) {
    const char* name = cterm ? "SyncTERM" : "xterm";
    for (int rtt : {0, 100, 300, 600, 1000, 2000}) runs.push_back(Run{name, cterm, rtt, 0});
    for (int rate : {1200, 2400, 9600, 14400, 115200}) runs.push_back(Run{name, cterm, 50, rate});
  }
  // Side by side: each run's figures are the line's, not the machine's.
  std::vector<std::thread> threads;
  for (Run& run : runs) threads.emplace_back([&run, &program] { Measure(run, program); });
  for (std::thread& thread : threads) thread.join();

  printf("%s\n", program.c_str());
  printf("%-9s %7s %9s  %-22s %-22s %9s %8s %9s %11s %12s\n", "terminal", "rtt ms", "bit/s", "first frame's form",
         "form at the end", "frame s", "bytes", "lag s", "sign-off s", "key->shown s");
  for (const Run& run : runs) {
    std::string rate = run.bits_per_second ? std::to_string(run.bits_per_second) : "unlimited";
    printf("%-9s %7d %9s  %-22s %-22s %9.2f %8zu %9.2f %11.2f %12.2f\n", run.terminal, run.round_trip_ms,
           rate.c_str(), run.form.c_str(), run.final_form.c_str(), run.frame_s, run.frame_bytes, run.lag_s, run.signoff_s, run.key_to_signoff_s);
  }
  return 0;
}
