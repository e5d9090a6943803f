// CP437 codes of the glyphs the program's texts use.
#ifndef KESTRAVO_SCREEN_GLYPHS_H
#define KESTRAVO_SCREEN_GLYPHS_H

namespace kestravo {
namespace glyph {

constexpr char Infinity = '\xEC';   // the separator
constexpr char Theta = '\xE9';      // written in place of a zero digit
constexpr char FullBlock = '\xDB';
constexpr char LeftHalf = '\xDD';
constexpr char RightHalf = '\xDE';

}  // namespace glyph
}  // namespace kestravo

#endif
