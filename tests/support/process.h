// What /proc tells of a process the tests watch.
#ifndef KESTRAVO_TESTS_SUPPORT_PROCESS_H
#define KESTRAVO_TESTS_SUPPORT_PROCESS_H

#include <sys/types.h>

namespace support {

// Whether the process sleeps (state S: blocked in a call). A program seen
// asleep again and again, with nothing left for it to read, waits for a key.
bool Sleeping(pid_t pid);

}  // namespace support

#endif
