// Writes the page with the advertisement's words in it, for screen readers
// and for a browser that does not run the page's script: the board's name
// (the banner), the panel's lines, then the sign-off, as the canvas's
// fallback content. The words are the program's own texts, read as a
// person reads the screen: a Theta is the zero it stands for, and the ∞
// separators part the items of a line.
//
//   kestravo-page-words PAGE.html OUTPUT.html
//
// The line "<!-- the advertisement's words -->" of PAGE.html is replaced.
#include <stdio.h>

#include <string>
#include <vector>

#include "run/signoff.h"
#include "screen/advert_texts.h"

namespace {

constexpr char Marker[] = "<!-- the advertisement's words -->";

// The items of a line of CP437 text, split at its separators, trimmed; a
// byte the texts do not use is refused.
bool Items(const char* cp437, std::vector<std::string>& items, std::string& error) {
  std::string item;
  auto end_item = [&] {
    size_t first = item.find_first_not_of(' ');
    if (first != std::string::npos) items.push_back(item.substr(first, item.find_last_not_of(' ') - first + 1));
    item.clear();
  };
  for (const char* at = cp437; *at; ++at) {
    unsigned char ch = static_cast<unsigned char>(*at);
    if (ch == static_cast<unsigned char>(kestravo::glyph::Theta)) {
      item += '0';
    } else if (ch == static_cast<unsigned char>(kestravo::glyph::Infinity)) {
      end_item();
    } else if (ch == '&') {
      item += "&amp;";
    } else if (ch == '<') {
      item += "&lt;";
    } else if (ch >= 0x20 && ch < 0x7F) {
      item += static_cast<char>(ch);
    } else {
      error = "a byte with no word for it: " + std::to_string(ch) + " in \"" + cp437 + "\"";
      return false;
    }
  }
  end_item();
  return true;
}

std::string Join(const std::vector<std::string>& items, const char* between) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : between) + item;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s PAGE.html OUTPUT.html\n", argv[0]);
    return 2;
  }
  std::string error;
  // The banner spells the board's name.
  std::vector<std::string> board, sign_off;
  if (!Items(kestravo::BoardName.c_str(), board, error) || board.size() != 1 ||
      !Items(kestravo::SignOffLine.c_str(), sign_off, error)) {
    fprintf(stderr, "the board's name and the sign-off: %s\n", error.c_str());
    return 1;
  }
  std::string words = "<h1>" + board[0] + "</h1>\n<ul>\n";
  for (const kestravo::InfoLine& line : kestravo::InfoLines) {
    std::vector<std::string> items;
    if (!Items(line.text, items, error)) {
      fprintf(stderr, "the panel: %s\n", error.c_str());
      return 1;
    }
    for (const std::string& item : items) words += "<li>" + item + "</li>\n";
  }
  words += "</ul>\n<p>" + Join(sign_off, ", ") + "</p>";

  FILE* in = fopen(argv[1], "rb");
  if (!in) {
    perror(argv[1]);
    return 1;
  }
  std::string page;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, in)) > 0;) page.append(chunk, n);
  fclose(in);
  size_t at = page.find(Marker);
  if (at == std::string::npos) {
    fprintf(stderr, "%s: no line %s\n", argv[1], Marker);
    return 1;
  }
  page.replace(at, sizeof Marker - 1, words);

  FILE* out = fopen(argv[2], "wb");
  if (!out) {
    perror(argv[2]);
    return 1;
  }
  // A page cut short is not left for the next build to take as made.
  bool written = fwrite(page.data(), 1, page.size(), out) == page.size();
  if (fclose(out) != 0 || !written) {
    perror(argv[2]);
    remove(argv[2]);
    return 1;
  }
  return 0;
}
