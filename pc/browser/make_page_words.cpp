// Writes the page with the advertisement's words in it, for screen readers
// and for a browser that does not run the page's script, and to show while
// the page loads: the board's name
// (the banner), the panel's lines, then the sign-off, as the canvas's
// fallback content. The words are the program's own texts, read as a
// person reads the screen: a Theta is the zero it stands for, and the ∞
// separators part the items of a line.
//
//   kestravo-page-words PAGE.html OUTPUT.html [PROGRAM.js PROGRAM.wasm]
//
// The line "<!-- the advertisement's words -->" of PAGE.html is replaced,
// and "<!-- the advertisement's words, as they show while it loads -->"
// by the banner's words and the panel's lines, which the page shows until
// the program's first frame. Given the program, its script and its wasm go
// inside the page too.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "run/signoff.h"
#include "screen/advert_texts.h"

namespace {

constexpr char Marker[] = "<!-- the advertisement's words -->";
constexpr char ShownMarker[] = "<!-- the advertisement's words, as they show while it loads -->";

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

bool ReadFile(const char* path, std::string& data) {
  FILE* in = fopen(path, "rb");
  if (!in) {
    perror(path);
    return false;
  }
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, in)) > 0;) data.append(chunk, n);
  bool read = !ferror(in);
  fclose(in);
  if (!read) perror(path);
  return read;
}

std::string Base64(const std::string& bytes) {
  static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += 3) {
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 16;
    if (at + 1 < bytes.size()) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    if (at + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[at + 2]);
    out += Digits[group >> 18 & 63];
    out += Digits[group >> 12 & 63];
    out += at + 1 < bytes.size() ? Digits[group >> 6 & 63] : '=';
    out += at + 2 < bytes.size() ? Digits[group & 63] : '=';
  }
  return out;
}

// Puts the program inside the page, in place of its line
// <script src="kestravo.js"></script>: the wasm, in base64, as a block of
// data the script reads, then the script itself, which must hold nothing
// that would end its element early.
constexpr char ScriptLine[] = "<script src=\"kestravo.js\"></script>";

bool Inline(std::string& page, const char* page_path, const char* script_path, const char* wasm_path) {
  std::string script, wasm;
  if (!ReadFile(script_path, script) || !ReadFile(wasm_path, wasm)) return false;
  size_t at = page.find(ScriptLine);
  if (at == std::string::npos) {
    fprintf(stderr, "%s: no line %s\n", page_path, ScriptLine);
    return false;
  }
  std::string lower = script;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower.find("</script") != std::string::npos || lower.find("<!--") != std::string::npos) {
    fprintf(stderr, "%s: holds </script or <!--, which would end the page's script early\n", script_path);
    return false;
  }
  page.replace(at, sizeof ScriptLine - 1,
               "<script id=\"kestravo-wasm\" type=\"application/wasm;base64\">" + Base64(wasm) +
                   "</script>\n<script>\n" + script + "</script>");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    fprintf(stderr, "usage: %s PAGE.html OUTPUT.html [PROGRAM.js PROGRAM.wasm]\n", argv[0]);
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
  // As they show until the program's first frame: the banner's words,
  // then the panel's lines.
  std::string shown = "<p class=\"board\">" + board[0] + "</p>\n";
  for (const kestravo::InfoLine& line : kestravo::InfoLines) {
    std::vector<std::string> items;
    Items(line.text, items, error);
    shown += "<p>" + Join(items, " &middot; ") + "</p>\n";
  }
  shown.pop_back();

  std::string page;
  if (!ReadFile(argv[1], page)) return 1;
  for (const auto& [marker, text] : {std::pair<std::string, std::string>{Marker, words}, {ShownMarker, shown}}) {
    size_t at = page.find(marker);
    if (at == std::string::npos) {
      fprintf(stderr, "%s: no line %s\n", argv[1], marker.c_str());
      return 1;
    }
    page.replace(at, marker.size(), text);
  }

  if (argc == 5 && !Inline(page, argv[1], argv[3], argv[4])) return 1;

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
