#include "pc/terminal/probe.h"

#include <langinfo.h>
#include <stdio.h>
#include <string.h>

#include "pc/terminal/tty.h"

namespace term {

namespace {

// Sends queries fenced by a device-attributes request and waits for the
// fence (or for the time to run out); returns the answers that came.
int Ask(Incoming& in, const char* queries, Token* replies, int room, bool& cut) {
  char bytes[128];
  int length = snprintf(bytes, sizeof bytes, "%s\x1b[c", queries);
  if (!tty::Write(bytes, static_cast<size_t>(length), false)) cut = true;
  in.awaiting_fence = true;
  CollectReplies(in, replies, room);
  int64_t give_up = tty::NowNs() + int64_t{ReplyWaitMs} * 1000000;
  while (in.awaiting_fence) {
    int64_t left = give_up - tty::NowNs();
    if (left <= 0) break;
    tty::WaitForInputOrSignal(tty::CeilMs(left));
    ReadInput(in);
  }
  return StopCollecting(in);
}

// Round 1: what slot 2 holds, the default background, the cursor's style,
// autowrap, the terminal's type. Each OSC ends with ST, the one ending every terminal takes.
constexpr char RoundOne[] =
    "\x1b]4;2;?\x1b\\"
    "\x1b]11;?\x1b\\"
    "\x1bP$q q\x1b\\"
    "\x1b[?7$p"
    "\x1b[>c";

// DECAWM, the DEC mode of autowrap.
constexpr int AutowrapMode = 7;

// DECSCUSR's styles go from 0 to 6.
constexpr int LastCursorStyle = 6;

// The colour answer for slot 2 (tmux leaves the slot out).
void TakeColourReply(const Token* replies, int count, bool& known, Rgb8& colour) {
  for (int i = 0; i < count; ++i)
    if (replies[i].kind == TokenKind::ColourReply && replies[i].colour_valid &&
        (replies[i].slot == 2 || replies[i].slot == -1)) {
      known = true;
      colour = replies[i].colour;
      return;
    }
}

}  // namespace

void ReadInput(Incoming& in, bool ending) {
  uint8_t bytes[4096];
  while (size_t n = tty::ReadWaiting(bytes, sizeof bytes, ending)) {
    TakeBytes(in, bytes, n, tty::NowNs());
    if (n < sizeof bytes) break;
  }
}

Asked AskTerminal(Incoming& in) {
  Asked asked{};
  Answers& answers = asked.answers;
  answers.codeset = nl_langinfo(CODESET);
  answers.linux_console = tty::IsLinuxConsole();
  in.parser.utf8 = GlyphsOfCodeset(answers.codeset) == Glyphs::Unicode;
  if (answers.linux_console) return asked;

  Token replies[12];
  int count = Ask(in, RoundOne, replies, 12, asked.cut);
  answers.fenced = !in.awaiting_fence;
  TakeColourReply(replies, count, answers.slot2_known, answers.slot2);
  for (int i = 0; i < count; ++i) {
    const Token& reply = replies[i];
    if (reply.kind == TokenKind::SecondaryAttributes) {
      answers.secondary_known = true;
      answers.terminal_type = reply.first_parameter;
    }
    if (reply.kind == TokenKind::DeviceAttributes && reply.cterm) answers.cterm = true;
    if (reply.kind == TokenKind::CursorStyleReply && reply.first_parameter <= LastCursorStyle) {
      answers.cursor_style_known = true;
      answers.cursor_style = reply.first_parameter;
    }
    if (reply.kind == TokenKind::ModeReport && reply.slot == AutowrapMode) {
      answers.autowrap_reported = true;
      answers.autowrap_state = reply.first_parameter;
    }
    if (reply.kind == TokenKind::DefaultColourReply && reply.slot == 11 && reply.colour_valid) {
      answers.background_known = true;
      answers.background = reply.colour;
    }
  }
  // Keys come from CTerm in CP437 too.
  if (answers.cterm) in.parser.utf8 = false;
  if (!AsksRoundTwo(answers)) return asked;

  char set[48];
  snprintf(set, sizeof set, "\x1b]4;2;rgb:%02x/%02x/%02x\x1b\\\x1b]4;2;?\x1b\\", ProbeColour.red,
           ProbeColour.green, ProbeColour.blue);
  count = Ask(in, set, replies, 12, asked.cut);
  TakeColourReply(replies, count, answers.readback_known, answers.readback);
  asked.slot2_set = true;
  return asked;
}

}  // namespace term
