"""Plays kestravo once in each terminal emulator asked for and reports what it did there.

Run by tools/try-terminals.sh, which checks that what it needs is installed and
makes the output folder:

    python3 tools/try_terminals.py BINARY OUTDIR [TERMINAL...]

Each terminal gets a window on a virtual X display (Xvfb, no window manager), read
back pixel by pixel; one line a terminal is printed, and OUTDIR/NAME/ keeps its
pictures, the program's input and output, and report.txt with every figure measured.

Terminals: xterm st urxvt mlterm xfce4-terminal qterminal konsole kitty alacritty
pterm zutty eterm cool-retro-term screen tmux (the last two run inside xterm, with
TERM=xterm-256color). kitty, alacritty and zutty need OpenGL, which they get from
Mesa's software renderer (LIBGL_ALWAYS_SOFTWARE=1). Eterm runs in the C locale,
since it shows no UTF-8. cool-retro-term bends and blurs its picture, so its pixels
are not read: it gets the same keys on a clock, and its pictures are kept.
(terminology is left out: under Xvfb it draws nothing at all.) Without TERMINAL,
every one that is installed is tried.

In each terminal a small shell script first draws palette slot 2 (as background and
as █ in colour 32), default-coloured text and the cursor, then runs kestravo
under script(1) (so that what it sent is recorded), then draws the same again. From
the window this measures:
  - the cell grid, from where that first drawing appeared (and the window is made
    larger or smaller until the terminal has 80 x 25);
  - the banner's colour at the centre of twelve █ cells, sampled as often as
    the display allows through one pass of the cycle, and whether the frame and
    the text below it stayed pixel for pixel the same;
  - a key after 2 s, the sign-off, one more key, the exit status;
  - slot 2, the default colours and the cursor after the program, against the
    same before it, and whether typed text still reaches the shell.
From io.log: palette path (OSC 4 sets a step) or redraw path, how long the start-up
queries took, what the terminal answered them.

tmux runs on a server socket of its own (-L), screen with a SCREENDIR of its own;
nothing else of either is touched.
"""
import hashlib
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time
import traceback
import zlib

import numpy as np
from Xlib import X
from Xlib import display as xdisplay

FONT = "DejaVu Sans Mono"

# The shell script run in each terminal. Its steps are paced by files in its
# folder, so that each picture is taken when the window holds what it should.
INSIDE = r"""
dir=$1 binary=$2
cd "$dir" || exit 1
echo $$ > inside.pid
waitfor() { while [ ! -e "$1" ]; do sleep 0.05; done; }
marks() {
  # Default text first, before any colour of ours; then slot 2 as a
  # background (10 cells: the grid) and as a foreground; the cursor at 6;1.
  printf '\033[H\033[2J\033[3;6HMMMM\033[1;1H\033[42m          \033[0m\033[3;1H\033[32m\342\226\210\342\226\210\342\226\210\342\226\210\033[0m\033[6;1H'
}
# Until the harness is content with the terminal's size (it may resize the
# window and ask again): a blank screen, then the marks.
while :; do
  printf '\033[H\033[2J\033[6;1H'
  : > blank
  waitfor mark
  marks
  stty size > size.new && mv size.new size
  : > marked
  waitfor next
  rm -f next mark marked blank
  [ -e go ] && break
done
script -q -e -E never -B io.log -T timing.log -m advanced -c "$binary"
echo $? > status
waitfor again
marks
: > marked-again
IFS= read -r line
printf '%s' "$line" > typed
exec sleep 600  # keeps the pid the tool ends
"""

# name, Debian package, how to start it (list, with {inside} for the
# script's argv), extra environment, set-up.
XTERM = ["xterm", "-geometry", "80x25+0+0", "-fa", FONT, "-fs", "11", "-u8", "+sb", "-b", "0", "-e"]
# Around screen and tmux, with the TERM that tells them of 256 colours (with
# TERM=xterm, screen brings every colour down to eight).
XTERM_256 = XTERM[:-1] + ["-tn", "xterm-256color", "-e"]


def launch_for(name, folder):
    """Returns (argv prefix, env, cleanup) to run a command in terminal NAME."""
    home = os.path.join(folder, "home")
    os.makedirs(home, exist_ok=True)
    env = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
           "XDG_RUNTIME_DIR": os.path.join(home, "run"), "LIBGL_ALWAYS_SOFTWARE": "1"}
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
    cleanup = None
    if name == "xterm":
        argv = XTERM
    elif name == "st":
        argv = ["stterm", "-g", "80x25+0+0", "-f", FONT + ":pixelsize=15", "-e"]
    elif name == "urxvt":
        argv = ["urxvt", "-geometry", "80x25+0+0", "-fn", "xft:" + FONT + ":pixelsize=15", "+sb", "-e"]
    elif name == "mlterm":
        argv = ["mlterm", "-g", "80x25+0+0", "--sbmod=none", "--type=xft", "-w", "15", "--deffont", FONT, "-e"]
        os.makedirs(os.path.join(home, ".mlterm"), exist_ok=True)
        with open(os.path.join(home, ".mlterm", "aafont"), "w") as f:
            f.write("DEFAULT=%s 15\nISO10646_UCS4_1=%s 15\n" % (FONT, FONT))
    elif name == "xfce4-terminal":
        argv = ["xfce4-terminal", "--disable-server", "--geometry", "80x25+0+0", "--hide-menubar",
                "--hide-toolbar", "--hide-scrollbar", "--font", FONT + " 11", "-x"]
    elif name == "qterminal":
        conf = os.path.join(env["XDG_CONFIG_HOME"], "qterminal.org")
        os.makedirs(conf, exist_ok=True)
        with open(os.path.join(conf, "qterminal.ini"), "w") as f:
            f.write("[General]\nfontFamily=%s\nfontSize=11\nMenuVisible=false\nScrollbarPosition=0\n"
                    "HideTabBarWithOneTab=true\nAskOnExit=false\nSaveSizeOnExit=true\nSavePosOnExit=true\n"
                    "[MainWindow]\nsize=@Size(730 460)\npos=@Point(0 0)\n" % FONT)
        argv = ["qterminal", "-e"]
    elif name == "konsole":
        argv = ["konsole", "--separate", "--hide-menubar", "--hide-tabbar", "-p", "Font=%s,11" % FONT,
                "-p", "TerminalColumns=80", "-p", "TerminalRows=25", "-p", "ScrollBarPosition=2", "-e"]
    elif name == "kitty":
        argv = ["kitty", "--config", "NONE", "-o", "font_family=" + FONT, "-o", "font_size=11",
                "-o", "remember_window_size=no", "-o", "initial_window_width=80c",
                "-o", "initial_window_height=25c", "-o", "window_padding_width=0",
                "-o", "confirm_os_window_close=0"]
    elif name == "alacritty":
        argv = ["alacritty", "-o", "font.normal.family=" + FONT, "-o", "font.size=11",
                "-o", "window.dimensions.columns=80", "-o", "window.dimensions.lines=25", "-e"]
    elif name == "pterm":
        argv = ["pterm", "-geometry", "80x25+0+0", "-fn", "client:" + FONT + " 11", "-e"]
    elif name == "zutty":
        argv = ["zutty", "-geometry", "80x25", "-font", "DejaVuSansMono", "-fontsize", "15", "-e"]
    elif name == "eterm":
        # Eterm shows no UTF-8: it gets a locale whose glyphs are ASCII.
        env["LANG"] = env["LC_ALL"] = "C"
        argv = ["Eterm", "-g", "80x25+0+0", "-F", "9x15", "-P", "", "--scrollbar=0", "--buttonbar=0", "-e"]
    elif name == "cool-retro-term":
        # It takes no size in cells, and 1.2 ignores the window size it saves
        # (its window is made before its settings are read): it always opens at
        # 1024 x 768 pixels, 70 x 23 cells of its Terminus (24 px drawn, then
        # scaled by 1.125 to 13.5 x 30 px a cell) inside some 40 px of frame a
        # side. Qt's own -qwindowgeometry sizes the first window instead: 80 x 25
        # from 1158 x 806 to 1169 x 835 pixels. Its font and effects stay as
        # they come.
        argv = ["cool-retro-term", "-qwindowgeometry", "1164x820+0+0", "-e"]
    elif name == "screen":
        screendir = os.path.join(folder, "screens")
        os.makedirs(screendir, mode=0o700, exist_ok=True)
        rc = os.path.join(folder, "screenrc")
        with open(rc, "w") as f:
            f.write("startup_message off\n")
        env["SCREENDIR"] = screendir
        argv = XTERM_256 + ["screen", "-c", rc, "-S", "kestravo-try"]

        def cleanup():
            subprocess.run(["screen", "-S", "kestravo-try", "-X", "quit"], env=dict(os.environ, SCREENDIR=screendir),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elif name == "tmux":
        socket = "kestravo-try-%d" % os.getpid()
        conf = os.path.join(folder, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\n")
        argv = XTERM_256 + ["tmux", "-L", socket, "-f", conf, "new-session"]

        def cleanup():
            subprocess.run(["tmux", "-L", socket, "kill-server"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    else:
        raise KeyError(name)
    return argv, env, cleanup


TERMINALS = [  # name, Debian package, program
    ("xterm", "xterm", "xterm"), ("st", "stterm", "stterm"), ("urxvt", "rxvt-unicode", "urxvt"),
    ("mlterm", "mlterm", "mlterm"), ("xfce4-terminal", "xfce4-terminal", "xfce4-terminal"),
    ("qterminal", "qterminal", "qterminal"), ("konsole", "konsole", "konsole"), ("kitty", "kitty", "kitty"),
    ("alacritty", "alacritty", "alacritty"), ("pterm", "pterm", "pterm"), ("zutty", "zutty", "zutty"),
    ("eterm", "eterm", "Eterm"),
    ("cool-retro-term", "cool-retro-term", "cool-retro-term"), ("screen", "screen", "screen"),
    ("tmux", "tmux", "tmux"),
]


def version_of(package):
    r = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package], capture_output=True, text=True)
    return r.stdout.strip() or "?"


# --- the display -------------------------------------------------------

XVFB_HELPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support", "xvfb.sh")


def start_xvfb(out):
    """A display of our own, started as the tests start theirs; returns the
    server's process id and the display's name."""
    r = subprocess.run([XVFB_HELPER, os.path.join(out, "xvfb.log"), "1280x1024x24"],
                       stdout=subprocess.PIPE, text=True)
    if r.returncode != 0 or len(r.stdout.split()) != 2:
        sys.exit("try-terminals: Xvfb did not start")
    number, pid = r.stdout.split()
    return int(pid), ":" + number


class Screen:
    def __init__(self, name):
        self.d = xdisplay.Display(name)
        self.root = self.d.screen().root
        self.size = (self.d.screen().width_in_pixels, self.d.screen().height_in_pixels)

    def windows(self):
        found = []
        for w in self.root.query_tree().children:
            try:
                a = w.get_attributes()
                g = w.get_geometry()
            except Exception:
                continue
            if a.map_state == X.IsViewable and g.width > 200 and g.height > 100:
                found.append((g.width * g.height, w.id, g.x, g.y, g.width, g.height))
        return sorted(found, reverse=True)

    def grab(self, x, y, w, h):
        """RGB pixels of the screen's rectangle, as an h x w x 3 array."""
        out = np.zeros((h, w, 3), np.uint8)  # what lies off the screen stays black
        cx, cy = max(x, 0), max(y, 0)
        cw, ch = min(x + w, self.size[0]) - cx, min(y + h, self.size[1]) - cy
        if cw > 0 and ch > 0:
            img = self.root.get_image(cx, cy, cw, ch, X.ZPixmap, 0xFFFFFFFF)
            a = np.frombuffer(img.data, np.uint8).reshape(ch, cw, 4)
            out[cy - y:cy - y + ch, cx - x:cx - x + cw] = a[:, :, 2::-1]
        return out


def write_png(path, rgb):
    h, w, _ = rgb.shape
    raw = b"".join(b"\x00" + rgb[y].tobytes() for y in range(h))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def brightest(a):
    p = a.reshape(-1, 3).astype(int)
    return tuple(p[np.argmax(p.sum(axis=1))])


def xterm256(n):
    """The RGB of colour N of xterm's 256 (cube and grays; the first 16 as xterm's)."""
    if n < 16:
        base = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
                (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
                (255, 0, 255), (0, 255, 255), (255, 255, 255)]
        return base[n]
    if n < 232:
        n -= 16
        level = lambda v: 0 if v == 0 else 55 + 40 * v
        return (level(n // 36), level(n // 6 % 6), level(n % 6))
    return (8 + 10 * (n - 232),) * 3


def sent_colours(folder):
    """Every foreground colour the program sent: slot 2's, direct, one of 256."""
    try:
        data = open(os.path.join(folder, "io.log"), "rb").read()
    except OSError:
        return set()
    found = set()
    for m in re.finditer(rb"\x1b\]4;2;rgb:([0-9a-f]{2})/([0-9a-f]{2})/([0-9a-f]{2})\x1b", data):
        found.add((int(m.group(1), 16) << 16) | (int(m.group(2), 16) << 8) | int(m.group(3), 16))
    for m in re.finditer(rb"[\[;]38;2;(\d+);(\d+);(\d+)", data):
        found.add((int(m.group(1)) << 16) | (int(m.group(2)) << 8) | int(m.group(3)))
    for m in re.finditer(rb"[\[;]38;5;(\d+)", data):
        r, g, b = xterm256(int(m.group(1)))
        found.add((r << 16) | (g << 8) | b)
    # The banner's colours all have a component at 0; the frame's and the
    # text's (but the frame's red) do not.
    return {c for c in found if min(unpack(c)) == 0}


def hexc(c):
    return "#%02x%02x%02x" % tuple(int(v) for v in c)


def packed(a):
    a = a.astype(np.uint32)
    return (a[..., 0] << 16) | (a[..., 1] << 8) | a[..., 2]


def unpack(p):
    p = int(p)
    return ((p >> 16) & 255, (p >> 8) & 255, p & 255)


def dominant(a, exclude=None):
    """The commonest colour of the pixels, other than EXCLUDE (packed)."""
    p = packed(a).ravel()
    if exclude is not None:
        p = p[p != exclude]
    if p.size == 0:
        return None
    values, counts = np.unique(p, return_counts=True)
    return int(values[np.argmax(counts)])


# --- one terminal --------------------------------------------------------

class Grid:
    """Where the terminal's cells are on the screen."""

    def __init__(self, x0, y0, cw, ch):
        self.x0, self.y0, self.cw, self.ch = x0, y0, cw, ch

    def rect(self, row, col, rows=1, cols=1):  # 1-based
        return (self.x0 + (col - 1) * self.cw, self.y0 + (row - 1) * self.ch, cols * self.cw, rows * self.ch)

    def centre(self, row, col):
        return (self.x0 + (col - 1) * self.cw + self.cw // 2, self.y0 + (row - 1) * self.ch + self.ch // 2)


# The centres of twelve cells that hold █ in the banner (row, column).
BANNER_CELLS = [(1, c) for c in range(4, 8)] + [(3, c) for c in range(8, 12)] + [(5, c) for c in range(12, 16)]
HUES = {"red": (255, 0, 0), "yellow": (255, 255, 0), "green": (0, 255, 0), "cyan": (0, 255, 255),
        "blue": (0, 0, 255), "magenta": (255, 0, 255)}


def near(c, want, tolerance=40):
    return all(abs(int(a) - b) < tolerance for a, b in zip(c, want))


def wait_file(path, seconds, proc=None):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if os.path.exists(path):
            return True
        if proc is not None and proc.poll() is not None:
            return False
        time.sleep(0.05)
    return False


def xdo(env, *args):
    subprocess.run(["xdotool"] + list(args), env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def screen_state(scr, grid, origin):
    """Slot 2 (as background and as foreground), default colours, from the marks."""
    ox, oy, w, h = origin
    img = scr.grab(ox, oy, w, h)

    def at(x, y):
        return tuple(int(v) for v in img[y - oy, x - ox])

    bg_box = at(*grid.centre(1, 5))
    default_bg = at(*grid.centre(2, 5))
    x, y, cw, ch = grid.rect(3, 1, 1, 4)
    fg_block = dominant(img[y - oy:y - oy + ch, x - ox:x - ox + cw], packed(np.array(default_bg)))
    x, y, cw, ch = grid.rect(3, 6, 1, 4)
    default_fg = dominant(img[y - oy:y - oy + ch, x - ox:x - ox + cw], packed(np.array(default_bg)))
    return {"slot2 bg": bg_box, "slot2 fg": unpack(fg_block) if fg_block is not None else None,
            "default bg": default_bg, "default fg": unpack(default_fg) if default_fg is not None else None}, img


def cursor_samples(scr, grid, seconds=1.5):
    """Whether the cursor's cell (6;1) ever shows ink, and the pictures it took."""
    x, y, w, h = grid.rect(6, 1)
    bx, by, _, _ = grid.rect(6, 3)
    shapes, ink = set(), False
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        cell = scr.grab(x, y, w, h)
        blank = scr.grab(bx, by, w, h)
        if not np.array_equal(cell, blank):
            ink = True
            shapes.add(hashlib.sha1(cell.tobytes()).hexdigest()[:8])
        time.sleep(0.1)
    return ink, shapes


def analyse_log(folder):
    """What the program sent and what it was answered, from script's log."""
    try:
        data = open(os.path.join(folder, "io.log"), "rb").read()
        timing = open(os.path.join(folder, "timing.log")).read().split("\n")
    except OSError:
        return None
    pos = data.index(b"\n") + 1 if data.startswith(b"Script started") else 0
    t, chunks = 0.0, []
    for line in timing:
        parts = line.split(" ", 2)
        if len(parts) < 3 or parts[0] not in "IO":
            continue
        t += float(parts[1])
        size = int(parts[2])
        chunks.append((parts[0], t, data[pos:pos + size]))
        pos += size
    sent = b"".join(c for k, _, c in chunks if k == "O")
    first_out = next((t for k, t, _ in chunks if k == "O"), 0.0)
    drawn = next((t for k, t, c in chunks if k == "O" and b"\x1b[2J" in c), None)
    replies_until = drawn if drawn is not None else 1e9
    replies = b"".join(c for k, t, c in chunks if k == "I" and t <= replies_until)
    sets = len(re.findall(rb"\x1b\]4;2;rgb:", sent))
    direct = len(re.findall(rb"38;2;", sent))
    indexed = len(re.findall(rb"38;5;", sent))
    reset = sent.rfind(b"\x1b]104;2")
    tail = sent[reset:] if reset >= 0 else b""
    return {
        "bytes": len(sent), "sets": sets, "direct": direct, "indexed": indexed,
        "probe ms": (drawn - first_out) * 1000 if drawn is not None else None,
        "replies": replies, "reset": reset >= 0,
        "set back": re.search(rb"\x1b\]4;2;rgb:[0-9a-f/]+", tail).group(0)[4:].decode() if re.search(
            rb"\x1b\]4;2;rgb:[0-9a-f/]+", tail) else None,
        "console": b"\x1b]P" in sent,
    }


def run_one(scr, display, name, package, folder, binary):
    res = {"name": name, "version": version_of(package), "notes": []}
    shutil.rmtree(folder, ignore_errors=True)  # a terminal's saved settings too
    os.makedirs(folder)
    with open(os.path.join(folder, "KESTRAVO.COM"), "w") as f:
        f.write("MZ")
    inside = os.path.join(folder, "inside.sh")
    with open(inside, "w") as f:
        f.write(INSIDE)
    argv, extra_env, cleanup = launch_for(name, folder)
    env = dict(os.environ, DISPLAY=display, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.update(extra_env)
    env.pop("TMUX", None)
    env.pop("STY", None)
    xenv = dict(os.environ, DISPLAY=display)
    log = open(os.path.join(folder, "terminal.log"), "w")
    started = time.monotonic()
    proc = subprocess.Popen(argv + ["sh", inside, folder, binary], env=env, cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=log, stderr=log, start_new_session=True)
    try:
        return measure(scr, xenv, proc, folder, res, started)
    except Exception as e:  # one terminal's trouble must not end the survey
        res["fail"] = "%s: %s" % (type(e).__name__, e)
        res["traceback"] = traceback.format_exc()
        return res
    finally:
        try:
            os.kill(int(open(os.path.join(folder, "inside.pid")).read()), signal.SIGKILL)
        except (OSError, ValueError):
            pass
        if cleanup:
            cleanup()
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(proc.pid, sig)
            except OSError:
                pass
            try:
                proc.wait(timeout=3)
                break
            except subprocess.TimeoutExpired:
                pass
        log.close()


def second_key(scr, xenv, folder, res, origin):
    """The key that ends the program at the sign-off; whether it ended."""
    xdo(xenv, "key", "space")
    if not wait_file(os.path.join(folder, "status"), 10):
        res["fail"] = "the program did not end after the second key"
        write_png(os.path.join(folder, "stuck.png"), scr.grab(*origin))
        return False
    res["status"] = open(os.path.join(folder, "status")).read().strip()
    return True


def type_a_line(xenv, folder):
    """What the shell read of "ok" typed after the program, or None."""
    xdo(xenv, "type", "--delay", "30", "ok")
    xdo(xenv, "key", "Return")
    typed = os.path.join(folder, "typed")
    return open(typed).read() if wait_file(typed, 5) else None


def blind(scr, xenv, folder, res, origin, marked, why):
    """The same run on a clock, for a window whose cells cannot be read
    (one that blurs or bends its picture): pictures and the log only."""
    F = lambda n: os.path.join(folder, n)
    res["blind"] = why
    write_png(F("before.png"), marked)
    open(F("next"), "w").close()
    time.sleep(1.0)
    write_png(F("advertisement.png"), scr.grab(*origin))
    time.sleep(1.0)
    xdo(xenv, "key", "space")
    time.sleep(6.0)  # the end of the pass, and the sign-off
    write_png(F("signoff.png"), scr.grab(*origin))
    if not second_key(scr, xenv, folder, res, origin):
        return res
    open(F("again"), "w").close()
    wait_file(F("marked-again"), 5)
    time.sleep(0.8)
    write_png(F("after.png"), scr.grab(*origin))
    res["typed"] = type_a_line(xenv, folder)
    return res


def find_cells(blank, marked):
    """(x, y, cell width, cell height) of the marks' first cell, or why not."""
    h, w, _ = marked.shape
    diff = np.any(marked != blank, axis=2)
    # The ten cells of slot 2 as a background are the longest run of one
    # new colour in a pixel row (a scroll bar's change is shorter).
    best = (0, 0, 0)  # length, x, y
    for y in np.nonzero(diff.any(axis=1))[0]:
        row, changed = packed(marked[y]), diff[y]
        x = 0
        while x < w:
            if not changed[x]:
                x += 1
                continue
            end = x
            while end + 1 < w and changed[end + 1] and row[end + 1] == row[x]:
                end += 1
            if end - x + 1 > best[0]:
                best = (end - x + 1, x, int(y))
            x = end + 1
    if best[0] == 0:
        return "nothing drawn"
    length, x0, y0 = best
    box = tuple(marked[y0, x0])
    while y0 > 0 and tuple(marked[y0 - 1, x0]) == box:
        y0 -= 1
    y1 = y0
    while y1 + 1 < h and tuple(marked[y1 + 1, x0]) == box:
        y1 += 1
    cw, ch = round(length / 10), y1 - y0 + 1
    if cw < 4 or ch < 6:
        return "cannot find the cells (%dx%d)" % (cw, ch)
    return x0, y0, cw, ch


def cell_size(cells, now, before):
    """A cell's width and height in pixels, to resize the window by.

    CELLS is what find_cells made of the marks; NOW and BEFORE are (window width,
    height, columns, rows) at this try and the one before it, if any. Where the
    cells cannot be seen (a window that bends and blurs its picture), the size is
    reckoned from what the last resize changed, or at first from the window's size
    a cell, which comes out a little large (it counts the borders in)."""
    if not isinstance(cells, str):
        return cells[2], cells[3]
    ww, wh, cols, rows = now
    cw, ch = ww / cols, wh / rows
    if before is not None:
        pw, ph, pcols, prows = before
        if (ww - pw) * (cols - pcols) > 0:
            cw = (ww - pw) / (cols - pcols)
        if (wh - ph) * (rows - prows) > 0:
            ch = (wh - ph) / (rows - prows)
    return cw, ch


def measure(scr, xenv, proc, folder, res, started):
    F = lambda n: os.path.join(folder, n)
    if not wait_file(F("blank"), 60, proc):
        res["fail"] = "did not start" if proc.poll() is not None else "no shell in 60 s"
        return res
    windows = []
    for _ in range(100):
        windows = scr.windows()
        if windows:
            break
        time.sleep(0.1)
    if not windows:
        res["fail"] = "no window"
        return res
    res["start s"] = time.monotonic() - started
    time.sleep(1.0)  # let the window settle at its size
    # Marks, and a window made larger or smaller until the terminal has 80 x 25.
    last = None  # the window's size and the terminal's before the last resize
    for attempt in range(4):
        wait_file(F("blank"), 10)
        time.sleep(0.8)
        _, wid, wx, wy, ww, wh = scr.windows()[0]
        origin = (wx, wy, ww, wh)
        xdo(xenv, "mousemove", str(wx + ww // 2), str(wy + wh // 2))
        blank = scr.grab(*origin)
        open(F("mark"), "w").close()
        wait_file(F("marked"), 10)
        time.sleep(0.8)
        marked = scr.grab(*origin)
        cells = find_cells(blank, marked)
        try:
            rows, cols = (int(v) for v in open(F("size")).read().split())
        except (OSError, ValueError):
            rows, cols = 25, 80
        res["size"] = "%dx%d" % (cols, rows)
        res["window"] = "%dx%d" % (ww, wh)
        if (cols, rows) == (80, 25) or min(cols, rows) < 10 or attempt == 3:
            break
        cw, ch = cell_size(cells, (ww, wh, cols, rows), last)
        last = (ww, wh, cols, rows)
        # 2 pixels more keep a size that lands on a cell's edge off it.
        xdo(xenv, "windowsize", str(wid), str(ww + round((80 - cols) * cw) + 2),
            str(wh + round((25 - rows) * ch) + 2))
        for name in ("blank", "marked", "mark"):
            os.unlink(F(name))
        open(F("next"), "w").close()
    open(F("go"), "w").close()
    if isinstance(cells, str):
        return blind(scr, xenv, folder, res, origin, marked, cells)
    x0, y0, cw, ch = cells
    grid = Grid(wx + x0, wy + y0, cw, ch)
    res["cell"] = "%dx%d" % (cw, ch)
    before, img = screen_state(scr, grid, origin)
    write_png(F("before.png"), img)
    res["before"] = before
    res["cursor before"] = cursor_samples(scr, grid)

    # The advertisement: the program starts once the cursor was watched.
    open(F("next"), "w").close()
    go = time.monotonic()
    bx, by, bw, bh = grid.rect(1, 1, 12, 80)
    ad_bg = None
    seen_at = None
    while time.monotonic() - go < 15:
        img = scr.grab(bx, by, bw, bh)
        # The frame's top and bottom edges (columns 8 to 73) drawn on the
        # advertisement's background, which a blank at 12;3 shows.
        bg = img[11 * ch + ch // 2, 2 * cw + cw // 2]
        top = img[5 * ch:6 * ch, 7 * cw:73 * cw]
        bottom = img[11 * ch:12 * ch, 7 * cw:73 * cw]
        if min(np.count_nonzero(np.any(edge != bg, axis=2)) for edge in (top, bottom)) > 20 * cw:
            ad_bg = packed(bg)
            seen_at = time.monotonic()
            break
        time.sleep(0.01)
    if seen_at is None:
        res["fail"] = "no advertisement in 15 s"
        write_png(F("advertisement.png"), scr.grab(*origin))
        return res
    res["to picture s"] = seen_at - go
    banner, frames, edges, changed = [], [], [], []
    key_sent, shot, shot_later = False, False, False
    gone_since, blinks = None, []
    bottom_ink = None
    ended = False
    while time.monotonic() - seen_at < 25:
        img = scr.grab(bx, by, bw, bh)
        now = time.monotonic()
        samples = [packed(img[(r - 1) * ch + ch // 2, (c - 1) * cw + cw // 2]) for r, c in BANNER_CELLS]
        values, counts = np.unique(np.array(samples), return_counts=True)
        below = img[5 * ch:12 * ch]
        # The frame's bottom edge in its own colour: gone once the sign-off
        # has cleared the screen.
        edge = packed(img[11 * ch:12 * ch, 7 * cw:73 * cw])
        if bottom_ink is None:
            bottom_colour = dominant(img[11 * ch:12 * ch, 7 * cw:73 * cw], ad_bg)
            bottom_ink = np.count_nonzero(edge == bottom_colour)
        if np.count_nonzero(edge == bottom_colour) < bottom_ink // 10:
            # Gone for 0.2 s: a terminal caught in the middle of drawing
            # the screen again shows it gone for a moment.
            if gone_since is None:
                gone_since = now
                if len(blinks) < 3:
                    blinks.append(img)
            if now - gone_since > 0.2:
                ended = True
                break
            continue
        if gone_since is not None:
            res["frame gone for a moment"] = res.get("frame gone for a moment", 0) + 1
            gone_since = None
        banner.append((now, int(values[np.argmax(counts)])))
        frame = hashlib.sha1(below.tobytes()).hexdigest()
        if not frames:
            first_below = below
        elif frame not in {f for _, f in frames} and len(changed) < 3:
            # What changed, for the report: the first picture and this one.
            changed.append((now, below))
        frames.append((now, frame))
        if len(banner) == 1:
            # The frame's edges, each by its brightest pixel (the lines are
            # thin, their other pixels blended with the background):
            # top, left, right, bottom.
            edges = [brightest(img[5 * ch:6 * ch, 7 * cw:73 * cw]), brightest(img[6 * ch:11 * ch, 6 * cw:7 * cw]),
                     brightest(img[6 * ch:11 * ch, 73 * cw:74 * cw]), brightest(img[11 * ch:12 * ch, 7 * cw:73 * cw])]
        if not shot and now - seen_at > 0.5:
            write_png(F("advertisement.png"), scr.grab(*origin))
            shot = True
        if shot and not shot_later and now - seen_at > 3.5:  # mid-pass: green to cyan
            write_png(F("cycle.png"), scr.grab(*origin))
            shot_later = True
        if not key_sent and now - seen_at > 2.0:
            xdo(xenv, "key", "space")
            key_sent = True
    if not ended:
        res["fail"] = "the cycle did not end in 25 s"
        write_png(F("stuck.png"), scr.grab(*origin))
        return res
    for i, img in enumerate(blinks[:res.get("frame gone for a moment", 0)]):
        write_png(F("frame-gone-%d.png" % (i + 1)), img)
    if res.get("frame gone for a moment"):
        res["notes"].append("frame gone for a moment %d times" % res["frame gone for a moment"])
    colours = [c for _, c in banner]
    distinct = set(colours)
    changes = sum(1 for a, b in zip(colours, colours[1:]) if a != b)
    res["banner colours"] = len(distinct)
    res["samples"] = len(colours)
    res["changes"] = changes
    res["hues"] = [h for h, want in HUES.items() if any(near(unpack(c), want) for c in distinct)]
    # The sign-off clears the screen in pieces on some terminals: what
    # changed in the last 0.5 s before the frame was gone does not count.
    last = banner[-1][0] - 0.5 if banner else 0
    res["frame changes before the end s"] = ["%.3f" % (banner[-1][0] - t) for t, _ in changed]
    res["frame steady"] = len({f for t, f in frames if t < last}) == 1
    for i, (t, below) in enumerate(changed):
        if t < last:
            write_png(F("frame-changed-%d.png" % (i + 1)), np.concatenate([first_below, below]))
    res["frame colours"] = "/".join(hexc(c) for c in edges)
    sent = sent_colours(folder)
    if sent:
        res["step colours seen"] = (len(distinct & sent), len(sent))
    res["cycle s"] = banner[-1][0] - seen_at if banner else 0

    # The sign-off.
    time.sleep(0.6)
    signoff = scr.grab(*origin)
    write_png(F("signoff.png"), signoff)
    x, y, w, h = grid.rect(1, 1, 1, 80)
    row1 = signoff[y - wy:y - wy + h, x - wx:x - wx + w]
    res["sign-off shown"] = bool(np.count_nonzero(np.any(row1 != row1[0, 0], axis=2)) > 50)
    if not second_key(scr, xenv, folder, res, origin):
        return res
    time.sleep(0.5)
    write_png(F("ended.png"), scr.grab(*origin))
    open(F("again"), "w").close()
    wait_file(F("marked-again"), 5)
    time.sleep(0.8)
    after, img = screen_state(scr, grid, origin)
    write_png(F("after.png"), img)
    res["after"] = after
    res["cursor after"] = cursor_samples(scr, grid)
    res["typed"] = type_a_line(xenv, folder)
    return res


def summary(res, log):
    head = "%s %s" % (res["name"], res["version"])
    if res.get("size", "80x25") != "80x25":
        res["notes"].append("terminal %s" % res["size"])
    if "fail" in res and "before" not in res:
        return "%-32s FAILED: %s" % (head, res["fail"])
    parts = []
    if log:
        if log["console"]:
            path = "console"
        elif log["sets"] > 10:
            path = "palette"
        else:
            path = "redraw"
        if path == "palette":
            parts.append("path=palette (%d OSC 4 sets)" % log["sets"])
        else:
            parts.append("path=%s (%d direct, %d indexed colours sent)" % (path, log["direct"], log["indexed"]))
        if log["probe ms"] is not None:
            parts.append("probe=%.0fms" % log["probe ms"])
    if "fail" in res:
        parts.append("FAILED: " + res["fail"])
    if "blind" in res:
        parts.append("pixels not read (%s): see the pictures" % res["blind"])
        if "status" in res:
            parts.append("exit=%s" % res["status"])
            parts.append("typing=%s" % ("ok" if res["typed"] == "ok" else "BROKEN (%r)" % res["typed"]))
    if "banner colours" in res:
        follows = res["banner colours"] >= 20 and len(res["hues"]) == 6
        parts.append("banner=%s (%d colours, %d changes in %d samples, hues: %s)" % (
            "follows" if follows else "NO", res["banner colours"], res["changes"], res["samples"],
            ",".join(res["hues"]) or "none"))
        if "step colours seen" in res:
            parts[-1] = parts[-1][:-1] + ", %d of %d colours sent seen)" % res["step colours seen"]
        parts.append("frame+text=%s (edges %s)" % ("steady" if res["frame steady"] else "CHANGED",
                                                   res["frame colours"]))
    if "after" in res:
        b, a = res["before"], res["after"]
        parts.append("slot2=%s (%s, after %s)" % (
            "restored" if a["slot2 fg"] == b["slot2 fg"] and a["slot2 bg"] == b["slot2 bg"] else "NOT RESTORED",
            hexc(b["slot2 fg"]) if b["slot2 fg"] else "?", hexc(a["slot2 fg"]) if a["slot2 fg"] else "?"))
        parts.append("defaults=%s" % ("same" if (a["default fg"], a["default bg"]) == (b["default fg"], b["default bg"])
                                      else "CHANGED %s/%s -> %s/%s" % (b["default fg"], b["default bg"],
                                                                       a["default fg"], a["default bg"])))
        cb, ca = res["cursor before"], res["cursor after"]
        parts.append("cursor=%s" % ("shown" if ca[0] and (not cb[1] or ca[1] & cb[1] or ca[1] == cb[1])
                                    else "shown, other shape" if ca[0] else "HIDDEN" if cb[0] else "not seen"))
        parts.append("exit=%s" % res["status"])
        parts.append("typing=%s" % ("ok" if res["typed"] == "ok" else "BROKEN (%r)" % res["typed"]))
    parts += res["notes"]
    return "%-32s %s" % (head, "  ".join(parts))


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: try_terminals.py BINARY OUTDIR [TERMINAL...]")
    binary, out, wanted = sys.argv[1], sys.argv[2], sys.argv[3:]
    names = [t[0] for t in TERMINALS]
    for w in wanted:
        if w not in names:
            sys.exit("try-terminals: no terminal %r; known: %s" % (w, " ".join(names)))
    chosen = [t for t in TERMINALS if (not wanted or t[0] in wanted)]
    xvfb_pid, display = start_xvfb(out)
    try:
        scr = Screen(display)
        for name, package, program in chosen:
            if shutil.which(program) is None:
                if wanted:
                    print("%-32s not installed" % name, flush=True)
                continue
            folder = os.path.join(out, name)
            try:
                res = run_one(scr, display, name, package, folder, binary)
            except Exception as e:  # one terminal's trouble must not end the survey
                res = {"name": name, "version": version_of(package), "fail": "%s: %s" % (type(e).__name__, e),
                       "notes": [], "traceback": traceback.format_exc()}
            log = analyse_log(folder)
            line = summary(res, log)
            with open(os.path.join(folder, "report.txt"), "w") as f:
                f.write(line + "\n")
                for k, v in sorted(res.items()):
                    f.write("%s: %r\n" % (k, v))
                if log:
                    for k, v in sorted(log.items()):
                        f.write("log %s: %r\n" % (k, v))
            print(line, flush=True)
    finally:
        os.kill(xvfb_pid, signal.SIGTERM)
    print("pictures and logs: %s" % out)


if __name__ == "__main__":
    main()
