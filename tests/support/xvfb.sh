#!/usr/bin/env bash
# Starts an X server of its own (Xvfb) for a test or a tool, and prints its
# display number and process id ("42 12345") once the display answers a
# client. Xvfb's own messages go to LOG. The caller ends the server
# (kill PID); the server is not the caller's child.
#
#   xvfb.sh LOG [WIDTHxHEIGHTxDEPTH]    (default 800x600x24)
#
# Xvfb picks a free display number itself (-displayfd). Servers that pick
# their numbers side by side can end up answering on one number (then a
# client reaches another test's server, or none), so every caller starts
# its server through here: one at a time, under a lock they share, and a
# display counts only once it answers. That first client, going, must not
# make the server reset (-noreset): while it resets it takes no clients,
# and on a busy machine that lasted long enough for the next client (SDL in
# DOSBox) to find no display. The waits are only guards against a server
# that never comes, long enough for a busy machine.
set -euo pipefail

log=${1:?usage: xvfb.sh LOG [WIDTHxHEIGHTxDEPTH]}
geometry=${2:-800x600x24}

for tool in Xvfb xdotool flock; do
  command -v "$tool" >/dev/null || { echo "xvfb.sh: $tool is missing (Debian: xvfb, xdotool, util-linux)" >&2; exit 1; }
done

number_file=$(mktemp "${TMPDIR:-/tmp}/kestravo-xvfb-number.XXXXXX")
pid=""
give_up() {
  echo "xvfb.sh: $*" >&2
  [ -s "$log" ] && tail -n 5 "$log" >&2
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -f "$number_file"
  exit 1
}

lock="${TMPDIR:-/tmp}/kestravo-xvfb.lock"
: >>"$lock" 2>/dev/null || true
exec 9<"$lock"
flock 9

# Nothing of ours stays open in the server: not the lock, not whatever
# pipe our output goes to (the caller reads that until it ends).
Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$number_file" </dev/null >"$log" 2>&1 9<&- &
pid=$!
for _ in $(seq 300); do
  [ -s "$number_file" ] && break
  kill -0 "$pid" 2>/dev/null || give_up "Xvfb ended at its start"
  sleep 0.1
done
number=$(head -n 1 "$number_file")
rm -f "$number_file"
[ -n "$number" ] || give_up "Xvfb gave no display number within 30 s"
for _ in $(seq 300); do
  DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1 && { echo "$number $pid"; exit 0; }
  kill -0 "$pid" 2>/dev/null || give_up "Xvfb ended before display :$number answered"
  sleep 0.1
done
give_up "display :$number did not answer within 30 s"
