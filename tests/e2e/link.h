// The line between the program and the caller's terminal, as a caller far
// away or on a modem has it: each direction delayed by half the round trip,
// both limited to a rate in bits a second (ten bits a byte: start, eight
// data, stop), and, as a telnet server does, the program's first output
// held while the server negotiates its options (terminals.md: 1 to 2.7
// round trips).
//
// It is a model of the line, not of the machine: each byte's arrival is
// worked out once, when it enters, from what entered before it; the
// session's pump hands on what has arrived. So what a test reads from it
// (how many bytes the program had put on the line ahead of a colour, how
// long that kept the colour from the screen) follows from what the program
// wrote, whatever else the machine is doing. The line's queue has no end:
// the program's writes never block, as they do not behind a server whose
// socket takes tens of kilobytes.
//
// Thread-safe: the pump and the test's thread both use it.
#ifndef KESTRAVO_TESTS_E2E_LINK_H
#define KESTRAVO_TESTS_E2E_LINK_H

#include <stddef.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

struct LinkSettings {
  int round_trip_ms = 0;
  int bits_per_second = 0;  // 0: as fast as the pty
  // How long, in round trips, the program's first bytes wait before they
  // go out (a telnet server's option negotiation).
  double held_round_trips = 0;
  bool Direct() const { return round_trip_ms == 0 && bits_per_second == 0 && held_round_trips == 0; }
};

// A telnet caller at this round trip and rate: the first output held one
// round trip, the least that was measured.
LinkSettings TelnetLink(int round_trip_ms, int bits_per_second = 0);

class Link {
 public:
  using Clock = std::chrono::steady_clock;

  // What passed the line towards the terminal, a record a piece the program
  // wrote: the bytes up to `end` (counted from the first the program wrote)
  // entered at `entered` and were all at the terminal by `arrived`.
  struct Passage {
    size_t end;
    Clock::time_point entered, arrived;
  };

  explicit Link(LinkSettings settings = {});

  bool Direct() const { return settings_.Direct(); }
  const LinkSettings& Settings() const { return settings_; }

  // Bytes the program wrote, and bytes the terminal sent (its answers, the
  // keys typed), entering the line at now.
  void FromProgram(std::string_view bytes, Clock::time_point now);
  void FromTerminal(std::string_view bytes, Clock::time_point now);
  // What has arrived at the other end by now, taken off the line.
  std::string ToTerminal(Clock::time_point now);
  std::string ToProgram(Clock::time_point now);
  // When the next byte arrives at either end; nothing while the line is empty.
  std::optional<Clock::time_point> NextArrival() const;
  // The line goes down: what is on it is lost.
  void Drop();

  size_t OnTheWayToProgram() const;  // bytes sent by the terminal, not yet arrived
  std::vector<Passage> Passages() const;
  // Every byte the program put on the line, in order, arrived or not.
  std::string Sent() const;
  // When the program put the byte at this offset of Sent() on the line, and
  // when it reached the terminal (or will).
  Clock::time_point Entered(size_t offset) const;
  Clock::time_point Arrives(size_t offset) const;
  // The seconds a byte takes on the line at its rate (0 when unlimited).
  double ByteSeconds() const;

 private:
  struct Piece {
    std::string bytes;
    size_t taken = 0;             // handed on already
    Clock::time_point first;      // when its first byte arrives
    Clock::duration each{};       // and each next one after it
  };
  struct Direction {
    std::deque<Piece> pieces;
    Clock::time_point free_at{};  // when the line is free to send the next byte
    bool started = false;
  };
  void Enter(Direction& direction, std::string_view bytes, Clock::time_point now, Clock::duration hold);
  static std::string Arrived(Direction& direction, Clock::time_point now);
  static std::optional<Clock::time_point> Next(const Direction& direction);
  Clock::duration OneWay() const;
  Clock::duration ByteTime() const;

  LinkSettings settings_;
  mutable std::mutex lock_;
  Direction down_, up_;
  std::string sent_;
  std::vector<Passage> passages_;
};

}  // namespace e2e

#endif
