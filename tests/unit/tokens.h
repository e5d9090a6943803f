// Bytes from the terminal, cut into tokens as the host cuts them.
#ifndef KESTRAVO_TESTS_UNIT_TOKENS_H
#define KESTRAVO_TESTS_UNIT_TOKENS_H

#include <string>
#include <vector>

#include "pc/terminal/tokenizer.h"

namespace term {

// By a tokenizer set for the line (its utf8 and c1_controls); finish: what
// is left unfinished at the end ends too.
inline std::vector<Token> Tokens(const std::string& bytes, Tokenizer tokenizer, bool finish = true) {
  std::vector<Token> tokens;
  for (unsigned char byte : bytes) {
    Token out[2];
    int n = Feed(tokenizer, byte, out);
    tokens.insert(tokens.end(), out, out + n);
  }
  Token last;
  if (finish && Finish(tokenizer, last)) tokens.push_back(last);
  return tokens;
}

// utf8: the locale's.
inline std::vector<Token> Tokens(const std::string& bytes, bool utf8 = true, bool finish = true) {
  Tokenizer tokenizer;
  tokenizer.utf8 = utf8;
  return Tokens(bytes, tokenizer, finish);
}

}  // namespace term

#endif
