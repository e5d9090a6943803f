// The board's own names and numbers, each written down once: the
// advertisement and the sign-off line both show the telephone number and the
// operator, and the ANSI art's record names the board and its operator.
#ifndef KESTRAVO_SCREEN_BOARD_H
#define KESTRAVO_SCREEN_BOARD_H

#include "screen/text.h"

namespace kestravo {

// The board, and its system operator (the sysop) who runs it.
constexpr auto BoardName = Literal("The Brindlecrest BBS");
constexpr auto SysopName = Literal("Tavin Orleskow");

// A number of the range kept free for fiction, 555-0100 to 555-0199.
constexpr auto AreaCode = Literal("503");
constexpr auto Exchange = Literal("555");
constexpr auto LineNumber = Literal("0173");

// (AAA)-EEE-NNNN with hyphens, or (AAA) EEE NNNN with spaces, zeros as Theta.
template <int N>
constexpr auto TelephoneNumber(const Text<N>& separator) {
  return ZerosAsTheta(Literal("(") + AreaCode + Literal(")") + separator + Exchange + separator +
                      LineNumber);
}

static_assert(decltype(TelephoneNumber(Literal("-")))::Length == 14, "the number is 14 characters");

// The board's FidoNet node, zone:net/node, shown with its zeros as Theta.
constexpr auto NodeAddress = ZerosAsTheta(Literal("1:207/310"));

static_assert(decltype(NodeAddress)::Length == 9, "the node address is 9 characters");

}  // namespace kestravo

#endif
