// What /proc tells of a process the tests watch.
#ifndef KESTRAVO_TESTS_SUPPORT_PROCESS_H
#define KESTRAVO_TESTS_SUPPORT_PROCESS_H

#include <sys/types.h>

namespace support {

// Whether the process sleeps (state S: blocked in a call). A program seen
// asleep again and again, with nothing left for it to read, waits for a key.
bool Sleeping(pid_t pid);

// How often the process has gone to sleep of itself (its main thread's
// voluntary context switches): a count of the program's own steps, its
// pauses and waits, whatever the machine's load; -1 when /proc does not
// say.
long Wakeups(pid_t pid);

// Whether the process is blocked in poll(2), as the terminal host waits
// for a key (it pauses in ppoll(2) instead). False where /proc does not
// say, or the machine has no poll call of its own.
bool InPoll(pid_t pid);

}  // namespace support

#endif
