#include "pc/terminal/pacing.h"

namespace term {

namespace {

constexpr int64_t Ms = 1000000;

// A piece may end before an ESC: no glyph's byte is one.
bool CutsCleanly(const char* bytes, size_t at) { return bytes[at] == '\x1b'; }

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
  pacing.written += PingBytes;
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
  for (size_t at = room; at > 0; --at)
    if (CutsCleanly(bytes, at)) return at;
  for (size_t at = room + 1; at < length; ++at)
    if (CutsCleanly(bytes, at)) return at;
  return length;
}

}  // namespace term
