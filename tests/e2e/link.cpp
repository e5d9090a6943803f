#include "tests/e2e/link.h"

#include <algorithm>

namespace e2e {

LinkSettings TelnetLink(int round_trip_ms, int bits_per_second) {
  LinkSettings settings;
  settings.round_trip_ms = round_trip_ms;
  settings.bits_per_second = bits_per_second;
  settings.held_round_trips = 1;
  return settings;
}

namespace {

// Start bit, eight data bits, stop bit.
constexpr int BitsPerByte = 10;

}  // namespace

Link::Link(LinkSettings settings) : settings_(settings) {}

Link::Clock::duration Link::OneWay() const {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(settings_.round_trip_ms * 500));
}

Link::Clock::duration Link::ByteTime() const {
  if (settings_.bits_per_second <= 0) return Clock::duration::zero();
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(int64_t{BitsPerByte} * 1000000000 / settings_.bits_per_second));
}

double Link::ByteSeconds() const {
  return settings_.bits_per_second > 0 ? double(BitsPerByte) / settings_.bits_per_second : 0;
}

void Link::Enter(Direction& direction, std::string_view bytes, Clock::time_point now, Clock::duration hold) {
  if (bytes.empty()) return;
  Clock::time_point start = direction.started ? std::max(now, direction.free_at) : now + hold;
  direction.started = true;
  Piece piece;
  piece.bytes = std::string(bytes);
  piece.each = ByteTime();
  piece.first = start + piece.each + OneWay();
  direction.free_at = start + piece.each * static_cast<long>(bytes.size());
  direction.pieces.push_back(std::move(piece));
}

void Link::FromProgram(std::string_view bytes, Clock::time_point now) {
  std::lock_guard<std::mutex> hold(lock_);
  auto held = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::milli>(settings_.held_round_trips * settings_.round_trip_ms));
  Enter(down_, bytes, now, held);
  if (bytes.empty()) return;
  sent_.append(bytes.data(), bytes.size());
  passages_.push_back(Passage{sent_.size(), now, down_.free_at + OneWay()});
}

void Link::FromTerminal(std::string_view bytes, Clock::time_point now) {
  std::lock_guard<std::mutex> hold(lock_);
  Enter(up_, bytes, now, Clock::duration::zero());
}

std::string Link::Arrived(Direction& direction, Clock::time_point now) {
  std::string out;
  while (!direction.pieces.empty()) {
    Piece& piece = direction.pieces.front();
    if (now < piece.first) break;
    size_t arrived = piece.bytes.size();
    if (piece.each.count() > 0)
      arrived = std::min(arrived, static_cast<size_t>((now - piece.first) / piece.each) + 1);
    out.append(piece.bytes, piece.taken, arrived - piece.taken);
    piece.taken = arrived;
    if (arrived < piece.bytes.size()) break;
    direction.pieces.pop_front();
  }
  return out;
}

std::string Link::ToTerminal(Clock::time_point now) {
  std::lock_guard<std::mutex> hold(lock_);
  return Arrived(down_, now);
}

std::string Link::ToProgram(Clock::time_point now) {
  std::lock_guard<std::mutex> hold(lock_);
  return Arrived(up_, now);
}

std::optional<Link::Clock::time_point> Link::Next(const Direction& direction) {
  if (direction.pieces.empty()) return std::nullopt;
  const Piece& piece = direction.pieces.front();
  return piece.first + piece.each * static_cast<long>(piece.taken);
}

std::optional<Link::Clock::time_point> Link::NextArrival() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::optional<Clock::time_point> down = Next(down_), up = Next(up_);
  if (down && up) return std::min(*down, *up);
  return down ? down : up;
}

void Link::Drop() {
  std::lock_guard<std::mutex> hold(lock_);
  down_.pieces.clear();
  up_.pieces.clear();
}

size_t Link::OnTheWayToProgram() const {
  std::lock_guard<std::mutex> hold(lock_);
  size_t bytes = 0;
  for (const Piece& piece : up_.pieces) bytes += piece.bytes.size() - piece.taken;
  return bytes;
}

std::vector<Link::Passage> Link::Passages() const {
  std::lock_guard<std::mutex> hold(lock_);
  return passages_;
}

std::string Link::Sent() const {
  std::lock_guard<std::mutex> hold(lock_);
  return sent_;
}

namespace {

// The passage that carried the byte at offset (the last one for a byte
// still to come).
template <typename Passages>
auto PassageOf(const Passages& passages, size_t offset) {
  auto it = std::upper_bound(passages.begin(), passages.end(), offset,
                             [](size_t at, const Link::Passage& passage) { return at < passage.end; });
  return it == passages.end() ? passages.end() - 1 : it;
}

}  // namespace

Link::Clock::time_point Link::Entered(size_t offset) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (passages_.empty()) return Clock::time_point::max();
  return PassageOf(passages_, offset)->entered;
}

Link::Clock::time_point Link::Arrives(size_t offset) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (passages_.empty()) return Clock::time_point::max();
  auto passage = PassageOf(passages_, offset);
  // The bytes of a passage arrive one after the other, its last at `arrived`.
  size_t after = passage->end > offset ? passage->end - offset - 1 : 0;
  return passage->arrived - ByteTime() * static_cast<long>(after);
}

}  // namespace e2e
