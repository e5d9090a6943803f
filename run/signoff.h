// The one line left on the screen when the program ends.
#ifndef KESTRAVO_RUN_SIGNOFF_H
#define KESTRAVO_RUN_SIGNOFF_H

#include "screen/board.h"

namespace kestravo {

constexpr auto SignOffLine = Literal("        \xEC The Brindlecrest BBS \xEC ") +
                             TelephoneNumber(Literal("-")) +
                             Literal(" \xEC Sysop Tavin Orleskow \xEC");

static_assert(decltype(SignOffLine)::Length == 72, "the sign-off line fills columns 1 to 72");

}  // namespace kestravo

#endif
