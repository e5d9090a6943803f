// DOS file attributes on a Linux file system.
#ifndef KESTRAVO_PC_TERMINAL_MARK_H
#define KESTRAVO_PC_TERMINAL_MARK_H

#include <stdint.h>

namespace term {

// Sets the DOS attribute word of a file named in the current directory.
// Read-only (01h) becomes: no write permission for anyone, and no
// set-user-ID, set-group-ID or sticky bit; read and execute stay. Hidden,
// system and archive have nothing to map to. Only a regular file is
// changed, never through a symbolic link, and the file checked is the file
// changed. Returns 0 or the DOS error: 2 not found, 5 access denied.
uint16_t SetDosAttributes(const char* name, uint16_t attributes);

}  // namespace term

#endif
