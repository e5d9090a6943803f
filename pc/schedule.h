// The pace of pauses, for the hosts that wait on a clock of their own (the
// terminal, the browser): each pause ends a fixed time after the end of the
// one before, not after it began, so the time spent drawing between pauses
// does not add up over a run. A host that fell more than one pause behind
// (it was stopped, or the machine was busy) starts the schedule again from
// now rather than racing through the steps it missed.
#ifndef KESTRAVO_PC_SCHEDULE_H
#define KESTRAVO_PC_SCHEDULE_H

#include <stdint.h>

namespace pc {

struct PauseSchedule {
  bool started;
  int64_t deadline_ns;  // when the last pause asked for ends
};

// The end of a pause of step_ns that begins at now_ns.
inline int64_t NextDeadline(PauseSchedule& schedule, int64_t now_ns, int64_t step_ns) {
  if (!schedule.started || now_ns - schedule.deadline_ns > step_ns) schedule.deadline_ns = now_ns;
  schedule.deadline_ns += step_ns;
  schedule.started = true;
  return schedule.deadline_ns;
}

// Forget the pace: the next pause is timed from its own start.
inline void RestartSchedule(PauseSchedule& schedule) { schedule.started = false; }

}  // namespace pc

#endif
