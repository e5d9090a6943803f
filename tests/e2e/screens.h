// The screens the program shows, as a terminal shows them: the shared
// pictures (tests/support/screens.h) in the colour codes of the end-to-end
// pictures (e2e::ColourCode), where a blank's foreground shows as ' ' since
// nothing of it is seen.
#ifndef KESTRAVO_TESTS_E2E_SCREENS_H
#define KESTRAVO_TESTS_E2E_SCREENS_H

#include <string>
#include <vector>

#include "tests/support/rows.h"
#include "tests/support/screens.h"

namespace e2e {

using support::ClipRow;
using support::SignOffText;

// The whole 80 x 25 screen of the advertisement, a row a line, trailing
// blanks left out.
inline const std::vector<std::string>& AdvertRows() { return support::AdvertText(); }

// Colour codes of a row of text, ' ' under each blank; light gray is the
// terminal's own foreground ('.') where the program draws in the start-up
// attribute.
inline std::string AsShown(const std::string& text, const std::string& colours, bool start_up_attribute) {
  std::vector<std::string> cells = support::Cells(support::PadRow(text, static_cast<int>(colours.size())));
  std::string shown;
  for (size_t i = 0; i < colours.size(); ++i)
    shown += cells[i] == " " ? ' ' : start_up_attribute && colours[i] == '7' ? '.' : colours[i];
  return shown;
}

// The advertisement's foregrounds: it is drawn in colours the program sets.
inline const std::vector<std::string>& AdvertForegrounds() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> colours;
    for (size_t row = 0; row < support::AdvertColours().size(); ++row)
      colours.push_back(AsShown(AdvertRows()[row], support::AdvertColours()[row], false));
    return colours;
  }();
  return rows;
}

// The sign-off line's foregrounds: after the mode set the program writes in
// the start-up attribute, the terminal's default colours, so its light gray
// is the terminal's own foreground.
inline const char* SignOffColours() {
  static const std::string colours = AsShown(SignOffText, support::SignOffColours, true);
  return colours.c_str();
}

inline const std::vector<std::string>& SignOffRows() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> picture = {SignOffText};
    picture.resize(25);
    return picture;
  }();
  return rows;
}

}  // namespace e2e

#endif
