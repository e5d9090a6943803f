#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/keys.h"
#include "pc/terminal/incoming.h"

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
  EXPECT_EQ(replies[0].kind, TokenKind::ColourReply);
  EXPECT_EQ(replies[1].kind, TokenKind::DeviceAttributes);
  EXPECT_EQ(Keys(in), (std::vector<uint16_t>{'a', 'b', 'c'}));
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

}  // namespace
}  // namespace term
