#include "pc/terminal/sorting.h"

#include "pc/terminal/terminals.h"

namespace term {

namespace {

constexpr int64_t UnfinishedKeyNs = int64_t{UnfinishedKeyMs} * 1000000;

// A key the full ring dropped, kept aside for the shell.
void KeepAside(Incoming& in, const Token& token) {
  if (in.overflow_closed || in.overflow_length + token.byte_count > OverflowRoom) {
    in.overflow_closed = true;
    return;
  }
  for (int i = 0; i < token.byte_count; ++i) in.overflow[in.overflow_length++] = token.bytes[i];
}

void Take(Incoming& in, const Token& token) {
  if (token.kind == TokenKind::Key) {
    uint8_t at = in.keys.tail;
    if (!pc::PutKey(in.keys, token.key)) {  // a full buffer drops it, as the BIOS does
      KeepAside(in, token);
      return;
    }
    in.key_lengths[at] = token.byte_count;
    for (int i = 0; i < token.byte_count; ++i) in.key_bytes[at][i] = token.bytes[i];
    return;
  }
  if (in.earlier_answers) return;  // no answer to anything we asked, nor a sign that the terminal answers
  ++in.answers_seen;
  if (in.replies && in.reply_count < in.reply_room) in.replies[in.reply_count++] = token;
  if (!AnswersFence(token)) return;
  ++in.attributes_seen;
  if (in.fences_answered < in.fences_sent && in.fences_answered < Incoming::MostFences)
    in.fence_ends[in.fences_answered++] = in.reply_count;
  in.awaiting_fence = in.fences_answered < in.fences_sent;
}

int64_t Left(int64_t since_ns, int64_t now_ns) {
  int64_t left = since_ns + UnfinishedKeyNs - now_ns;
  return left > 0 ? left : 0;
}

}  // namespace

void TakeBytes(Incoming& in, const uint8_t* bytes, size_t length, int64_t now_ns) {
  if (length >= PasteBytes) in.pasting = true;
  if (in.pasting) in.paste_read_ns = now_ns;
  for (size_t i = 0; i < length; ++i) {
    Token tokens[2];
    bool was_unfinished = Unfinished(in.tokenizer);
    int made = Feed(in.tokenizer, bytes[i], tokens);
    for (int t = 0; t < made; ++t) Take(in, tokens[t]);
    // A token that ends makes room for the next; one that goes on keeps its start.
    if (Unfinished(in.tokenizer) && (!was_unfinished || made > 0)) in.unfinished_since_ns = now_ns;
    if (Unfinished(in.tokenizer)) in.last_byte_ns = now_ns;
  }
}

uint16_t ReadKey(Incoming& in) {
  in.overflow_length = 0;
  in.overflow_closed = false;
  return pc::TakeKey(in.keys);
}

void FinishStaleKey(Incoming& in, int64_t now_ns) {
  Token token;
  if (UnfinishedKey(in.tokenizer) && Left(in.last_byte_ns, now_ns) == 0 && Finish(in.tokenizer, token))
    Take(in, token);
}

int64_t RestOfKeyLeftNs(const Incoming& in, int64_t now_ns) {
  return UnfinishedKey(in.tokenizer) ? Left(in.unfinished_since_ns, now_ns) : 0;
}

int64_t RestOfPasteLeftNs(const Incoming& in, int64_t now_ns) {
  return in.pasting ? Left(in.paste_read_ns, now_ns) : 0;
}

size_t UnreadBytes(const Incoming& in, uint8_t* out) {
  size_t n = 0;
  for (uint8_t at = in.keys.head; at != in.keys.tail; at = pc::NextSlot(at))
    for (int i = 0; i < in.key_lengths[at]; ++i) out[n++] = in.key_bytes[at][i];
  for (size_t i = 0; i < in.overflow_length; ++i) out[n++] = in.overflow[i];
  int held = in.tokenizer.length < Tokenizer::Kept ? in.tokenizer.length : Tokenizer::Kept;
  // Half an answer is no key to give back.
  if (Unfinished(in.tokenizer) && !UnfinishedAnswer(in.tokenizer))
    for (int i = 0; i < held; ++i) out[n++] = in.tokenizer.kept[i];
  return n;
}

void CollectReplies(Incoming& in, Token* replies, int room) {
  in.replies = replies;
  in.reply_count = 0;
  in.reply_room = room;
  in.fences_sent = in.fences_answered = 0;
}

int StopCollecting(Incoming& in) {
  int count = in.reply_count;
  in.replies = nullptr;
  in.reply_count = in.reply_room = 0;
  in.fences_sent = in.fences_answered = 0;
  return count;
}

}  // namespace term
