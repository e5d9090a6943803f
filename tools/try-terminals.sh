#!/usr/bin/env bash
# Plays kestravo once in each terminal emulator installed on this machine,
# each in a real window on a virtual X display (Xvfb, no window manager),
# reads the window back pixel by pixel, and prints one line a terminal.
# A manual tool for surveying terminals, not a test that CI runs; the work
# is done by try_terminals.py beside it (-h shows what it measures).
#
#   usage: tools/try-terminals.sh [-b BINARY] [-o DIR] [TERMINAL...]
#
#   -b BINARY   the program to play (default: build/kestravo)
#   -o DIR      where to keep, for each terminal, its screenshots (before,
#               advertisement, mid-cycle, sign-off, after), what the program sent and
#               received (io.log with timing.log, from script(1)) and a
#               report (default: a new folder under /tmp, named at the end)
#   TERMINAL    xterm st urxvt mlterm xfce4-terminal qterminal konsole kitty
#               alacritty pterm zutty eterm cool-retro-term screen tmux;
#               default: every one that is installed
#
# Needs: Xvfb, xdotool, python3 with python3-xlib and python3-numpy,
# script (util-linux), fonts-dejavu-core, and the terminals themselves.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
binary=$here/build/kestravo
out=
while getopts b:o:h opt; do
  case $opt in
    b) binary=$(realpath "$OPTARG") ;;
    o) out=$OPTARG ;;
    *) sed -n '2,/^set -e/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
       /usr/bin/python3 -c 'import ast, sys; print("\n" + ast.get_docstring(ast.parse(open(sys.argv[1]).read())))' \
         "$here/tools/try_terminals.py"
       exit 2 ;;
  esac
done
shift $((OPTIND - 1))

missing=
for tool in Xvfb xdotool script; do command -v "$tool" >/dev/null || missing="$missing $tool"; done
/usr/bin/python3 -c 'import Xlib, numpy' 2>/dev/null || missing="$missing python3-xlib/python3-numpy"
[ -n "$(fc-list 'DejaVu Sans Mono' 2>/dev/null)" ] || missing="$missing fonts-dejavu-core"
if [ -n "$missing" ]; then
  echo "try-terminals: missing:$missing (Debian: apt-get install xvfb xdotool python3-xlib python3-numpy fonts-dejavu-core)" >&2
  exit 2
fi
[ -x "$binary" ] || { echo "try-terminals: no program at $binary (build it first)" >&2; exit 2; }
if [ -z "$out" ]; then out=$(mktemp -d /tmp/kestravo-terminals-XXXXXX); fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

exec /usr/bin/python3 "$here/tools/try_terminals.py" "$binary" "$out" "$@"
