// The screens the program shows, as the end-to-end tests expect them: the
// advertisement while the banner cycles, and the sign-off it leaves.
#ifndef KESTRAVO_TESTS_E2E_SCREENS_H
#define KESTRAVO_TESTS_E2E_SCREENS_H

#include <string>
#include <vector>

namespace e2e {

// The whole 80 x 25 screen of the advertisement, a row a line, trailing
// blanks left out: the banner (its colour changes, its glyphs do not), then
// the frame with the five lines about the board.
inline const std::vector<std::string>& AdvertRows() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> picture = {
        "   ████ █  █ ████   ███▌ ███▌ █ █   █ ███▌ █    ████ ▐███ ███▌ ████ ▐███ ████ ",
        "    █  ▐▌ ▐▌▐▌     ▐▌ ▐▌▐▌ ▐▌▐▌▐█▌ ▐▌▐▌ ▐▌▐▌   ▐▌   ▐▌   ▐▌ ▐▌▐▌   ▐▌     █   ",
        "   ▐▌  ████ ███    ███▌ ███▌ █ █ █ █ █  █ █    ███  █    ███▌ ███  ▐██▌  ▐▌   ",
        "   █  ▐▌ ▐▌▐▌     ▐▌ ▐▌▐▌▐▌ ▐▌▐▌ ▐█▌▐▌ ▐▌▐▌   ▐▌   ▐▌   ▐▌▐▌ ▐▌      ▐▌  █    ",
        "  ▐▌  █  █ ████   ███▌ █  █ █ █   █ ███▌ ████ ████ ▐███ █  █ ████ ███▌  ▐▌    ",
        "      ┌──────────────────────────────────────────────────────────────────┐",
        "      │  ∞ (5Θ3) 555 Θ173 ∞ By Tavin Orleskow ∞ CD-ROM ∞ 3.3 Gigabytes ∞ │",
        "      │∞ 12ΘΘ/24ΘΘ/96ΘΘ/14,4ΘΘ/16,8ΘΘ/19,2ΘΘ/21,6ΘΘ/24,ΘΘΘ/26,4ΘΘ/28,8ΘΘ∞│",
        "      │     ∞ Remote Access V2.Θ2+ ∞ FidoNet@1:2Θ7/31Θ ∞ 520+ Users ∞    │",
        "      │      ∞ 17,0ΘΘ+ Calls Since May 1st, 1992! ∞ 68 Conferences ∞     │",
        "      │            ∞ Orrindale Gap's LARGEST and FASTEST BBS ∞           │",
        "      └──────────────────────────────────────────────────────────────────┘",
    };
    picture.resize(25);
    return picture;
  }();
  return rows;
}

// The advertisement's foregrounds, one code a cell as the pictures show
// them (e2e::ColourCode), ' ' for a blank: the banner in text colour 2, the
// frame light red on top and left and red below and right, the lines about
// the board light gray with white digits, yellow signs, dark gray ∞.
inline const std::vector<std::string>& AdvertForegrounds() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> colours = {
        "777777CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC777777",
        "777777C77877F7F77FFF77FFF7877777777777777777778777E777787F7F77777777777874777777",
        "777777C87FF777FF777FF777FF7F777FF7F777FF7F777FF7F777FF77777FF7F777FF7F7784777777",
        "777777C7777787777777777777777F77FE78777777777F7F7F7FF7787FFFE7777777877774777777",
        "777777C77777787FF7F77E77777777777777777F7777FFFF7787FF77777777777778777774777777",
        "777777C7777777777778777777777777777777777777777777777777777778777777777774777777",
        "CCCCCCC4444444444444444444444444444444444444444444444444444444444444444444777777",
    };
    colours.insert(colours.begin(), 5, std::string(80, '2'));
    colours.resize(25, std::string(80, '7'));
    // Blanks show no foreground.
    for (size_t row = 0; row < colours.size(); ++row) {
      const std::string& text = AdvertRows()[row];
      size_t cell = 0;
      for (size_t i = 0; i < text.size(); ++cell) {
        size_t length = 1;
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
        if (text[i] == ' ') colours[row][cell] = ' ';
        i += length;
      }
      for (; cell < 80; ++cell) colours[row][cell] = ' ';
    }
    return colours;
  }();
  return rows;
}

// The sign-off line, and its colours: light gray shows in the terminal's
// own default foreground, each ∞ dark gray, digits white, hyphens yellow,
// all on the default background.
constexpr char SignOffText[] = "        ∞ The Brindlecrest BBS ∞ (5Θ3)-555-Θ173 ∞ Sysop Tavin Orleskow ∞";
constexpr char SignOffColours[] = "        8 ... ............ ... 8 .F.F.EFFFE.FFF 8 ..... ..... ........ 8";

inline const std::vector<std::string>& SignOffRows() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> picture = {SignOffText};
    picture.resize(25);
    return picture;
  }();
  return rows;
}

// A picture row as a terminal of the given width shows it: cut there, or
// padded with blanks to it.
inline std::string ClipRow(const std::string& utf8, int columns) {
  std::string row;
  int cells = 0;
  for (size_t i = 0; i < utf8.size(); ++cells) {
    size_t length = 1;
    while (i + length < utf8.size() && (static_cast<unsigned char>(utf8[i + length]) & 0xC0) == 0x80) ++length;
    if (cells < columns) row.append(utf8, i, length);
    i += length;
  }
  for (; cells < columns; ++cells) row += ' ';
  return row;
}

}  // namespace e2e

#endif
