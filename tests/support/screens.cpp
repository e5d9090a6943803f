#include "tests/support/screens.h"

#include "screens_file.h"

namespace support {

namespace {

// One part of a row of screens.txt, its text (trailing blanks cut) or its
// colours; a cell is at most 4 bytes of UTF-8.
struct Part {
  char bytes[4 * 80 + 1];
};

// Whether the line at `at` names a screen, "[NAME]": a row ends in a
// colour's digit, never in a bracket.
constexpr bool IsHeader(const char* at) {
  if (*at != '[') return false;
  while (*at && *at != '\n') ++at;
  return at[-1] == ']';
}

// Whether the line at `at` is "[name]".
constexpr bool IsScreen(const char* at, const char* name) {
  const char* n = name;
  ++at;
  while (*n && *at == *n) ++at, ++n;
  return !*n && *at == ']';
}

// The start of a row (0-based) of the screen [name], or nullptr.
constexpr const char* RowOf(const char* name, int row) {
  const char* at = ScreensFile;
  bool in_screen = false;
  while (*at) {
    if (IsHeader(at)) {
      if (in_screen) return nullptr;
      in_screen = IsScreen(at, name);
    } else if (in_screen && *at != '#' && *at != '\n') {
      if (row-- == 0) return at;
    }
    while (*at && *at != '\n') ++at;
    if (*at) ++at;
  }
  return nullptr;
}

// The text of the row, or its colours: the parts either side of its last
// " | ".
constexpr Part PartOf(const char* name, int row, bool colours) {
  Part part{};
  const char* line = RowOf(name, row);
  if (!line) return part;
  const char* end = line;
  while (*end && *end != '\n') ++end;
  const char* bar = end;
  while (bar - line >= 3 && !(bar[-3] == ' ' && bar[-2] == '|' && bar[-1] == ' ')) --bar;
  if (bar - line < 3) return part;
  const char* from = colours ? bar : line;
  const char* to = colours ? end : bar - 3;
  if (!colours)
    while (to > from && to[-1] == ' ') --to;
  int length = 0;
  for (const char* at = from; at < to && length < 4 * 80; ++at) part.bytes[length++] = *at;
  return part;
}

constexpr Part SignOffTextPart = PartOf("signoff", 0, false);
constexpr Part SignOffColoursPart = PartOf("signoff", 0, true);
static_assert(SignOffTextPart.bytes[0] && SignOffColoursPart.bytes[0], "screens.txt has the sign-off row");
static_assert(PartOf("advert", 0, true).bytes[0], "screens.txt has the advertisement");

// The screen's 25 rows of text, or of colours: the rows after the last
// listed are blank, light gray.
std::vector<std::string> Rows(const char* name, bool colours) {
  std::vector<std::string> rows;
  for (int row = 0; row < 25 && RowOf(name, row) != nullptr; ++row) rows.push_back(PartOf(name, row, colours).bytes);
  rows.resize(25, colours ? std::string(80, '7') : std::string());
  return rows;
}

}  // namespace

const std::vector<std::string>& AdvertText() {
  static const std::vector<std::string> rows = Rows("advert", false);
  return rows;
}

const std::vector<std::string>& AdvertColours() {
  static const std::vector<std::string> rows = Rows("advert", true);
  return rows;
}

const char* const SignOffText = SignOffTextPart.bytes;
const char* const SignOffColours = SignOffColoursPart.bytes;

}  // namespace support
