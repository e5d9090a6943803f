// The one line left on the screen when the program ends.
#ifndef KESTRAVO_RUN_SIGNOFF_H
#define KESTRAVO_RUN_SIGNOFF_H

#include "screen/board.h"

namespace kestravo {

constexpr auto SignOffLine = Literal("        \xEC ") + BoardName + Literal(" \xEC ") +
                             TelephoneNumber(Literal("-")) + Literal(" \xEC Sysop ") + SysopName +
                             Literal(" \xEC");

static_assert(decltype(SignOffLine)::Length == 72, "the sign-off line must be 72 characters: columns 1 to 72");

}  // namespace kestravo

#endif
