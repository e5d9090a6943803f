#include "tests/support/rows.h"

#include "pc/cp437/cp437.h"

namespace support {

std::string Utf8(uint8_t code) {
  char bytes[4];
  return std::string(bytes, static_cast<size_t>(pc::EncodeUtf8(pc::Cp437ToUnicode(code), bytes)));
}

std::string FromCp437(const std::string& bytes) {
  std::string text;
  for (char ch : bytes) text += Utf8(static_cast<uint8_t>(ch));
  return text;
}

std::vector<std::string> Cells(const std::string& utf8) {
  std::vector<std::string> cells;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80 || cells.empty()) cells.emplace_back();
    cells.back() += static_cast<char>(c);
  }
  return cells;
}

std::string PadRow(const std::string& utf8, int columns, const char* fill) {
  std::string row = utf8;
  for (size_t i = Cells(utf8).size(); i < static_cast<size_t>(columns); ++i) row += fill;
  return row;
}

std::string ClipRow(const std::string& utf8, int columns) {
  std::string row;
  std::vector<std::string> cells = Cells(utf8);
  for (size_t i = 0; i < static_cast<size_t>(columns); ++i) row += i < cells.size() ? cells[i] : " ";
  return row;
}

}  // namespace support
