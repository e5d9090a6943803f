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

// The frame's box-drawing glyphs.
constexpr char TopLeft = '\xDA';
constexpr char Horizontal = '\xC4';
constexpr char TopRight = '\xBF';
constexpr char Vertical = '\xB3';
constexpr char BottomLeft = '\xC0';
constexpr char BottomRight = '\xD9';

}  // namespace glyph
}  // namespace kestravo

#endif
