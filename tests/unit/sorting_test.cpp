#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/keys.h"
#include "pc/terminal/sorting.h"

namespace term {
namespace {

constexpr int64_t Ms = 1000000;

void Take(Incoming& in, const std::string& bytes, int64_t at_ms) {
  TakeBytes(in, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at_ms * Ms);
}

std::vector<uint16_t> Keys(Incoming& in) { return support::Drain(in.keys); }

TEST(Incoming, KeysGoToTheBufferInOrderAndAnswersAside) {
  Incoming in;
  Token replies[4];
  CollectReplies(in, replies, 4);
  in.awaiting_fence = true;
  Take(in, "a\x1b]4;2;rgb:00/aa/00\x1b\\b\x1b[?62;22cc", 0);
  EXPECT_FALSE(in.awaiting_fence) << "the device attributes were the fence";
  ASSERT_EQ(StopCollecting(in), 2);
  EXPECT_EQ(replies[0].kind, TokenKind::String);
  EXPECT_EQ(replies[1].kind, TokenKind::Report);
  EXPECT_EQ(replies[1].final_byte, 'c');
  EXPECT_EQ(Keys(in), (std::vector<uint16_t>{'a', 'b', 'c'}));
}

// Two rounds of questions sent at once, each fenced: the answers of each
// are those up to its fence's, however the bytes are cut.
TEST(Incoming, TwoFencesSplitTheAnswersIntoTheirRounds) {
  Incoming in;
  Token replies[6];
  CollectReplies(in, replies, 6);
  in.fences_sent = 2;
  in.awaiting_fence = true;
  Take(in, "\x1b]4;2;rgb:00/cd/00\x1b\\\x1b[>41;379;0c\x1b[?6", 0);
  EXPECT_TRUE(in.awaiting_fence);
  Take(in, "4;1c\x1b]4;2;rgb:00/aa/00\x1b\\", 1);
  EXPECT_TRUE(in.awaiting_fence) << "one fence of two";
  EXPECT_EQ(in.fences_answered, 1);
  EXPECT_EQ(in.fence_ends[0], 3);
  Take(in, "\x1b[?64;1cx", 2);
  EXPECT_FALSE(in.awaiting_fence);
  EXPECT_EQ(in.fence_ends[1], 5);
  EXPECT_EQ(StopCollecting(in), 5);
  EXPECT_EQ(Keys(in), (std::vector<uint16_t>{'x'}));
}

TEST(Incoming, AnUnfinishedKeyCountsOnceItHasWaitedItsTime) {
  Incoming in;
  Take(in, "\x1b", 100);
  EXPECT_EQ(RestOfKeyLeftNs(in, 120 * Ms), 30 * Ms);
  FinishStaleKey(in, 149 * Ms);
  EXPECT_FALSE(pc::KeysWaiting(in.keys));
  FinishStaleKey(in, 150 * Ms);
  EXPECT_EQ(Keys(in), (std::vector<uint16_t>{0x1b})) << "a lone ESC";
  EXPECT_EQ(RestOfKeyLeftNs(in, 150 * Ms), 0);
}

TEST(Incoming, APasteIsStillComingUntilItPausesAndFloodsTheBufferNoFurther) {
  Incoming in;
  Take(in, std::string(PasteBytes - 1, 'x'), 0);
  EXPECT_FALSE(in.pasting) << "typed, not pasted";
  Take(in, std::string(PasteBytes, 'y'), 10);
  EXPECT_TRUE(in.pasting);
  EXPECT_EQ(RestOfPasteLeftNs(in, 20 * Ms), 40 * Ms);
  EXPECT_EQ(RestOfPasteLeftNs(in, 60 * Ms), 0);
  EXPECT_EQ(pc::KeyCount(in.keys), pc::KeyBufferKeys) << "the rest dropped, as the BIOS drops them";
  EXPECT_EQ(Keys(in).front(), 'x');
}

// However late, and with no round of queries waiting for it, an answer is
// never a key: a terminal that answers twice, an answer another program
// left queued.
TEST(Incoming, AnAnswerIsNoKeyWheneverItComes) {
  const std::string answers[] = {
      "\x1b[?62;22c", "\x1b[=67;84;101;114;109;1;332c", "\x1b[>41;379;0c", "\x1b[<0;1;2;3;4;5;6;7;8c",
      "\x1bP!|00000000\x1b\\", "\x1b]4;2;rgb:00/a8/00\x1b\\", "\x1b]11;rgb:ffff/ffff/ffff\x07",
      "\x1bP1$r2 q\x1b\\",
  };
  for (const std::string& answer : answers) {
    Incoming in;
    // Split anywhere, as reads of the terminal may split it.
    for (size_t cut = 0; cut <= answer.size(); ++cut) {
      Take(in, answer.substr(0, cut), 0);
      Take(in, answer.substr(cut), 10);
      FinishStaleKey(in, 1000);
    }
    EXPECT_FALSE(pc::KeysWaiting(in.keys)) << answer.substr(1);
  }
}

// What waited in the terminal before the first question: its answers, an
// earlier program's, count for nothing, neither as the answer to a fence
// nor as a sign that the terminal answers; its keys stay keys. The fence
// sent after it is answered by its own answer only.
TEST(Incoming, AnswersQueuedBeforeTheFirstQuestionAnswerNothing) {
  Incoming in;
  Token replies[4];
  CollectReplies(in, replies, 4);
  in.earlier_answers = true;
  in.tokenizer.answers = AnswersOutstanding(in);
  Take(in, "a\x1b[?62;22c\x1b]11;rgb:0000/0000/0000\x1b\\b", 0);
  in.earlier_answers = false;
  EXPECT_EQ(in.answers_seen, 0u);
  EXPECT_EQ(in.attributes_seen, 0u);
  EXPECT_EQ(in.reply_count, 0);
  EXPECT_EQ(Keys(in), (std::vector<uint16_t>{'a', 'b'}));
  in.fences_sent = 1;
  in.awaiting_fence = true;
  Take(in, "\x1b]4;2;rgb:00/aa/00\x1b\\\x1b[?64;1c", 10);
  EXPECT_FALSE(in.awaiting_fence);
  EXPECT_EQ(in.fence_ends[0], 2) << "the round's answers, its fence's with them";
  EXPECT_EQ(StopCollecting(in), 2);
}

// What the program never read goes back to the terminal as it came: the
// keys in the buffer in order, then a key still unfinished, but never
// half an answer.
TEST(Incoming, UnreadKeysAreGivenBackAsTheyCame) {
  Incoming in;
  Take(in, "a\x1b[A\x1b]11;rgb:0/0/0\x1b\\\xc3\xa9\x1b[1;", 0);
  pc::TakeKey(in.keys);  // the program read "a"
  uint8_t bytes[UnreadRoom];
  size_t n = UnreadBytes(in, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), n), "\x1b[A\xc3\xa9\x1b[1;");
  Incoming answering;
  Take(answering, "q\x1b]4;2;rgb:00/a", 0);
  n = UnreadBytes(answering, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), n), "q");
}

std::string Unread(const Incoming& in) {
  static uint8_t bytes[UnreadRoom];
  return std::string(reinterpret_cast<char*>(bytes), UnreadBytes(in, bytes));
}

// Forty keys typed at once: the program sees the BIOS's fifteen, the shell
// gets all forty as they came. Once the program reads a key, those the
// full ring dropped are gone, and keys typed later follow the ring's.
TEST(Incoming, TypeAheadPastTheRingIsDroppedForTheProgramButNotForTheShell) {
  std::string burst = "q\x1b[A\xc3\xa9";
  for (char c = 'a'; c <= 'z'; ++c) burst += c;
  burst += "0123456789!";
  ASSERT_EQ(40u, burst.size() - 3) << "forty keys";
  Incoming in;
  Take(in, burst, 0);
  EXPECT_EQ(pc::KeyCount(in.keys), pc::KeyBufferKeys);
  EXPECT_EQ(Unread(in), burst) << "all of it, in the order typed";

  EXPECT_EQ(ReadKey(in), 'q');
  Take(in, "Z", 10);
  std::string ring_rest = burst.substr(1, 3 + 2 + 12);  // the arrow, the é and a to l
  EXPECT_EQ(Unread(in), ring_rest + "Z") << "the dropped keys went with the read";
  EXPECT_EQ(Keys(in).size(), 15u);
}

// Kept aside up to OverflowRoom, with no gap: from the first key that does
// not fit on, none is kept, until the program reads one.
TEST(Incoming, WhatAFullRingDropsIsKeptUpToItsRoomWithNoGap) {
  Incoming in;
  std::string ring(pc::KeyBufferKeys, 'r');
  std::string aside(OverflowRoom - 1, 'a');
  Take(in, ring + aside + "\x1b[A" + "b", 0);
  EXPECT_EQ(Unread(in), ring + aside) << "the arrow does not fit, and b comes after it";
  ReadKey(in);
  Take(in, "cd", 10);
  EXPECT_EQ(Unread(in), ring.substr(1) + "c" + "d") << "kept aside again after a read";
}

// An answer cut at a read, its end still to come: neither a key for the
// program, however long it waits, nor bytes for the shell. A CSI with a
// private marker is never a key; one without may be.
TEST(Incoming, HalfAnAnswerIsNeitherAKeyNorGivenBack) {
  const std::string halves[] = {"\x1b[?64;", "\x1b[=67;84;", "\x1b[>41;3", "\x1b[<0;1", "\x1b[?",
                                "\x1b]11;rgb:00", "\x1bP1$r"};
  for (const std::string& half : halves) {
    Incoming in;
    Take(in, "q" + half, 0);
    EXPECT_EQ(Unread(in), "q") << half.substr(1);
    FinishStaleKey(in, 1000 * Ms);
    EXPECT_EQ(Keys(in), (std::vector<uint16_t>{'q'})) << half.substr(1);
  }
  for (const std::string& key : {std::string("\x1b[1;"), std::string("\x1b["), std::string("\x1b]")}) {
    Incoming in;
    Take(in, key, 0);
    EXPECT_EQ(Unread(in), key) << key.substr(1);
    FinishStaleKey(in, 1000 * Ms);
    EXPECT_EQ(Keys(in).size(), 1u) << key.substr(1) << " is a key";
  }
}

// The rest of a key is waited for from its first byte, however its bytes
// trickle in; it becomes a key once nothing more of it has come for the
// time, since while it still comes it may grow into an answer. An answer
// that has begun is no key to wait for, and time never ends it: it goes
// on to its terminator, and none of it is a key.
TEST(Incoming, AKeysTimeCountsFromItsFirstByte) {
  Incoming in;
  Take(in, "\x1b[", 0);
  Take(in, "1", 30);
  Take(in, ";", 45);
  EXPECT_EQ(RestOfKeyLeftNs(in, 45 * Ms), 5 * Ms);
  EXPECT_EQ(RestOfKeyLeftNs(in, 50 * Ms), 0) << "no more waiting for it";
  FinishStaleKey(in, 94 * Ms);
  EXPECT_TRUE(Keys(in).empty()) << "its last byte came 49 ms ago";
  FinishStaleKey(in, 95 * Ms);
  EXPECT_EQ(Keys(in).size(), 1u);

  // A CSI with no private marker that trickles in, a byte every 10 ms,
  // past the length of any key's, is an answer, and dropped whole.
  Incoming trickled;
  std::string csi = "\x1b[" + std::string(80, '1') + "t";
  for (size_t i = 0; i < csi.size(); ++i) {
    Take(trickled, csi.substr(i, 1), static_cast<int64_t>(i) * 10);
    FinishStaleKey(trickled, static_cast<int64_t>(i) * 10 * Ms + 9 * Ms);
  }
  EXPECT_FALSE(Unfinished(trickled.tokenizer));
  EXPECT_TRUE(Keys(trickled).empty());

  Incoming answer;
  Take(answer, "\x1b]11;", 0);
  Take(answer, "rgb", 40);
  Take(answer, ":", 80);
  EXPECT_EQ(RestOfKeyLeftNs(answer, 80 * Ms), 0) << "no key to wait for";
  FinishStaleKey(answer, 10000 * Ms);
  EXPECT_TRUE(Unfinished(answer.tokenizer)) << "still coming";
  Take(answer, "0/0/0\x1b\\", 10000);
  EXPECT_FALSE(Unfinished(answer.tokenizer));
  EXPECT_TRUE(Keys(answer).empty());
}

// Alt-P typed alone, then h and i: read as they come, ESC P is a key once
// its time has passed with nothing more, though it also begins a DCS.
TEST(Incoming, KeysTypedAloneAreToldFromAnAnswerByTheirTime) {
  Incoming in;
  Take(in, "\x1bP", 0);
  FinishStaleKey(in, 50 * Ms);
  Take(in, "h", 100);
  Take(in, "i", 200);
  EXPECT_EQ(Keys(in), (std::vector<uint16_t>{0xE000, 'h', 'i'}));
}

}  // namespace
}  // namespace term
