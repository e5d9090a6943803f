// Texts put together at compile time, so that a number the board shows in
// two places is written down once. No heap: a Text is a fixed array.
#ifndef KESTRAVO_SCREEN_TEXT_H
#define KESTRAVO_SCREEN_TEXT_H

#include "screen/glyphs.h"

namespace kestravo {

template <int N>
struct Text {
  static constexpr int Length = N;
  char chars[N + 1];  // zero-terminated CP437
  constexpr const char* c_str() const { return chars; }
};

template <int N>
constexpr Text<N - 1> Literal(const char (&literal)[N]) {
  Text<N - 1> text{};
  for (int i = 0; i < N; ++i) text.chars[i] = literal[i];
  return text;
}

template <int A, int B>
constexpr Text<A + B> operator+(const Text<A>& a, const Text<B>& b) {
  Text<A + B> text{};
  for (int i = 0; i < A; ++i) text.chars[i] = a.chars[i];
  for (int i = 0; i <= B; ++i) text.chars[A + i] = b.chars[i];
  return text;
}

// The board's texts write a Theta (CP437 E9h) wherever a zero digit stands.
template <int N>
constexpr Text<N> ZerosAsTheta(Text<N> text) {
  for (int i = 0; i < N; ++i)
    if (text.chars[i] == '0') text.chars[i] = glyph::Theta;
  return text;
}

// A run of one character, for the edges of a frame.
template <int N>
constexpr Text<N> Repeated(char ch) {
  Text<N> text{};
  for (int i = 0; i < N; ++i) text.chars[i] = ch;
  return text;
}

}  // namespace kestravo

#endif
