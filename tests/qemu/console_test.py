#!/usr/bin/env python3
"""The program on a real Linux console: a Debian kernel booted in QEMU.

    console_test.py KIND PROGRAM SCREENS WORKDIR

KIND is the kind of console (see KINDS), PROGRAM the program linked
statically, SCREENS the console_screens tool (what the simulated PC shows),
WORKDIR a directory for the initramfs, the screenshots (PPM, and PNG beside
each to look at) and the serial log; it is emptied first.

An initramfs of busybox, the program and the C.UTF-8 locale boots; its init
runs the program on the first virtual console as a user there would, as the
session leader with tty1 its controlling terminal, and reports on the serial
port (a file here) what the console's settings were before and after, the
exit status and the mode KESTRAVO.COM was left with. After the program it
prints a strip of the sixteen colours. QEMU's screendump (through QMP over a
UNIX socket) shows the screen; send-key types.

Screenshots are judged cell by cell: in every cell, the pixels show the
cell's ground and, where it has a glyph, its ink, and nothing else; a full
block is ink all over. QEMU widens the DAC's 6 bits to 8 a little
differently from the program, and a 16-bit framebuffer keeps 5 or 6 bits a
component, so a colour matches within Tolerance a component.

Exit status 0 when everything is as it must be, 1 when not, 77 when the test
cannot run here (no QEMU, no kernel to boot, ...).
"""

import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77
Tolerance = 10

# What each kind of console takes: the kernel's command line, the modules to
# load, and the framebuffer it must end up on (name and bits a pixel; None
# for the VGA text console) with the size of its screen in pixels.
KINDS = {
    "vga-text": dict(append="nomodeset vga=normal", modules=[], fb=None, size=(720, 400), lang="C.UTF-8"),
    "vesafb-16": dict(append="vga=0x311", modules=[], fb=("VESA VGA", 16), size=(640, 480), lang="C.UTF-8"),
    "bochs-drm-32": dict(append="vga=normal", modules=["tiny/bochs"], fb=("bochs-drmdrmfb", 32),
                         size=(1280, 800), lang="C.UTF-8"),
    "vesafb-8": dict(append="vga=0x301", modules=[], fb=("VESA VGA", 8), size=(640, 480), lang="C.UTF-8"),
    "vga-text-c-locale": dict(append="nomodeset vga=normal", modules=[], fb=None, size=(720, 400), lang="C"),
}

KEY_STOP, KEY_END = "spc", "ret"


def skip(why):
    print("SKIPPED: " + why)
    sys.exit(SKIP)


failures = []


def fail(what):
    print("FAIL: " + what)
    failures.append(what)


# --- What can run here ----------------------------------------------------------

def is_static(path):
    """Whether an ELF file has no program interpreter (PT_INTERP)."""
    with open(path, "rb") as f:
        head = f.read(64)
        if head[:4] != b"\x7fELF" or head[4] != 2:
            return False
        phoff, = struct.unpack_from("<Q", head, 32)
        phentsize, phnum = struct.unpack_from("<HH", head, 54)
        f.seek(phoff)
        table = f.read(phentsize * phnum)
    return all(struct.unpack_from("<I", table, i * phentsize)[0] != 3 for i in range(phnum))


def find_kernel():
    """The newest /boot/vmlinuz-* whose modules are installed."""
    versions = []
    for name in os.listdir("/boot") if os.path.isdir("/boot") else []:
        if name.startswith("vmlinuz-"):
            version = name[len("vmlinuz-"):]
            if os.path.exists("/lib/modules/%s/modules.dep" % version):
                versions.append(version)
    if not versions:
        skip("no Debian kernel to boot: install linux-image-amd64 (./build.sh test does, as root)")
    key = lambda v: [int(p) if p.isdigit() else 0 for p in v.replace("-", ".").split(".")]
    version = max(versions, key=key)
    image = "/boot/vmlinuz-" + version
    if not os.access(image, os.R_OK):
        skip(image + " cannot be read by this user; run the test as root")
    return image, "/lib/modules/" + version


def check_tools():
    if not shutil.which("qemu-system-x86_64"):
        skip("qemu-system-x86_64 is missing: install qemu-system-x86 (./build.sh test does, as root)")
    if not shutil.which("cpio"):
        skip("cpio is missing: install cpio")
    busybox = "/bin/busybox"
    if not os.path.exists(busybox) or not is_static(busybox):
        skip("no statically linked busybox: install busybox-static")
    locale = "/usr/lib/locale/C.utf8"
    if not os.path.isdir(locale):
        skip(locale + " is missing (libc-bin)")
    return busybox, locale


# --- The initramfs ----------------------------------------------------------------

def module_order(modules_dir, wanted):
    """The modules to load, each after those it needs, as paths under kernel/."""
    deps = {}
    with open(os.path.join(modules_dir, "modules.dep")) as f:
        for line in f:
            module, _, needs = line.partition(":")
            deps[module] = needs.split()
    order = []

    def add(module):
        for need in reversed(deps[module]):
            if need not in order:
                add(need)
        if module not in order:
            order.append(module)

    for name in wanted:
        matches = [m for m in deps if m.startswith("kernel/drivers/gpu/drm/%s.ko" % name)]
        if not matches:
            skip("the kernel has no module %s" % name)
        add(matches[0])
    return order


INIT = r"""#!/bin/sh
# Reports go to the serial port, one line each, after "@@ ".
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
report() { echo "@@ $*" >/dev/ttyS0; }
for module in $(cat /modules); do
  insmod "/lib/modules/$module" || report "insmod-failed $module"
done
# A framebuffer driver takes the console over a moment after it is loaded.
i=0
while [ -n "$(cat /modules)" ] && [ ! -e /sys/class/graphics/fb0 ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
sleep 0.5
if [ -e /sys/class/graphics/fb0 ]; then
  report "fb $(cat /sys/class/graphics/fb0/bits_per_pixel) $(cat /sys/class/graphics/fb0/name)"
else
  report "fb none"
fi
cd /home
echo "a file to be marked" >KESTRAVO.COM
chmod 755 KESTRAVO.COM
report "stty-before $(stty -a </dev/tty1 | tr '\n' ' ')"
LANG=@LANG@ setsid -c /bin/kestravo </dev/tty1 >/dev/tty1 2>/dev/tty1
report "status $?"
report "stty-after $(stty -a </dev/tty1 | tr '\n' ' ')"
report "mode $(stat -c %a KESTRAVO.COM)"
# The sixteen colours in the console's own order, two full blocks each, on
# row 20 (as ink: the VGA text console has no bright grounds).
printf '\033[20;1H' >/dev/tty1
i=0
while [ $i -lt 16 ]; do printf '\033[38;5;%dm\342\226\210\342\226\210' $i >/dev/tty1; i=$((i + 1)); done
printf '\033[0m' >/dev/tty1
report "done"
exec sleep 1000
"""


def make_initramfs(work, kind, program, busybox, locale, modules_dir):
    root = os.path.join(work, "root")
    for d in ("bin", "dev", "proc", "sys", "home", "lib/modules", "usr/lib/locale"):
        os.makedirs(os.path.join(root, d))
    shutil.copy(busybox, os.path.join(root, "bin/busybox"))
    for applet in ("sh", "mount", "insmod", "sleep", "cat", "setsid", "stty", "tr", "stat", "chmod", "printf",
                   "echo"):
        os.symlink("busybox", os.path.join(root, "bin", applet))
    shutil.copy(program, os.path.join(root, "bin/kestravo"))
    # A static program's setlocale reads the locale's files itself.
    shutil.copytree(locale, os.path.join(root, "usr/lib/locale", os.path.basename(locale)))
    names = []
    for module in module_order(modules_dir, KINDS[kind]["modules"]):
        name = os.path.basename(module)
        shutil.copy(os.path.join(modules_dir, module), os.path.join(root, "lib/modules", name))
        names.append(name)
    with open(os.path.join(root, "modules"), "w") as f:
        f.write(" ".join(names) + "\n")
    init = os.path.join(root, "init")
    with open(init, "w") as f:
        f.write(INIT.replace("@LANG@", KINDS[kind]["lang"]))
    os.chmod(init, 0o755)
    files = subprocess.run(["find", "."], cwd=root, capture_output=True, check=True).stdout
    archive = subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root, input=files,
                             capture_output=True, check=True).stdout
    path = os.path.join(work, "initramfs.cpio")  # the kernel takes it uncompressed as well
    with open(path, "wb") as f:
        f.write(archive)
    return path


# --- QEMU and QMP -------------------------------------------------------------------

class Qmp:
    """QEMU's machine protocol: one JSON object a line each way."""

    def __init__(self, path, process):
        deadline = time.monotonic() + 30
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("QEMU did not open its QMP socket")
                time.sleep(0.05)
        self.file = self.sock.makefile("rw")
        json.loads(self.file.readline())  # the greeting
        self.command("qmp_capabilities")

    def command(self, name, **arguments):
        self.file.write(json.dumps({"execute": name, "arguments": arguments}) + "\n")
        self.file.flush()
        while True:
            line = self.file.readline()
            if not line:
                raise RuntimeError("QEMU closed its QMP socket")
            message = json.loads(line)
            if "return" in message:
                return message["return"]
            if "error" in message:
                raise RuntimeError("QMP %s: %s" % (name, message["error"]))

    def key(self, qcode):
        self.command("send-key", keys=[{"type": "qcode", "data": qcode}])


class Shot:
    """A screendump: width, height and the pixels, three bytes each."""

    def __init__(self, path, taken_at):
        with open(path, "rb") as f:
            data = f.read()
        magic, width, height, depth, pixels = data.split(maxsplit=4)
        if magic != b"P6" or depth != b"255":
            raise RuntimeError(path + ": not a PPM file of 8-bit components")
        self.path, self.taken_at = path, taken_at
        self.width, self.height = int(width), int(height)
        self.pixels = pixels[: self.width * self.height * 3]
        self.cell_width = 9 if self.width == 720 else 8  # the VGA's 9-dot text, the framebuffer font's 8
        self.cell_height = 16

    def cell(self, column, row):
        """The colours of a cell's pixels: colour -> count."""
        colours = {}
        for y in range(row * self.cell_height, (row + 1) * self.cell_height):
            at = (y * self.width + column * self.cell_width) * 3
            line = self.pixels[at: at + self.cell_width * 3]
            for x in range(0, len(line), 3):
                colour = line[x: x + 3]
                colours[colour] = colours.get(colour, 0) + 1
        return {tuple(c): n for c, n in colours.items()}

    def save_png(self):
        raw = b"".join(b"\0" + self.pixels[y * self.width * 3: (y + 1) * self.width * 3] for y in range(self.height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(self.path[:-4] + ".png", "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


class Machine:
    # no_timer_check: the kernel checks at boot that the timer's interrupt
    # comes through the IO-APIC within so many loops of the CPU; under TCG
    # on a busy machine it may come too late, and the kernel panics
    # ("IO-APIC + timer doesn't work!"), as it did here twice in four runs
    # of every test at once beside a busy loop on each core.
    def __init__(self, work, kernel, initramfs, append):
        self.work = work
        self.socket_dir = tempfile.mkdtemp(prefix="kestravo-qmp.")  # a UNIX socket's path is short
        socket_path = os.path.join(self.socket_dir, "qmp")
        self.serial = os.path.join(work, "serial.txt")
        self.log = open(os.path.join(work, "qemu.log"), "w")
        self.process = subprocess.Popen(
            ["qemu-system-x86_64", "-accel", "tcg", "-m", "256", "-nodefaults", "-no-reboot",
             "-vga", "std", "-display", "none", "-serial", "file:" + self.serial,
             "-qmp", "unix:%s,server=on,wait=off" % socket_path,
             "-kernel", kernel, "-initrd", initramfs,
             "-append", "console=ttyS0 quiet panic=-1 no_timer_check " + append],
            stdout=self.log, stderr=subprocess.STDOUT)
        self.started = time.monotonic()
        self.qmp = Qmp(socket_path, self.process)

    def shot(self, name=None):
        path = os.path.join(self.work, "%s.ppm" % (name or "poll"))
        self.qmp.command("screendump", filename=path)
        return Shot(path, time.monotonic())

    def reports(self):
        lines = {}
        if os.path.exists(self.serial):
            with open(self.serial, errors="replace") as f:
                for line in f:
                    if line.startswith("@@ "):
                        key, _, value = line[3:].rstrip("\r\n").partition(" ")
                        lines[key] = value
        return lines

    def stop(self):
        try:
            self.qmp.command("quit")
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.socket_dir, ignore_errors=True)


# --- What must be seen ----------------------------------------------------------------

def read_screens(tool):
    out = subprocess.run([tool], capture_output=True, text=True, check=True).stdout.splitlines()
    screens, colours, steps = {}, {}, []
    i = 0
    while i < len(out):
        words = out[i].split()
        if words[0] == "screen":
            _, state, column, row = out[i + 1].split()
            cells = [[(line[c * 3], int(line[c * 3 + 1], 16), int(line[c * 3 + 2], 16)) for c in range(80)]
                     for line in out[i + 2: i + 27]]
            screens[words[1]] = dict(cursor=None if state == "hidden" else (int(column), int(row)), cells=cells)
            i += 27
            continue
        if words[0] == "colour":
            colours[int(words[1])] = tuple(int(w) for w in words[2:])
        elif words[0] == "step":
            steps.append(tuple(int(w) for w in words[1:]))
        i += 1
    return screens, colours, steps


def near(a, b, tolerance=Tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def hexname(colour):
    return "%02x%02x%02x" % colour


class Judge:
    def __init__(self, screens, colours, steps, stand_ins):
        self.screens, self.colours, self.steps = screens, colours, steps
        self.stand_ins = stand_ins
        self.worst = 0  # the largest difference of a matched colour seen

    def cell_matches(self, found, kind, ink, ground, cursor_ink=None):
        """Whether a cell's pixels show ground, and ink where it has a glyph."""
        has_ink = has_ground = False
        for colour in found:
            if near(colour, ground):
                has_ground = True
                self.worst = max(self.worst, distance(colour, ground))
            elif kind != " " and near(colour, ink):
                has_ink = True
                self.worst = max(self.worst, distance(colour, ink))
            elif cursor_ink is not None and near(colour, cursor_ink):
                pass
            else:
                return False
        if kind == " ":
            return has_ground
        if kind == "#" and not self.stand_ins:
            return has_ink and not has_ground
        if kind == "#":
            return has_ink and has_ground  # a stand-in for the block, not the block
        return has_ink

    def screen(self, shot, name, colour2=None, cursor_may_show=False):
        """Compares a shot with a screen; returns whether it matched and
        whether the cursor was seen. Prints the rows that differ."""
        want = self.screens[name]
        colours = dict(self.colours)
        if colour2 is not None:
            colours[2] = colour2
        cursor_seen = False
        report = []
        for row in range(shot.height // shot.cell_height):
            wanted, got, marks = "", "", ""
            for column in range(shot.width // shot.cell_width):
                if row < 25 and column < 80:
                    kind, ink, ground = want["cells"][row][column]
                else:
                    kind, ink, ground = " ", 7, 0  # beyond the PC's screen: blank
                under_cursor = cursor_may_show and want["cursor"] == (column, row)
                found = shot.cell(column, row)
                ok = self.cell_matches(found, kind, colours[ink], colours[ground],
                                       colours[7] if under_cursor else None)
                if under_cursor and ok and any(near(c, colours[7]) for c in found) and kind == " ":
                    cursor_seen = True
                wanted += kind + "%X%X" % (ink, ground) if kind != " " else " .%X" % ground
                got += " " + ("*" if len(found) > 2 else str(len(found))) + " "
                marks += "   " if ok else "^^^"
            if marks.strip():
                report.append("row %d\n  want %s\n  seen %s (number of colours)\n       %s" % (row + 1, wanted, got, marks))
        if report:
            print("%s is not the %s screen (a cell: glyph ' ', 'x' or '#', ink, ground):" % (shot.path, name))
            print("\n".join(report[:8]))
        return not report, cursor_seen

    def banner_colour(self, shot):
        """The ink of the banner's full blocks: the colour most of them show,
        and whether every one of them shows it."""
        counts = {}
        cells = []
        for row in range(5):
            for column in range(80):
                kind, ink, _ = self.screens["advert"]["cells"][row][column]
                if kind == "#" and ink == 2:
                    found = shot.cell(column, row)
                    # A stand-in for the block shows the ground too.
                    inks = {c: n for c, n in found.items() if not near(c, self.colours[0])} or found
                    colour = max(inks, key=inks.get)
                    cells.append(colour)
                    counts[colour] = counts.get(colour, 0) + 1
        colour = max(counts, key=counts.get)
        return colour, all(near(c, colour) for c in cells)

    def nearest_step(self, colour):
        best = min(range(len(self.steps)), key=lambda i: distance(self.steps[i], colour))
        return best, distance(self.steps[best], colour)


# --- The run --------------------------------------------------------------------------

def wait_for(machine, test, what, seconds):
    deadline = time.monotonic() + seconds
    shot = machine.shot()
    while time.monotonic() < deadline:
        shot = machine.shot()
        if test(shot):
            return shot
        if machine.process.poll() is not None:
            break
        time.sleep(0.02)
    shot.save_png()
    raise RuntimeError("%s did not show within %d s; the last screenshot: %s" % (what, seconds, shot.path))


def ink_at(shot, column, row, colour):
    return any(near(c, colour) for c in shot.cell(column, row))


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in KINDS:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        print("KIND: " + ", ".join(KINDS), file=sys.stderr)
        return 2
    kind, program, screens_tool, work = sys.argv[1:]
    settings = KINDS[kind]
    busybox, locale = check_tools()
    kernel, modules_dir = find_kernel()
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    screens, colours, steps = read_screens(screens_tool)
    judge = Judge(screens, colours, steps, stand_ins=settings["lang"] == "C")
    initramfs = make_initramfs(work, kind, program, busybox, locale, modules_dir)
    print("%s: %s, console kind %s" % (kind, os.path.basename(kernel), settings["append"]))

    machine = Machine(work, kernel, initramfs, settings["append"])
    shots = {}
    try:
        light_red, red = colours[12], colours[4]
        # The frame's top left corner, light red: the advertisement is up.
        # The limits of the waits are only guards against a hang: the
        # program's clock is the guest's, which falls behind on a busy host,
        # so nothing here counts on how long a stage takes.
        first = wait_for(machine, lambda s: s.width >= 640 and ink_at(s, 6, 5, light_red), "the advertisement", 120)
        boot_s = first.taken_at - machine.started
        # Four pictures of the cycle, some 0.8 to 1.2 s apart, however long
        # each takes; the key comes only after them, and the cycle stops at
        # the end of the pass it lands in.
        taken = first.taken_at
        for name, after_s in (("advert-1", 1.5), ("advert-2", 0.8), ("advert-3", 1.2), ("advert-4", 0.9)):
            time.sleep(max(0.0, taken + after_s - time.monotonic()))
            shots[name] = machine.shot(name)
            taken = shots[name].taken_at
        machine.qmp.key(KEY_STOP)
        key_s = time.monotonic() - first.taken_at
        # The sign-off: something on row 1, the frame gone.
        stop = wait_for(machine, lambda s: not ink_at(s, 6, 5, light_red) and
                        any(len(s.cell(c, 0)) > 1 for c in range(8, 12)), "the sign-off", 60)
        stop_s = stop.taken_at - first.taken_at
        # The hold: the cursor blinks, so several pictures, ten at least,
        # 80 ms apart, and more until one shows the cursor (a picture may
        # take longer than a blink, and then they can all fall on its dark
        # half); each must be the sign-off.
        signoffs = 0
        cursor_seen = False
        not_signoff = None
        while signoffs < 10 or (not cursor_seen and signoffs < 100):
            name = "signoff-%d" % signoffs
            shots[name] = machine.shot(name)
            signoffs += 1
            ok, seen = judge.screen(shots[name], "signoff", cursor_may_show=True)
            if not ok:
                not_signoff = name
                break
            cursor_seen = cursor_seen or seen
            time.sleep(0.08)
        machine.qmp.key(KEY_END)
        deadline = time.monotonic() + 60
        while "done" not in machine.reports() and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(0.3)
        shots["after"] = machine.shot("after")
    finally:
        machine.stop()
    reports = machine.reports()

    print("first frame %.2f s after QEMU started; the key sent %.2f s and the cycle's stop seen %.2f s after it" %
          (boot_s, key_s, stop_s))
    for shot in shots.values():
        shot.save_png()

    # The console is the kind it is meant to be.
    want_fb = "none" if settings["fb"] is None else "%d %s" % (settings["fb"][1], settings["fb"][0])
    if reports.get("fb") != want_fb:
        fail("the console is on framebuffer \"%s\", not \"%s\"" % (reports.get("fb"), want_fb))
    if (first.width, first.height) != settings["size"]:
        fail("the screen is %d x %d pixels, not %d x %d" % ((first.width, first.height) + settings["size"]))

    # The advertisement, the banner in the colour of a step of the cycle,
    # the cursor hidden in every picture.
    banner = []
    for name in ("advert-1", "advert-2", "advert-3", "advert-4"):
        colour, whole = judge.banner_colour(shots[name])
        step, off = judge.nearest_step(colour)
        banner.append(colour)
        print("%s: banner %s, step %d of the cycle (%s) within %d" % (name, hexname(colour), step,
              hexname(steps[step]), off))
        if not whole:
            fail(name + ": the banner's blocks are not all in one colour")
        if off > Tolerance:
            fail("%s: the banner's colour %s is no colour of the cycle" % (name, hexname(colour)))
        if not judge.screen(shots[name], "advert", colour2=colour)[0]:
            fail(name + ": the advertisement is not as the simulated PC shows it")
    for a, b in ((0, 1), (1, 2), (2, 3)):
        if near(banner[a], banner[b]):
            fail("the banner did not change between advert-%d and advert-%d (%s)" % (a + 1, b + 1, hexname(banner[a])))

    # The sign-off, in its colours, and the cursor shown under it.
    if not_signoff:
        fail("%s: the sign-off is not as the simulated PC shows it" % not_signoff)
    elif not cursor_seen:
        fail("the cursor did not show at the sign-off in %d pictures" % signoffs)

    # After the program: the console's own sixteen colours in the strip.
    after = shots["after"]
    for index in range(16):
        pc_colour = (index & 0x0A) | ((index & 1) << 2) | ((index >> 2) & 1)
        found = after.cell(index * 2, 19)
        colour = max(found, key=found.get)
        if not near(colour, colours[pc_colour]) or len(found) != 1:
            fail("after the program, colour %d shows %s, not %s" % (pc_colour, hexname(colour),
                                                                   hexname(colours[pc_colour])))

    status = reports.get("status")
    if status != "0":
        fail("exit status %s, not 0" % status)
    if not reports.get("stty-before") or reports.get("stty-before") != reports.get("stty-after"):
        fail("the console's settings were not given back:\n  before %s\n  after  %s" %
             (reports.get("stty-before"), reports.get("stty-after")))
    if reports.get("mode") != "555":
        fail("KESTRAVO.COM was left in mode %s, not 555" % reports.get("mode"))
    for key, value in reports.items():
        if key.startswith("insmod-failed"):
            fail("a module did not load: " + value)

    print("largest difference of a colour matched: %d a component" % judge.worst)
    if failures:
        print("%d failures; the pictures are in %s" % (len(failures), work))
        return 1
    print("PASS: %s" % kind)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RuntimeError as error:
        fail(str(error))
        sys.exit(1)
