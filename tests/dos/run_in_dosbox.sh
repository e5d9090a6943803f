#!/usr/bin/env bash
# Runs KESTRAVO.COM in DOSBox, on a display of its own (Xvfb), through
# RUNKEST.COM, and checks what it showed and did.
#
#   run_in_dosbox.sh full|break|mode2|rows50|mono KESTRAVO.COM RUNKEST.COM dos_screens WORKDIR
#
# full:  screenshots of the advertisement (the screen cell for cell as the
#        simulated PC shows it, text colour 2 off its green and changing
#        between them); RUNKEST.COM types a key during the second pass; the
#        sign-off screen (and colour 2 green again), a key typed here; then
#        the end: status 0, exactly one set-attributes call for KESTRAVO.COM
#        with CX=0001h, the cursor hidden from the start to the sign-off,
#        video memory as the simulated PC leaves it.
# break: RUNKEST.COM raises a Ctrl-Break during the cycle: status 255,
#        no set-attributes call, "^C" after the first character of the
#        sign-off line.
# mode2: as full, with timer channel 0 in mode 2 (RUNKEST /MODE2), which
#        the program must notice to keep its pace.
# rows50: as full, started on a 50-row screen full of text (RUNKEST
#        /LINES50): the advertisement with rows 13 to 50 blank during the
#        cycle, and the sign-off back on 25 rows.
# mono:  as full, started in mode 7 (RUNKEST /MONO): the advertisement in
#        gray levels, text colour 2 not changing during the cycle, and the
#        sign-off in colour.
# All: the vectors the program takes over are back as they were; video
# memory during the cycle is the advertisement, cell for cell; the time of
# the cycle's stop, from the advertisement drawn to the mode set after the
# stop (the clear between included), in the emulated machine's own time
# (channel 0 and the BIOS tick), is printed with its ratio to the time it
# should take, and must be within 2 % of it (a pause paced for the wrong
# timer mode would be twice or half as long); so is the drawing's time.
#
# The key that ends the cycle, and the break, come from RUNKEST.COM at a
# tick of the emulated machine, never from here: DOSBox runs slower than
# real time on a busy host, so a key typed in real time lands at no known
# moment of the cycle. The key comes during the second pass, so that the
# screenshots, which are taken in real time, have a whole pass and more to
# catch the cycle in (emulated time never runs ahead of real time); the
# cycle then stops at the end of the second pass, 6.72 + 5.76 s after the
# drawing. The break comes during the first pass: the stop is 6.72 s.
#
# DOSBox's own exit status says nothing (always 0); the program's comes
# back through the batch file's IF ERRORLEVEL. Screenshots are DOSBox's
# Ctrl+F5: 640 x 400 PNG files in its capture folder. WORKDIR is emptied
# first and keeps everything afterwards: the DOS drive, screenshots, logs.
set -euo pipefail

mode=$1 kestravo_com=$2 runkest_com=$3 dos_screens=$4 work=$5
advert=advert timer_mode=3
# The ticks (18.2 a second, counted from RUNKEST.COM's start; the drawing
# is done within the first few) of the break or the key. 40: some 2.2 s in,
# during the first pass (it ends 6.72 s after the drawing). 170: some 9.3 s
# in, during the second (6.72 s to 12.48 s).
break_at=40 key_at=170
key=" /KEY $key_at"
case "$mode" in
  full) runkest_args=$key ;;
  break) runkest_args=" $break_at" ;;
  mode2) runkest_args="$key /MODE2" timer_mode=2 ;;
  rows50) runkest_args="$key /LINES50" advert=advert50 ;;
  mono) runkest_args="$key /MONO" advert=advertmono ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac

support=$(cd "$(dirname "$0")/../support" && pwd)
for tool in dosbox Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: these tests need the Debian packages dosbox, xvfb and xdotool" >&2
    exit 1
  fi
done

rm -rf "$work"
mkdir -p "$work/c" "$work/capture" "$work/home"
cp "$kestravo_com" "$work/c/KESTRAVO.COM"
cp "$runkest_com" "$work/c/RUNKEST.COM"

# DOS wants CR LF. A redirection is made even on an IF that is false, so
# each status has a label of its own.
sed 's/$/\r/' >"$work/c/TEST.BAT" <<EOF
@ECHO OFF
RUNKEST.COM$runkest_args
IF ERRORLEVEL 255 GOTO S255
IF ERRORLEVEL 1 GOTO OTHER
ECHO status 0 >STATUS.TXT
GOTO END
:S255
ECHO status 255 >STATUS.TXT
GOTO END
:OTHER
ECHO status other >STATUS.TXT
:END
EXIT
EOF

cat >"$work/dosbox.conf" <<EOF
[sdl]
fullscreen=false
output=surface
[dosbox]
captures=$work/capture
[render]
frameskip=0
aspect=false
scaler=none
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$work/c"
c:
TEST.BAT
EOF

fail() {
  echo "FAIL: $*" >&2
  echo "(everything is kept in $work)" >&2
  exit 1
}

xvfb_pid="" dosbox_pid=""
cleanup() {
  [ -n "$dosbox_pid" ] && kill "$dosbox_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

# A display of our own.
start_display() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  local found number
  found=$("$support/xvfb.sh" "$work/xvfb.log") || fail "no display of our own"
  read -r number xvfb_pid <<<"$found"
  export DISPLAY=":$number"
}
start_display

# DOSBox and its window. Now and then SDL finds no display at its start
# (with many Xvfb servers starting side by side, the number we were given
# may not answer), and DOSBox ends: it is tried again on a new display. On
# a busy machine its window has now and then not shown within 20 s; it gets
# 60 s, and is then tried again. Up to three starts; the log of each failed
# one is kept. The break run needs no window, and on a busy machine may be
# over before the window is found.
started=$SECONDS
window="" ended=false
for attempt in 1 2 3; do
  HOME="$work/home" SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1 &
  dosbox_pid=$!
  for _ in $(seq 600); do
    window=$(xdotool search --name DOSBox 2>>"$work/xdotool.log" | head -n1 || true)
    [ -n "$window" ] && break
    kill -0 "$dosbox_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$window" ] && break
  if kill -0 "$dosbox_pid" 2>/dev/null; then
    echo "DOSBox start $attempt: no window in 60 s" >&2
    kill "$dosbox_pid" 2>/dev/null || true
  elif ! grep -q "Can't init SDL" "$work/dosbox.log"; then
    [ "$mode" = break ] || fail "DOSBox ended at once: $(tail -n3 "$work/dosbox.log")"
    wait "$dosbox_pid" || true
    dosbox_pid="" ended=true
    break
  else
    echo "DOSBox start $attempt: $(grep "Can't init SDL" "$work/dosbox.log") ($DISPLAY)" >&2
    start_display
  fi
  wait "$dosbox_pid" 2>/dev/null || true
  dosbox_pid=""
  cp "$work/dosbox.log" "$work/dosbox-start-$attempt.log"
  rm -rf "$work/capture" && mkdir -p "$work/capture"
  sleep 0.5
done
[ -n "$window" ] || $ended || fail "DOSBox could not start: $(tail -n3 "$work/dosbox.log")"
# No window manager: the keyboard goes where the pointer is.
[ -z "$window" ] || xdotool mousemove --window "$window" 100 100

# Takes a screenshot and prints its file name; fails when none comes within
# 5 s (DOSBox may not take keys yet).
screenshot() {
  local before count
  before=$(find "$work/capture" -name '*.png' | wc -l)
  xdotool key ctrl+F5
  for _ in $(seq 100); do
    count=$(find "$work/capture" -name '*.png' | wc -l)
    if [ "$count" -gt "$before" ]; then
      ls -t "$work/capture"/*.png | head -n1
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# Compares a screenshot with a screen, as dos_screens does, and prints its
# findings ("entry2 R G B"); a file still being written (status 2) is read
# again.
check_shot() {
  local shot=$1 screen=$2 status
  for _ in 1 2 3 4 5; do
    status=0
    "$dos_screens" shot "$shot" "$screen" 2>"$shot.diff" || status=$?
    [ "$status" -ne 2 ] && return "$status"
    sleep 0.1
  done
  return 2
}

# Takes screenshots until one shows the screen named (or 40 s pass); prints
# the file name and the colour text colour 2 showed ("entry2 R G B").
wait_for_screen() {
  local screen=$1 shot="" output
  local deadline=$((SECONDS + 40))
  while [ $SECONDS -lt $deadline ]; do
    shot=$(screenshot) || continue
    if output=$(check_shot "$shot" "$screen"); then
      echo "$shot $output"
      return 0
    fi
    sleep 0.2
  done
  [ -n "$shot" ] && cat "$shot.diff" >&2
  fail "the $screen screen did not show; the last screenshot against it is above"
}

wait_for_exit() {
  [ -n "$dosbox_pid" ] || return 0  # over already
  for _ in $(seq 400); do
    kill -0 "$dosbox_pid" 2>/dev/null || { wait "$dosbox_pid" || true; dosbox_pid=""; return 0; }
    sleep 0.1
  done
  fail "DOSBox did not end"
}

if [ "$mode" != break ]; then
  found=$(wait_for_screen $advert) || exit 1
  read -r shot1 _ red1 green1 blue1 <<<"$found"
  # More screenshots of the advertisement, at least 0.5 s apart, until
  # text colour 2 has changed (in mode 7: three, and it must not change).
  # They come in real time, slowly on a busy machine; the cycle runs for
  # 12 s of emulated time, which never pass faster than real ones.
  shots=1 red2="" green2="" blue2=""
  while :; do
    sleep 0.5
    shot2=$(screenshot) || fail "DOSBox took no screenshot"
    found=$(check_shot "$shot2" $advert) ||
      { cat "$shot2.diff" >&2; fail "screenshot $((shots + 1)) of the advertisement"; }
    read -r _ red2 green2 blue2 <<<"$found"
    shots=$((shots + 1))
    if [ "$mode" = mono ]; then
      [ "$red1 $green1 $blue1" = "$red2 $green2 $blue2" ] ||
        fail "text colour 2 changed between $(basename "$shot1") and $(basename "$shot2") in mode 7"
      [ "$shots" -lt 3 ] || break
    else
      [ "$red1 $green1 $blue1" = "$red2 $green2 $blue2" ] || break
    fi
  done
  echo "text colour 2 during the cycle: $red1 $green1 $blue1, then $red2 $green2 $blue2 ($shots screenshots)"
  found=$(wait_for_screen signoff) || exit 1
  read -r shot3 _ red3 green3 blue3 <<<"$found"
  echo "text colour 2 after the mode set: $red3 $green3 $blue3 ($(basename "$shot3"))"
  xdotool key Return
fi
wait_for_exit
echo "DOSBox ran for $((SECONDS - started)) s"

log="$work/c/RUNKEST.LOG"
[ -f "$log" ] || fail "RUNKEST.COM wrote no log"
cat "$log"
expect_line() {
  grep -qxE "$1"$'\r?' "$log" || fail "RUNKEST.LOG has no line \"$1\""
}
status=$(tr -d '\r' <"$work/c/STATUS.TXT" 2>/dev/null | sed 's/ *$//' || true)
expect_line "exec-error 0"
expect_line "exit-type 0"
expect_line "vectors-restored yes"
expect_line "rows 25"
expect_line "timer-mode $timer_mode"
[ -f "$work/c/CYCLE.BIN" ] || fail "RUNKEST.COM kept no copy of video memory during the cycle"
"$dos_screens" cycle "$work/c/CYCLE.BIN" $advert || fail "video memory during the cycle: see above"
logged() { tr -d '\r' <"$log" | awk -v name="$1" '$1 == name { print $2 }'; }
clocks=$(logged stop-clocks) draw_clocks=$(logged draw-clocks) drawn_tick=$(logged drawn-tick)
[ -n "$clocks" ] && [ -n "$draw_clocks" ] && [ -n "$drawn_tick" ] || fail "RUNKEST.LOG has no time of the stop"
if [ "$mode" = break ]; then
  key_tick=$(logged break-tick)
else
  key_tick=$(logged key-tick)
fi
# The passes the cycle must have run: the key (or break) came so long after
# the drawing, on the tick count, and the cycle stops at the first end of a
# pass after it, 6.72 s after the drawing and every 5.76 s from then on. A
# key within 0.3 s of an end could go either way: the ticks above are
# chosen far from one.
read -r passes near <<<"$(awk -v k="$key_tick" -v d="$drawn_tick" 'BEGIN {
  after = (k - d) * 65536 / 1193182; passes = 1
  while (6.72 + 5.76 * (passes - 1) < after) passes++
  end = 6.72 + 5.76 * (passes - 1); previous = end - 5.76
  print passes, (end - after < 0.3 || (passes > 1 && after - previous < 0.3)) ? "yes" : "no" }')"
[ "$near" = no ] || fail "the key came at tick $key_tick, too near the end of a pass (drawn at tick $drawn_tick)"
read -r seconds expected ratio draw_ms <<<"$(awk -v c="$clocks" -v d="$draw_clocks" -v p="$passes" \
  'BEGIN { s = c / 1193182; e = 6.72 + 5.76 * (p - 1); printf "%.4f %.2f %.4f %.1f", s, e, s / e, d / 1193.182 }')"
echo "the cycle's stop: $seconds s of emulated time, $ratio x $expected s (ramp 0 and $passes x 5.76 s;" \
     "timer mode $timer_mode; key at tick $key_tick, drawn at tick $drawn_tick); drawing the advertisement: $draw_ms ms"
awk -v r="$ratio" 'BEGIN { exit !(r >= 0.98 && r <= 1.02) }' ||
  fail "the cycle's stop took $ratio x $expected s"
if [ "$mode" != break ]; then
  [ "$status" = "status 0" ] || fail "ERRORLEVEL: \"$status\", want 0"
  expect_line "exit-code 0"
  expect_line "attribute-calls 1"
  expect_line "attribute-call KESTRAVO.COM 0001"
  expect_line "key-tick $key_at"
  expect_line "break-tick 0"
  # The cursor type words seen, tick by tick: the prompt's, hidden (2607h)
  # until the sign-off, perhaps the mode's default (0607h) for a moment,
  # then the sign-off's 0506h.
  expect_line "cursor-types [0-9A-F]{4} 2607( 0607)? 0506"
  "$dos_screens" dump "$work/c/SCREEN.BIN" "$log" signoff || fail "video memory at the end: see above"
else
  [ "$status" = "status 255" ] || fail "ERRORLEVEL: \"$status\", want 255"
  expect_line "exit-code 255"
  expect_line "attribute-calls 0"
  expect_line "break-tick $break_at"
  expect_line "key-tick 0"
  expect_line "break-cursor-type 2607"
  "$dos_screens" dump "$work/c/SCREEN.BIN" "$log" break || fail "video memory at the end: see above"
fi
echo "PASS: $mode run"
