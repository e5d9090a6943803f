#include "pc/terminal/pacing.h"

namespace term {

namespace {

constexpr int64_t Ms = 1000000;

}  // namespace

void Starting(Pacing& pacing, bool answered_any) {
  if (pacing.line == Line::Unknown && pacing.written == 0 && !answered_any) pacing.line = Line::Fast;
}

size_t Allowed(const Pacing& pacing) {
  switch (pacing.line) {
    case Line::Fast: return SIZE_MAX;
    case Line::Unknown: return pacing.ping_out ? 0 : FirstPieceBytes;
    case Line::Slow: break;
  }
  double window = pacing.bytes_per_s * static_cast<double>(LagBudgetMs) / 1000;
  uint64_t room = window > LeastWindowBytes ? static_cast<uint64_t>(window) : LeastWindowBytes;
  uint64_t on_the_line = pacing.written - pacing.delivered;
  return on_the_line >= room ? 0 : static_cast<size_t>(room - on_the_line);
}

void Written(Pacing& pacing, size_t bytes) { pacing.written += bytes; }

bool WantsPing(const Pacing& pacing) {
  return pacing.line != Line::Fast && !pacing.ping_out && pacing.written > pacing.delivered;
}

void Asked(Pacing& pacing, int64_t now_ns) {
  pacing.written += FenceBytes;
  pacing.ping_out = true;
  pacing.ping_sent_ns = now_ns;
  pacing.ping_offset = pacing.written;
}

void Answered(Pacing& pacing, int64_t now_ns) {
  if (!pacing.ping_out) return;
  pacing.ping_out = false;
  uint64_t bytes = pacing.ping_offset - pacing.delivered;
  pacing.delivered = pacing.ping_offset;
  if (pacing.line != Line::Unknown) return;
  int64_t took_ns = now_ns - pacing.ping_sent_ns;
  if (took_ns <= pacing.round_trip_ns + SlowQueueMs * Ms) {
    pacing.line = Line::Fast;
    return;
  }
  // The piece and its request went out together: the time they took, the
  // round trip in it, gives at least the rate.
  pacing.line = Line::Slow;
  pacing.bytes_per_s = static_cast<double>(bytes) * 1e9 / static_cast<double>(took_ns);
}

void GiveUpOnSilence(Pacing& pacing, bool answered_any, int64_t now_ns) {
  if (!pacing.ping_out) return;
  int64_t out_ns = now_ns - pacing.ping_sent_ns;
  if (out_ns > GiveUpMs * Ms || (!answered_any && pacing.line == Line::Unknown && out_ns > SilentMs * Ms)) {
    pacing.line = Line::Fast;
    pacing.ping_out = false;
  }
}

size_t PieceLength(const char* bytes, size_t length, size_t room) {
  if (length <= room) return length;
  // Followed as a terminal parses: a cut may come between two sequences or
  // two characters, never inside one; a UTF-8 character's bytes after its
  // first (80h-BFh) stay with it.
  enum class State { Ground, Escape, Csi, String, StringEscape } state = State::Ground;
  size_t cut = 0;
  for (size_t at = 0; at < length; ++at) {
    unsigned char b = static_cast<unsigned char>(bytes[at]);
    if (at > 0 && state == State::Ground && (b < 0x80 || b > 0xBF)) {
      if (at > room && cut > 0) break;
      cut = at;
      if (at >= room) break;
    }
    switch (state) {
      case State::Ground:
        if (b == 0x1b) state = State::Escape;
        break;
      case State::Escape:
        state = b == '[' ? State::Csi : b == ']' || b == 'P' ? State::String : State::Ground;
        break;
      case State::Csi:
        if (b >= 0x40 && b <= 0x7e) state = State::Ground;
        break;
      case State::String:
        if (b == 0x1b) state = State::StringEscape;
        if (b == 0x07) state = State::Ground;
        break;
      case State::StringEscape:
        state = b == '\\' ? State::Ground : State::String;
        break;
    }
  }
  return cut > 0 ? cut : length;
}

}  // namespace term
