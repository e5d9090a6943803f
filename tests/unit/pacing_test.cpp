// The pace of writes (pacing.h) on lines of every speed, on a virtual clock:
// the cycle draws 23 bytes every 15 ms after a first frame of 5 kB, the host
// sends what the pace allows as it does at every flush, and a model of the
// line carries it (each direction delayed half the round trip, ten bits a
// byte) and brings back the terminal's answer to each request.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "pc/terminal/pacing.h"

namespace term {
namespace {

constexpr int64_t Ms = 1000000;
constexpr size_t FrameBytes = 5000;
constexpr size_t StepBytes = 23;
constexpr size_t AnswerBytes = 40;  // xterm's device attributes

struct LineCase {
  const char* name;
  int bits_per_second;  // 0: unlimited
  int round_trip_ms;
};

struct Figures {
  double frame_s = -1;   // the first frame whole on the screen
  double worst_lag_s = 0;  // the screen behind the program, after that
  int pings = 0;
  int steps_sent = 0, steps_drawn = 0;
  Line line = Line::Unknown;
};

// Runs 90 s of the cycle on virtual time.
Figures Play(const LineCase& c) {
  auto byte_ns = [&](size_t bytes) {
    return c.bits_per_second ? static_cast<int64_t>(bytes) * 10 * 1000000000 / c.bits_per_second : 0;
  };
  const int64_t one_way = c.round_trip_ms * Ms / 2;
  Pacing pacing;
  pacing.round_trip_ns = c.round_trip_ms * Ms + byte_ns(150) * 2;  // the start-up questions and answers
  int64_t down_free = 0, up_free = 0;
  std::deque<int64_t> answers;  // when each request's answer reaches the program
  struct Write {
    int64_t entered, arrived;  // the write's last byte
  };
  std::vector<Write> writes;
  std::string out(FrameBytes, 'x');
  out[0] = '\x1b';
  for (size_t at = 64; at < out.size(); at += 64) out[at] = '\x1b';
  Figures f;
  bool dirty = false;
  size_t frame_left = FrameBytes;
  for (int64_t now = 0; now < 90000 * Ms; now += Ms) {
    if (now % (15 * Ms) == 0 && now > 0) {
      dirty = true;
      ++f.steps_drawn;
    }
    if (!answers.empty() && answers.front() <= now) {
      answers.pop_front();
      Answered(pacing, now);
    }
    GiveUpOnSilence(pacing, true, now);
    if (dirty && out.empty()) {
      out = "\x1b" + std::string(StepBytes - 1, 's');
      dirty = false;
    }
    Starting(pacing, true);
    size_t room = Allowed(pacing);
    size_t length = room == 0 || out.empty() ? 0 : PieceLength(out.data(), out.size(), room);
    bool step = out.size() == StepBytes && length == StepBytes && frame_left == 0;
    out.erase(0, length);
    Written(pacing, length);
    size_t bytes = length;
    if (WantsPing(pacing)) {
      Asked(pacing, now);
      bytes += FenceBytes;
      ++f.pings;
    }
    if (bytes == 0) continue;
    f.steps_sent += step;
    int64_t start = std::max(now, down_free);
    down_free = start + byte_ns(bytes);
    writes.push_back(Write{now, down_free + one_way});
    if (length > 0 && frame_left > 0) {
      frame_left -= std::min(frame_left, length);
      if (frame_left == 0) f.frame_s = static_cast<double>(down_free + one_way) / 1e9;
    }
    if (bytes > length) {  // the request: answered once it has arrived
      int64_t up_start = std::max(down_free + one_way, up_free);
      up_free = up_start + byte_ns(AnswerBytes);
      answers.push_back(up_free + one_way);
    }
  }
  // Just before each write arrives the screen shows the one before it.
  for (size_t i = 1; i < writes.size(); ++i)
    if (f.frame_s >= 0 && static_cast<double>(writes[i - 1].arrived) / 1e9 >= f.frame_s)
      f.worst_lag_s = std::max(f.worst_lag_s, static_cast<double>(writes[i].arrived - writes[i - 1].entered) / 1e9);
  f.line = pacing.line;
  return f;
}

// Slow lines at a 50 ms round trip: once the first frame is whole, the
// screen within a second of the program; the frame within twice as long as
// its bytes take, since the line waits a round trip for each answer.
TEST(Pacing, ASlowLineKeepsTheColourOnTime) {
  for (const LineCase& c : {LineCase{"2400 bit/s", 2400, 50}, LineCase{"9600 bit/s", 9600, 50},
                            LineCase{"14400 bit/s", 14400, 50}}) {
    SCOPED_TRACE(c.name);
    Figures f = Play(c);
    EXPECT_EQ(f.line, Line::Slow);
    ASSERT_GE(f.frame_s, 0) << "the first frame never whole";
    EXPECT_LE(f.frame_s, 2 * (5000.0 * 10 / c.bits_per_second) + 2);
    EXPECT_LE(f.worst_lag_s, 1.0);
    EXPECT_LT(f.steps_sent, f.steps_drawn) << "superseded steps dropped";
  }
}

// Fast lines, near or far: known fast from the first frame's answer, then
// every step sent and no request more; the first frame a round trip late
// at most.
TEST(Pacing, AFastLineIsLeftAlone) {
  for (const LineCase& c : {LineCase{"unlimited, 1 ms", 0, 1}, LineCase{"unlimited, 300 ms", 0, 300},
                            LineCase{"unlimited, 2 s", 0, 2000}, LineCase{"115200 bit/s, 50 ms", 115200, 50}}) {
    SCOPED_TRACE(c.name);
    Figures f = Play(c);
    EXPECT_EQ(f.line, Line::Fast);
    EXPECT_EQ(f.pings, 1);
    EXPECT_LE(f.frame_s, 2 * c.round_trip_ms / 1000.0 + 0.5);
    EXPECT_GE(f.steps_sent, f.steps_drawn - static_cast<int>(f.frame_s / 0.015) - 2)
        << "steps held only until the first frame is whole";
  }
}

TEST(Pacing, PiecesEndBetweenSequencesAndCharacters) {
  std::string bytes = "\x1b[1;1H\xe2\x96\x88\xe2\x96\x88\x1b[31m\xe2\x96\x88";
  EXPECT_EQ(PieceLength(bytes.data(), bytes.size(), 100), bytes.size()) << "what fits goes whole";
  EXPECT_EQ(PieceLength(bytes.data(), bytes.size(), 14), 12u) << "up to the SGR";
  EXPECT_EQ(PieceLength(bytes.data(), bytes.size(), 11), 9u) << "after a whole character";
  EXPECT_EQ(PieceLength(bytes.data(), bytes.size(), 3), 6u) << "at least the first sequence";
  std::string osc = "\x1b]4;2;rgb:00/aa/00\x1b\\x";
  EXPECT_EQ(PieceLength(osc.data(), osc.size(), 5), osc.size() - 1) << "an OSC to its ST";
}

// A terminal that has answered nothing by the first piece is not paced at
// all, as before; one that goes quiet after it, after SilentMs.
TEST(Pacing, ATerminalThatNeverAnswersIsNotWaitedFor) {
  Pacing silent;
  Starting(silent, false);
  EXPECT_EQ(silent.line, Line::Fast);
  EXPECT_EQ(Allowed(silent), SIZE_MAX);
  EXPECT_FALSE(WantsPing(silent));

  Pacing pacing;
  Starting(pacing, true);
  Written(pacing, FirstPieceBytes);
  ASSERT_TRUE(WantsPing(pacing));
  Asked(pacing, 0);
  EXPECT_EQ(Allowed(pacing), 0u);
  GiveUpOnSilence(pacing, false, SilentMs * Ms);
  EXPECT_EQ(Allowed(pacing), 0u);
  GiveUpOnSilence(pacing, false, SilentMs * Ms + 1);
  EXPECT_EQ(pacing.line, Line::Fast);
  EXPECT_EQ(Allowed(pacing), SIZE_MAX);
}

}  // namespace
}  // namespace term
