// What /proc tells of a process the tests watch, and what a test's process
// may ask of the kernel.
#ifndef KESTRAVO_TESTS_SUPPORT_PROCESS_H
#define KESTRAVO_TESTS_SUPPORT_PROCESS_H

#include <stdint.h>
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

// A seccomp filter on this process and what it starts, as a container's or
// a hardened kernel's would be: the system call nr fails with error, where
// its second argument's low 32 bits are request (any, for -1); every other
// call goes through. False where it could not be installed, or on a
// machine it does not know the calls of.
bool RefuseSystemCall(int nr, int error, int64_t request = -1);

}  // namespace support

#endif
