#!/usr/bin/env python3
"""The advertisement in headless Chromium, end to end, on virtual time.

The page is served over HTTP and driven over the DevTools protocol
(tests/support/cdp.py). Its time is Chromium's virtual time: timers and
clocks move only as far as the test lets them, so what the page did by a
given moment of its own time is exact, however busy the machine is. Its
canvas is read back and compared, pixel for pixel, with the picture
recorder's screens of the same run, drawn by the shared rasteriser
(kestravo-expected-frames): the same step index is the same moment. One
screen, the sign-off, is drawn here from the font file itself as well.

    page_test.py PAGE_DIR EXPECTED_FRAMES_TOOL FONT OUT_DIR SCENARIO

Every scenario but worker and words runs the program on the page's own
thread (?main), where virtual time reaches it.

pace:   the plain URL (but for ?main) plays: 200 steps by 3 s of its time, each on the
        canvas in its own step; a key ends the cycle at the end of its pass,
        a second key ends the run, a line says so, and a key plays it again
        from the start; no error in the console.
key:    held at a step of the fade and of ramp 3; a key; the sign-off,
        checked against the font file, its cursor blinking; the end.
break:  Ctrl-C during the cycle: the pass runs to its end, then "^C" under
        the sign-off's first character, status 255.
tap:    a phone: the picture fits in both orientations and after turning;
        a tap ends the cycle, another the run, another plays it again.
scale:  the picture fills the window but for the focus ring's room: where
        that is a whole-number scale, centred, nothing but the picture's own
        pixels, at 2x and at a device pixel ratio of 1.5; in between (a
        phone turned and upright, 1280 x 800 and that zoomed to 200 %)
        every device pixel wholly inside one of the picture's shows its
        colour; smoothing below 1x.
manners: a page of its own leaves the browser its keys: Ctrl/Alt/Meta
        keys and Tab never reach the program, F-keys and Esc count but go
        to the browser too, and none of them plays it again once it has ended.
embed:  in an iframe: the keyboard only when clicked, Tab and Shift-Tab
        move on, Ctrl/Alt/Meta keys go to the browser except Ctrl-C; once
        the program has ended Enter or Space plays it again, and every other
        key is the host page's.
worker: the program in a worker, as a visitor gets it: its frames at
        chosen steps, its keys, its end; the plain URL plays.
words:  the advertisement's words for a screen reader; without JavaScript
        the words and a line saying why.
file:   opened from a file, the page plays (it holds all of the program).
hidden: a tab in the background (its window minimised) paints nothing and
        keeps its pace; shown again it is at the step the pace says,
        painted at once, and goes on with no steps to catch up.
audit:  what the web's tools measure, on real time: on a phone over a slow
        link the page's words are its first and largest contentful paint,
        before the first frame; no layout shift; axe-core finds nothing
        while it plays and once it has ended.

Screenshots of what the page showed are left in OUT_DIR. Exits 77 (skipped)
when Chromium is not installed.
"""

import gzip
import json
import os
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import cdp  # noqa: E402
import screens  # noqa: E402

WIDTH, HEIGHT = 720, 400
CELL_WIDTH, CELL_HEIGHT = 9, 16
SKIPPED = 77
STEP_MS = 15
FADE_STEP, RAMP3_STEP, BREAK_AT_STEP, TAP_STEP = 30, 224, 100, 120
PACE_STEPS = (100, 200, 300)  # in the first pass, which runs from step 64 to 447
BLINK_MS = 8 * 1000 / 70.086  # the cursor turns on or off every 8 frames of the VGA's 70.086 Hz
# The words of the screens every tier expects (tests/support/screens.txt):
# the advertisement's panel, then the sign-off, whose first is the board.
SCREENS = screens.read()
ADVERT_WORDS, SIGN_OFF_WORDS = screens.words(SCREENS["advert"]), screens.words(SCREENS["signoff"])
BOARD = SIGN_OFF_WORDS[0]

# The VGA's 16 colours as mode 3 loads them into the DAC.
VGA_COLOURS = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
               (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
               (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
               (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]
RING = (0xAA, 0xAA, 0xAA)  # the focus ring


# --- Pictures ---------------------------------------------------------------

def write_png(path, rgb, width=WIDTH, height=HEIGHT):
    rows = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def read_png(data):
    """A screenshot's (width, height, RGB bytes): 8-bit RGB or RGBA, not interlaced."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and not interlace, "a PNG of a kind not read here"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(idat)
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        previous = line
        if channels == 3:
            out += line
        else:
            for x in range(width):
                out += line[x * 4:x * 4 + 3]
    return width, height, bytes(out)


def scaled(rgb, factor):
    """The picture with each pixel a factor x factor square."""
    out = bytearray()
    for y in range(HEIGHT):
        line = bytearray()
        for x in range(WIDTH):
            line += rgb[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3] * factor
        out += bytes(line) * factor
    return bytes(out)


def cells_that_differ(a, b):
    """The cells (column, row) with a pixel that differs, in reading order."""
    cells = set()
    for i in range(0, min(len(a), len(b)), 3):
        if a[i:i + 3] != b[i:i + 3]:
            pixel = i // 3
            cells.add(((pixel // WIDTH) // CELL_HEIGHT, (pixel % WIDTH) // CELL_WIDTH))
    return [(column, row) for row, column in sorted(cells)]


def read_font(path):
    """The 256 glyphs of an 8 x 16 PSF1 or PSF2 file, gzipped or not: 16 bytes each."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    if data[:2] == b"\x36\x04":
        assert data[3] == 16, "not a font of 16 lines"
        return [data[4 + 16 * g:4 + 16 * (g + 1)] for g in range(256)]
    assert data[:4] == b"\x72\xb5\x4a\x86", "not a PSF font"
    header, _, _, length, size, height, width = struct.unpack("<IIIIIII", data[4:32])
    assert (size, height, width) == (16, 16, 8), "not a font of 8 x 16"
    return [data[header + 16 * g:header + 16 * (g + 1)] for g in range(256)]


def drawn_from_font(glyphs, cells, skip=()):
    """The screen as a VGA draws text from its font: each cell 9 x 16, the
    glyph's 8 columns in the foreground colour, the ninth blank except for
    the line-drawing codes C0h to DFh, which repeat their eighth. Cells in
    skip come out black."""
    out = bytearray(WIDTH * HEIGHT * 3)
    for row in range(25):
        for column in range(80):
            if (column, row) in skip:
                continue
            ch, attr = cells[(row * 80 + column) * 2], cells[(row * 80 + column) * 2 + 1]
            fg, bg = VGA_COLOURS[attr & 0x0F], VGA_COLOURS[(attr >> 4) & 0x07]
            for line in range(16):
                bits = glyphs[ch][line]
                for x in range(9):
                    on = bits & (0x80 >> x) if x < 8 else (0xC0 <= ch <= 0xDF and bits & 1)
                    at = ((row * 16 + line) * WIDTH + column * 9 + x) * 3
                    out[at:at + 3] = bytes(fg if on else bg)
    return bytes(out)


# --- Checks ------------------------------------------------------------------

class Check:
    def __init__(self, expected_dir, out_dir, scenario):
        self.expected_dir, self.out_dir, self.scenario = expected_dir, out_dir, scenario
        self.failures = 0
        with open(os.path.join(expected_dir, "facts.json")) as facts:
            self.facts = json.load(facts)

    def expected(self, name):
        with open(os.path.join(self.expected_dir, name + ".rgb"), "rb") as frame:
            return frame.read()

    def fail(self, message):
        print("FAIL: " + message)
        self.failures += 1

    def ok(self, message):
        print("ok: " + message)

    def equal(self, what, actual, expected):
        if actual == expected:
            self.ok("%s: %r" % (what, actual))
        else:
            self.fail("%s: %r, expected %r" % (what, actual, expected))

    def true(self, what, value):
        if value:
            self.ok(what)
        else:
            self.fail(what)

    def picture(self, what, actual, name, expected=None):
        """The pixels are the picture named (or the one given)."""
        expected = expected or self.expected(name)
        if actual == expected:
            self.ok("%s: the canvas is %s" % (what, name))
            return True
        stem = os.path.join(self.out_dir, "%s-%s" % (self.scenario, name))
        write_png(stem + "-expected.png", expected)
        write_png(stem + "-actual.png", actual)
        cells = cells_that_differ(expected, actual)
        self.fail("%s: the canvas is not %s; %d cells differ, the first %s; pictures in %s-*.png" %
                  (what, name, len(cells), cells[:8], stem))
        return False

    def shows(self, page, what, names):
        """The canvas is one of the pictures named now; returns its name."""
        width, height, actual = page.canvas_rgb()
        if (width, height) != (WIDTH, HEIGHT):
            self.fail("%s: the canvas is %d x %d" % (what, width, height))
            return None
        for name in names:
            if actual == self.expected(name):
                self.ok("%s: the canvas is %s" % (what, name))
                return name
        self.picture(what, actual, names[0])
        return None

    def shows_soon(self, page, what, names, timeout=60):
        """On real time: the canvas comes to show one of the pictures (the
        timeout only guards against a hang: a busy machine may take long)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            _, _, actual = page.canvas_rgb()
            if any(actual == self.expected(name) for name in names):
                break
            time.sleep(0.05)
        return self.shows(page, what, names)

    def blinks(self, page, what, name):
        """The canvas shows the picture with the cursor and without it, in
        turn, one blink apart."""
        # Each look in the middle of a phase of the blink, well away from
        # its turns.
        for look in range(2):
            now = page.evaluate("performance.now()")
            page.run_for((int(now / BLINK_MS) + 1.5) * BLINK_MS - now)
            if look == 0:
                first = self.shows(page, what, [name, name + "-cursor"])
        second = self.shows(page, what + ", a blink later", [name, name + "-cursor"])
        if first and second:
            self.true("%s: the cursor blinks" % what, first != second)

    def no_errors(self, page, what):
        page.drain()
        errors = page.errors()
        self.equal("%s: errors in the console" % what, errors, [])

    def screenshot(self, page, name):
        path = os.path.join(self.out_dir, "%s-%s.png" % (self.scenario, name))
        page.screenshot(path)
        print("screenshot: " + path)


def started(page):
    page.run_until("window.kestravo && kestravo.step >= 0", what="the first step")


def held_at(page, step):
    page.run_until("window.kestravo && kestravo.held && kestravo.step === %d" % step, what="the hold at step %d" % step)


def exited(page):
    return page.run_until("kestravo.exitStatus !== undefined && [kestravo.exitStatus]", what="the end")[0]


def canvas_rect(page, frame="document"):
    return page.evaluate("(() => { const r = %s.getElementById('kestravo').getBoundingClientRect();"
                         " return [r.left, r.top, r.width, r.height]; })()" % frame)


# --- Scenarios -----------------------------------------------------------------

def pace_scenario(check, browser, server):
    """The plain URL, as a visitor opens it."""
    page = browser.new_page(server.url("kestravo.html?main"), virtual_time=True)
    started(page)
    first_ms = page.evaluate("kestravo.firstStepMs")
    for step in PACE_STEPS:
        # Half a step into it: the step under way is exactly known.
        page.run_for(first_ms + step * STEP_MS + STEP_MS / 2 - page.evaluate("performance.now()"))
        check.equal("the step under way %g ms after the first" % (step * STEP_MS + STEP_MS / 2),
                    page.evaluate("kestravo.step"), step)
        check.shows(page, "step %d, painted in its own step" % step, ["step-%d" % step])
    check.screenshot(page, "cycle")
    page.key("KeyA", "a", "a")
    facts = check.facts["signoff"]
    page.run_until("kestravo.step === %d && !kestravo.held" % (facts["pauses"] - 1), what="the last pause")
    page.run_for(STEP_MS)
    check.shows(page, "the sign-off after one key", ["signoff", "signoff-cursor"])
    check.equal("still running", page.evaluate("kestravo.exitStatus === undefined"), True)
    check.equal("no line under the picture yet", page.evaluate("document.getElementById('kestravo-status').hidden"),
                True)
    page.run_for(200)  # past the hold's start, so that the second key counts
    page.key("KeyX", "x", "x")
    check.equal("exit status after a second key", exited(page), facts["status"])
    page.run_for(STEP_MS)
    check.shows(page, "after the end, the sign-off stays", ["signoff", "signoff-cursor"])
    line = page.evaluate("(() => { const s = document.getElementById('kestravo-status');"
                         " return !s.hidden && s.textContent; })()")
    check.true("a line says the advertisement has ended: %r" % line, line and "ended" in line)
    below = page.evaluate("document.getElementById('kestravo-status').getBoundingClientRect().top")
    left, top, width, height = canvas_rect(page)
    check.true("the line is under the picture (%g, the picture ends at %g)" % (below, top + height),
               below >= top + height)
    check.screenshot(page, "ended")
    page.key("Enter", "Enter", "\r")
    page.run_until("kestravo.plays === 2 && kestravo.step >= 0", what="the second play")
    check.equal("a key plays it again, from the start", page.evaluate("[kestravo.step, kestravo.exitStatus]"),
                [0, None])
    check.equal("the line is gone", page.evaluate("document.getElementById('kestravo-status').hidden"), True)
    check.shows(page, "played again, its first step", ["step-0"])
    first_ms = page.evaluate("kestravo.firstStepMs")
    page.run_for(first_ms + PACE_STEPS[0] * STEP_MS + STEP_MS / 2 - page.evaluate("performance.now()"))
    check.equal("played again, the step under way %g ms after its first" % (PACE_STEPS[0] * STEP_MS + STEP_MS / 2),
                page.evaluate("kestravo.step"), PACE_STEPS[0])
    check.no_errors(page, "the whole run")


def key_scenario(check, browser, server, font):
    page = browser.new_page(server.url("kestravo.html?main&hold=%d" % FADE_STEP), virtual_time=True)
    held_at(page, FADE_STEP)
    check.equal("the canvas has the focus", page.evaluate("document.activeElement.id"), "kestravo")
    check.shows(page, "ramp 0, step %d" % FADE_STEP, ["step-%d" % FADE_STEP])
    check.screenshot(page, "fade")
    page.evaluate("kestravo.holdAt(%d); kestravo.release()" % RAMP3_STEP)
    held_at(page, RAMP3_STEP)
    check.shows(page, "ramp 3, step %d" % RAMP3_STEP, ["step-%d" % RAMP3_STEP])
    # A key during the pass: the cycle runs to the end of it.
    page.key("KeyA", "a", "a")
    page.evaluate("kestravo.release()")
    facts = check.facts["signoff"]
    page.run_until("kestravo.step === %d" % (facts["pauses"] - 1), what="the last pause")
    page.run_for(STEP_MS)
    check.shows(page, "the sign-off after one key", ["signoff", "signoff-cursor"])
    check.equal("pauses when the sign-off shows", page.evaluate("kestravo.step") + 1, facts["pauses"])
    check.blinks(page, "the sign-off", "signoff")
    from_font(check, page, font)
    check.screenshot(page, "signoff")
    page.run_for(200)
    page.key("KeyX", "x", "x")
    check.equal("exit status after a second key", exited(page), facts["status"])
    check.blinks(page, "after the end, the screen as the program left it", "signoff")
    check.equal("pauses at the end", page.evaluate("kestravo.step") + 1, facts["pauses"])
    page.click(5, 5)  # on the black margin
    check.equal("a click on the margin leaves the keyboard with the advertisement",
                page.evaluate("document.activeElement.id"), "kestravo")
    page.run_until("kestravo.plays === 2 && kestravo.step >= 0", what="a click to play it again")
    check.ok("a click on the margin plays it again")


def from_font(check, page, font):
    """The sign-off as the font file itself draws it, the cursor's cell
    aside (it blinks)."""
    with open(os.path.join(check.expected_dir, "signoff.cells"), "rb") as file:
        cells = file.read()
    cursor = (cells[4000], cells[4001])
    glyphs = read_font(font)
    expected = drawn_from_font(glyphs, cells, skip={cursor})
    _, _, actual = page.canvas_rgb()
    actual = bytearray(actual)
    column, row = cursor
    for line in range(16):
        at = ((row * 16 + line) * WIDTH + column * 9) * 3
        actual[at:at + 27] = bytes(27)
    text = bytes(cells[i] for i in range(0, 160, 2)).decode("cp437")
    check.true("the sign-off's first row is the board's line: %r" % text.strip(), BOARD in text)
    check.picture("the sign-off drawn from the font file %s" % os.path.basename(font), bytes(actual), "signoff-font",
                  expected)


def break_scenario(check, browser, server):
    page = browser.new_page(server.url("kestravo.html?main&hold=%d" % BREAK_AT_STEP), virtual_time=True)
    held_at(page, BREAK_AT_STEP)
    page.key("KeyC", "c", modifiers=("ctrl",))
    page.evaluate("kestravo.release()")
    facts = check.facts["break"]
    check.equal("exit status after Ctrl-C", exited(page), facts["status"])
    check.equal("pauses: the pass ran to its end", page.evaluate("kestravo.step") + 1, facts["pauses"])
    check.blinks(page, "after Ctrl-C", "break")
    check.screenshot(page, "break")


PHONE = {"width": 375, "height": 667, "deviceScaleFactor": 3, "mobile": True,
         "screenOrientation": {"type": "portraitPrimary", "angle": 0}}
PHONE_TURNED = dict(PHONE, width=667, height=375, screenOrientation={"type": "landscapePrimary", "angle": 90})
PHONE_TURNED_2X = dict(PHONE_TURNED, deviceScaleFactor=2)


def fits(check, page, what, metrics):
    """The picture lies within the visible viewport, as wide or as high as
    it at whole device pixels, and nothing scrolls."""
    left, top, width, height = canvas_rect(page)
    view = page.evaluate("[document.documentElement.clientWidth, document.documentElement.clientHeight,"
                         " document.documentElement.scrollWidth, document.documentElement.scrollHeight,"
                         " innerWidth, innerHeight]")
    check.equal("%s: the viewport" % what, view[:2], [metrics["width"], metrics["height"]])
    check.true("%s: nothing to scroll (%r)" % (what, view), view[2] <= view[0] and view[3] <= view[1])
    check.true("%s: the picture %r within the viewport" % (what, [left, top, width, height]),
               left >= 0 and top >= 0 and left + width <= view[0] + 0.01 and top + height <= view[1] + 0.01)
    ratio = metrics["deviceScaleFactor"]
    check.true("%s: the picture fills the width or the height within a scale step" % what,
               width * ratio > view[0] * ratio - WIDTH or height * ratio > view[1] * ratio - HEIGHT)


def tap_scenario(check, browser, server):
    """On real time: Chromium draws an emulated phone, and tells it that it
    turned, only while its time runs freely. The run holds at a step
    meanwhile, and what a tap did is judged by the passes run."""
    page = browser.new_page(server.url("kestravo.html?main&hold=%d" % TAP_STEP), metrics=PHONE,
                            before_load=[("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})])
    page.wait_for("window.kestravo && kestravo.held && kestravo.step === %d" % TAP_STEP, 120, "the hold")
    fits(check, page, "a phone upright", PHONE)
    check.screenshot(page, "upright")
    label = page.evaluate("document.getElementById('kestravo').getAttribute('aria-label')")
    check.true("the label says a tap will do: %r" % label, "tap" in label)
    for what, metrics in (("the phone turned", PHONE_TURNED), ("the phone turned back", PHONE)):
        page.send("Emulation.setDeviceMetricsOverride", metrics)
        page.wait_for("document.documentElement.clientWidth === %d && window.kestravo.fitted === %d" %
                      (metrics["width"], metrics["width"]), 120, "the page fitted to %s" % what)
        fits(check, page, what, metrics)
        if metrics is PHONE_TURNED:
            check.screenshot(page, "turned")
    left, top, width, height = canvas_rect(page)
    page.tap(left + width / 2, top + height / 2)
    page.evaluate("kestravo.release()")
    facts = check.facts["signoff"]
    page.wait_for("kestravo.step === %d" % (facts["pauses"] - 1), 120, "the last pause")
    check.shows_soon(page, "the sign-off after a tap", ["signoff", "signoff-cursor"])
    check.equal("a tap ends the cycle at the end of its pass", page.evaluate("kestravo.step") + 1, facts["pauses"])
    # The sign-off is painted once the program waits for its key, after it
    # has thrown away what was typed before: the next tap counts.
    page.tap(10, PHONE["height"] - 10)  # on the margin, below the picture
    check.equal("a tap ends the run", page.wait_for("kestravo.exitStatus !== undefined && [kestravo.exitStatus]",
                                                     120)[0], facts["status"])
    check.screenshot(page, "ended")
    page.tap(left + width / 2, top + height / 2)
    page.wait_for("kestravo.plays === 2 && kestravo.step >= 0", 120, "the second play")
    check.equal("a tap plays it again", page.evaluate("kestravo.exitStatus === undefined"), True)
    check.no_errors(page, "on a phone")


def sharp(check, what, shot_width, shot, rect, expected):
    """Each device pixel that lies wholly inside one of the picture's
    pixels shows that pixel's colour: the smoothing blends an edge over the
    one device pixel that straddles it, no more. Returns the share of the
    window's binding dimension that the picture fills."""
    left, top, width, height = rect
    def inside(count, cells):  # per device pixel, the picture's pixel it lies wholly in, or None
        out = []
        for device in range(count):
            first, last = device * cells // count, ((device + 1) * cells - 1) // count
            out.append(first if first == last else None)
        return out
    columns, rows = inside(width, WIDTH), inside(height, HEIGHT)
    wrong, first = 0, None
    for y in range(height):
        if rows[y] is None:
            continue
        for x in range(width):
            if columns[x] is None:
                continue
            at = ((top + y) * shot_width + left + x) * 3
            want = expected[(rows[y] * WIDTH + columns[x]) * 3:(rows[y] * WIDTH + columns[x]) * 3 + 3]
            if max(abs(a - b) for a, b in zip(shot[at:at + 3], want)) > 2:
                wrong += 1
                first = first or (x, y, tuple(shot[at:at + 3]), tuple(want))
    check.true("%s: every device pixel wholly inside a pixel of the picture is its colour (%d are not, the first %r)"
               % (what, wrong, first), wrong == 0)


def scale_scenario(check, browser, server):
    url = server.url("kestravo.html?main&hold=%d" % FADE_STEP)
    expected = check.expected("step-%d" % FADE_STEP)
    # Windows the picture fills at a whole number of device pixels: that
    # many, unsmoothed, centred on whole device pixels.
    for width, height, ratio, factor in ((1448, 1000, 1, 2), (488, 300, 1.5, 1), (728, 450, 1, 1)):
        what = "a window of %d x %d at %g device pixels a pixel" % (width, height, ratio)
        page = browser.new_page(url, metrics={"width": width, "height": height, "deviceScaleFactor": ratio,
                                              "mobile": False}, virtual_time=True)
        held_at(page, FADE_STEP)
        page.run_for(50)
        shot_width, shot_height, shot = read_png(page.screenshot())
        check.equal("%s: the screenshot's size" % what, [shot_width, shot_height],
                    [int(width * ratio), int(height * ratio)])
        # Centred, give or take the few device pixels that put it on whole
        # ones at a ratio that is not a whole number.
        left, top = [round(v * ratio) for v in canvas_rect(page)[:2]]
        centre = (shot_width - WIDTH * factor) // 2, (shot_height - HEIGHT * factor) // 2
        check.true("%s: the picture at (%d, %d), centred at %r" % (what, left, top, centre),
                   abs(left - centre[0]) <= 2 and abs(top - centre[1]) <= 2)
        picture = bytearray()
        for y in range(top, top + HEIGHT * factor):
            picture += shot[(y * shot_width + left) * 3:(y * shot_width + left + WIDTH * factor) * 3]
        check.picture("%s: the picture at %dx, centred at (%d, %d)" % (what, factor, left, top),
                      bytes(picture), "step-%d-at-%dx" % (FADE_STEP, factor), scaled(expected, factor))
        # Round it, only black and the focus ring.
        outside = set()
        for y in range(shot_height):
            for x in range(shot_width):
                if not (left <= x < left + WIDTH * factor and top <= y < top + HEIGHT * factor):
                    outside.add(shot[(y * shot_width + x) * 3:(y * shot_width + x) * 3 + 3])
        check.true("%s: round the picture only black and the focus ring (%d colours)" % (what, len(outside)),
                   outside <= {bytes(3), bytes(RING)})
        check.true("%s: the focus ring shows round the picture" % what, bytes(RING) in outside)
        if factor == 2:
            check.screenshot(page, "2x")
        browser.send("Target.closeTarget", {"targetId": page.target})
    # Windows in between: the picture fills them, all but the ring's room,
    # enlarged by whole numbers and smoothed down by the rest; zoom in, and
    # it stays as large (Chromium zooms by the device pixel ratio).
    for name, metrics in (("a phone turned", PHONE_TURNED_2X), ("a phone upright", PHONE),
                          ("a window of 1280 x 800", {"width": 1280, "height": 800, "deviceScaleFactor": 1,
                                                     "mobile": False}),
                          ("the same window at 200 %", {"width": 640, "height": 400, "deviceScaleFactor": 2,
                                                        "mobile": False})):
        ratio = metrics["deviceScaleFactor"]
        what = "%s (%d x %d at %g)" % (name, metrics["width"], metrics["height"], ratio)
        page = browser.new_page(url, metrics=metrics, virtual_time=True)
        held_at(page, FADE_STEP)
        page.run_for(50)
        shot_width, _, shot = read_png(page.screenshot())
        rect = [round(v * ratio) for v in canvas_rect(page)]
        share = min(rect[2] / (metrics["width"] * ratio), rect[3] / (metrics["height"] * ratio))
        binding = max(rect[2] / (metrics["width"] * ratio), rect[3] / (metrics["height"] * ratio))
        check.true("%s: the picture, %d x %d device pixels, fills %.1f %% of the window's binding dimension"
                   % (what, rect[2], rect[3], 100 * binding), binding >= 0.97 and share <= 1)
        sharp(check, what, shot_width, shot, rect, expected)
        check.screenshot(page, name.replace(" ", "-").replace("%", "pc"))
        browser.send("Target.closeTarget", {"targetId": page.target})
    # Below one times: smoothed, to fit.
    page = browser.new_page(url, metrics={"width": 700, "height": 300, "deviceScaleFactor": 1, "mobile": False},
                            virtual_time=True)
    held_at(page, FADE_STEP)
    page.run_for(50)
    left, top, width, height = canvas_rect(page)
    check.equal("a window of 700 x 300: the picture, centred", [left, top, width, height], [87, 4, 525, 292])
    check.equal("a window of 700 x 300: the canvas has a pixel for each device pixel it shows",
                page.evaluate("(c => [c.width, c.height])(document.getElementById('kestravo'))"),
                [525, 292])
    _, _, shot = read_png(page.screenshot())
    colours = {shot[i:i + 3] for i in range(0, len(shot), 3)}
    check.true("a window of 700 x 300: the glyphs' edges blended (%d colours)" % len(colours), len(colours) > 30)
    check.screenshot(page, "small")


# The browser's shortcuts, as a visitor presses them: the address bar,
# find, reload, zoom out, back, and a Meta combination.
SHORTCUTS = [("KeyL", "l", ("ctrl",)), ("KeyF", "f", ("ctrl",)), ("KeyR", "r", ("ctrl",)),
             ("Minus", "-", ("ctrl",)), ("KeyD", "d", ("alt",)), ("ArrowLeft", "ArrowLeft", ("alt",)),
             ("KeyA", "a", ("meta",))]


FOCUS = "document.getElementById('kestravo').focus()"


def manners_scenario(check, browser, server):
    """A page of its own leaves the browser its keys: the shortcuts and Tab
    never reach the program, the function keys and Esc count but are not
    kept from the browser, and once it has ended they do not play it
    again."""
    page = browser.new_page(server.url("kestravo.html?main"), virtual_time=True)
    started(page)
    page.evaluate("window.seen = [];"
                  " addEventListener('keydown', e => seen.push([e.code, e.defaultPrevented]))")
    for code, key, modifiers in SHORTCUTS:
        page.key(code, key, modifiers=modifiers)
    page.key("Tab", "Tab")
    check.equal("Ctrl, Alt and Meta keys and Tab go to the browser", page.evaluate("seen"),
                [[code, False] for code, _, _ in SHORTCUTS] + [["Tab", False]])
    check.true("Tab moves the focus on", page.evaluate("document.activeElement.id") != "kestravo")
    page.evaluate(FOCUS)  # not a click, which is a keystroke
    page.evaluate("seen = []")
    page.key("Tab", "Tab", modifiers=("shift",))
    check.equal("and Shift-Tab is the browser's", page.evaluate("seen"), [["Tab", False]])
    page.evaluate(FOCUS)
    # The first pass ends at step 447: had any of them counted, the cycle
    # would have stopped there.
    page.run_until("kestravo.step >= 460", step_ms=500, what="step 460")
    check.equal("none of them reached the program: it cycles on past the first pass",
                page.evaluate("kestravo.exitStatus === undefined"), True)
    page.evaluate("seen = []")
    page.key("F6", "F6")
    facts = check.facts["signoff"]
    # The second pass ends at step 831, and with it the cycle.
    page.run_until("kestravo.step === 831", step_ms=100, what="the end of the second pass")
    page.run_for(200)
    check.equal("F6 ended the cycle at the end of its pass", page.evaluate("kestravo.step"), 831)
    page.key("Escape", "Escape")
    check.equal("F6 and Esc are keys of the program, and the browser's too",
                page.evaluate("seen"), [["F6", False], ["Escape", False]])
    check.equal("the two keys end it", exited(page), facts["status"])
    label = page.evaluate("document.getElementById('kestravo').getAttribute('aria-label')")
    check.true("after the end the label says how to play it again: %r" % label,
               "play it again" in label and "go on" not in label)
    page.evaluate("seen = []")
    for code, key, modifiers in [("Tab", "Tab", ()), ("F6", "F6", ()), ("Escape", "Escape", ())] + SHORTCUTS[:2]:
        page.evaluate(FOCUS)
        page.key(code, key, modifiers=modifiers)
    page.run_for(50)
    check.equal("after the end Tab, F6, Esc and the shortcuts do not play it again",
                page.evaluate("[kestravo.plays, seen.every(s => !s[1])]"), [1, True])
    page.click(5, 5)
    page.run_until("kestravo.plays === 2", what="a click to play it again")
    page.key("KeyC", "c", modifiers=("ctrl",))
    exited(page)
    page.evaluate("seen = []")
    page.key("KeyA", "a", "a")
    page.run_until("kestravo.plays === 3 && kestravo.step >= 0", what="a key to play it again")
    check.equal("a key plays it again, kept from the browser", page.evaluate("seen"), [["KeyA", True]])
    check.no_errors(page, "a page of its own")


EMBEDDING = b"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>A page with the advertisement</title>
<link rel="icon" href="data:,"></head>
<body style="margin: 0; height: 2000px">
<button id="before">before</button>
<iframe id="advert" src="kestravo.html?main" width="736" height="440" style="border: 0; display: block"
        title="The Brindlecrest BBS"></iframe>
<button id="after">after</button>
</body></html>
"""


def embed_scenario(check, browser, server):
    page = browser.new_page(server.url("embedding.html"), virtual_time=True,
                            metrics={"width": 900, "height": 700, "deviceScaleFactor": 1, "mobile": False})
    inner = "document.getElementById('advert').contentWindow"
    page.run_until("document.getElementById('advert') && %s.kestravo && %s.kestravo.step >= 0" % (inner, inner),
                   what="the first step in the iframe")
    check.equal("embedded, it says so", page.evaluate(inner + ".kestravo.embedded"), True)
    check.equal("at load the host page keeps the keyboard", page.evaluate("document.activeElement.id"), "")
    # Every key the iframe sees is watched after the advertisement's own
    # handler: whether it was kept from the browser.
    page.evaluate("(() => { const w = %s; w.seen = [];"
                  " w.addEventListener('keydown', e => w.seen.push([e.code, e.defaultPrevented])); })()" % inner)
    page.run_until("%s.kestravo.step >= 100" % inner, what="step 100")

    def click_advert():
        # The keys the host page takes once the program has ended (PageDown)
        # scroll it: back to its top first.
        frame = page.evaluate("(() => { scrollTo(0, 0);"
                              " const r = document.getElementById('advert').getBoundingClientRect();"
                              " return [r.left, r.top]; })()")
        left, top, width, height = canvas_rect(page, inner + ".document")
        page.click(frame[0] + left + width / 2, frame[1] + top + height / 2)

    click_advert()
    check.equal("a click gives it the keyboard", page.evaluate(inner + ".document.activeElement.id"), "kestravo")
    page.run_for(20)
    check.screenshot(page, "focused")
    shortcuts = [("KeyR", "r", ("ctrl",)), ("KeyF", "f", ("ctrl",)), ("KeyL", "l", ("ctrl",)),
                 ("KeyP", "p", ("ctrl",)), ("Minus", "-", ("ctrl",)), ("ArrowLeft", "ArrowLeft", ("alt",)),
                 ("KeyA", "a", ("meta",))]
    for code, key, modifiers in shortcuts:
        page.key(code, key, modifiers=modifiers)
    seen = page.evaluate(inner + ".seen")
    check.equal("Ctrl, Alt and Meta keys go to the browser", seen,
                [[code, False] for code, _, _ in shortcuts])
    page.key("Tab", "Tab")
    check.equal("Tab moves on to the host page's next control", page.evaluate("document.activeElement.id"), "after")
    click_advert()
    page.key("Tab", "Tab", modifiers=("shift",))
    check.equal("Shift-Tab moves back to the one before", page.evaluate("document.activeElement.id"), "before")
    click_advert()
    page.evaluate(inner + ".seen = []")
    page.key("KeyC", "c", modifiers=("ctrl",))
    check.equal("Ctrl-C is the advertisement's: the break", page.evaluate(inner + ".seen"), [["KeyC", True]])
    check.equal("the break ends the run", page.run_until(
        "%s.kestravo.exitStatus !== undefined && [%s.kestravo.exitStatus]" % (inner, inner), what="the end")[0],
        check.facts["break"]["status"])
    page.evaluate(inner + ".seen = []")
    page.key("PageDown", "PageDown")
    page.key("KeyA", "a", "a")
    page.key("Enter", "Enter", "\r", modifiers=("shift",))
    page.run_for(50)
    check.equal("once it has ended it takes no other key", page.evaluate(inner + ".seen"),
                [["PageDown", False], ["KeyA", False], ["Enter", False]])
    check.equal("and such a key does not play it again", page.evaluate(inner + ".kestravo.plays"), 1)
    line = page.evaluate(inner + ".document.getElementById('kestravo-status').textContent")
    check.true("the line says Enter, Space or a click plays it again: %r" % line,
               "Enter or Space" in line and "click" in line)
    label = page.evaluate(inner + ".document.getElementById('kestravo').getAttribute('aria-label')")
    check.true("the canvas's label says so too: %r" % label, "Enter or Space" in label and "go on" not in label)
    check.screenshot(page, "ended")
    for code, key, text, play in (("Space", " ", " ", 2), ("Enter", "Enter", "\r", 3)):
        if play == 3:
            page.key("KeyC", "c", modifiers=("ctrl",))
            page.run_until("%s.kestravo.exitStatus !== undefined" % inner, what="the end of play %d" % (play - 1))
        page.evaluate(inner + ".seen = []")
        page.key(code, key, text)
        page.run_until("%s.kestravo.plays === %d && %s.kestravo.step >= 0" % (inner, play, inner),
                       what="%s to play it again" % code)
        check.equal("%s with the frame focused plays it again, kept from the host page" % code,
                    page.evaluate(inner + ".seen"), [[code, True]])
    page.key("KeyC", "c", modifiers=("ctrl",))
    page.run_until("%s.kestravo.exitStatus !== undefined" % inner, what="the end of play 3")
    click_advert()
    page.run_until("%s.kestravo.plays === 4" % inner, what="a click to play it again")
    page.run_until("%s.kestravo.step >= 0" % inner, what="the fourth play's first step")
    check.ok("a click plays it again")
    check.no_errors(page, "embedded")


def words_scenario(check, browser, server):
    page = browser.new_page(server.url("kestravo.html"))
    page.wait_for("window.kestravo && kestravo.step >= 0", 120, "the first step")
    page.send("Accessibility.enable")
    nodes = page.send("Accessibility.getFullAXTree")["nodes"]
    texts = [node["name"]["value"] for node in nodes
             if node.get("name", {}).get("value") and not node.get("ignored")]
    spoken = " | ".join(texts)
    for words in ADVERT_WORDS + SIGN_OFF_WORDS:
        check.true("a screen reader reads %r" % words, any(words in text for text in texts))
    check.true("the canvas is named, and says a key or a tap goes on", any("press a key" in t and "tap" in t
                                                                           for t in texts))
    print("the accessibility tree's names: " + spoken)
    icon = page.evaluate("document.querySelector('link[rel~=icon]') !== null")
    check.equal("the page has an icon", icon, True)
    check.no_errors(page, "the page's load")
    # Without JavaScript: the words, and a line saying why there is no more.
    page = browser.new_page(server.url("kestravo.html"),
                            before_load=[("Emulation.setScriptExecutionDisabled", {"value": True})])
    page.wait_for("document.readyState === 'complete'", 120)
    shown = page.evaluate("document.body.innerText")
    check.true("without JavaScript the page says why: %r" % shown[-120:], "JavaScript" in shown)
    check.true("without JavaScript the words show", all(words in shown for words in ADVERT_WORDS + SIGN_OFF_WORDS))
    check.screenshot(page, "no-script")


# A window the picture fills at 1x, with the focus ring's room round it.
AT_1X = {"width": WIDTH + 8, "height": 600, "deviceScaleFactor": 1, "mobile": False}


def shown_at_1x(page):
    """The picture as a screenshot shows it, in a window (AT_1X) where it
    is drawn at 1x, centred; or None where it is not there."""
    left, top, width, height = canvas_rect(page)
    if [width, height] != [WIDTH, HEIGHT]:
        return None
    shot_width, _, shot = read_png(page.screenshot())
    left, top = round(left), round(top)
    return b"".join(shot[(y * shot_width + left) * 3:(y * shot_width + left + WIDTH) * 3]
                    for y in range(top, top + HEIGHT))


def worker_scenario(check, browser, server):
    """The program and its canvas in a worker, as a visitor gets it: on real
    time (Chromium's virtual time does not reach a worker), judged by its
    frames at chosen steps, read back from screenshots, and by the passes
    it ran."""
    metrics = AT_1X
    page = browser.new_page(server.url("kestravo.html?hold=%d" % FADE_STEP), metrics=metrics)
    page.wait_for("window.kestravo && kestravo.held && kestravo.step === %d" % FADE_STEP, 120, "the hold")
    check.equal("the program runs in a worker", page.evaluate("kestravo.inWorker"), True)
    for step in (FADE_STEP, RAMP3_STEP):
        if step != FADE_STEP:
            page.evaluate("kestravo.holdAt(%d); kestravo.release()" % step)
            page.wait_for("kestravo.held && kestravo.step === %d" % step, 120, "the hold at step %d" % step)
        check.picture("in the worker, step %d" % step, shown_at_1x(page), "step-%d" % step)
    page.evaluate("window.seen = []; addEventListener('keydown', e => seen.push([e.code, e.defaultPrevented]))")
    page.key("KeyA", "a", "a")
    page.key("F5", "F5")
    check.equal("a key is kept from the browser, a reload (F5) is not", page.evaluate("seen"),
                [["KeyA", True], ["F5", False]])
    page.evaluate("kestravo.release()")
    facts = check.facts["signoff"]
    page.wait_for("kestravo.step === %d" % (facts["pauses"] - 1), 120, "the last pause")
    deadline = time.monotonic() + 60
    while True:
        shown = shown_at_1x(page)
        if shown in (check.expected("signoff"), check.expected("signoff-cursor")) or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    check.picture("in the worker, the sign-off after one key", shown,
                  "signoff-cursor" if shown == check.expected("signoff-cursor") else "signoff")
    page.key("KeyX", "x", "x")
    check.equal("exit status after a second key",
                page.wait_for("kestravo.exitStatus !== undefined && [kestravo.exitStatus]", 120)[0], facts["status"])
    check.equal("pauses at the end", page.evaluate("kestravo.step") + 1, facts["pauses"])
    check.true("the line says it has ended",
               "ended" in page.evaluate("document.getElementById('kestravo-status').textContent"))
    check.screenshot(page, "ended")
    check.no_errors(page, "in the worker")
    # The plain URL plays, and a key ends it at the end of its pass.
    page = browser.new_page(server.url("kestravo.html"), metrics=metrics)
    page.wait_for("window.kestravo && kestravo.step >= 100", 120, "step 100 of the plain URL")
    page.key("Enter", "Enter", "\r")
    page.wait_for("kestravo.step === %d" % (facts["pauses"] - 1), 120, "the last pause of the plain URL")
    check.ok("the plain URL plays, in the worker, and a key ends the cycle")
    check.no_errors(page, "the plain URL")


def minimised(browser, page, state):
    """The page's window minimised (the page hidden) or shown again."""
    window = browser.send("Browser.getWindowForTarget", {"targetId": page.target})["windowId"]
    browser.send("Browser.setWindowBounds", {"windowId": window, "bounds": {"windowState": state}})
    page.wait_for("document.visibilityState === %s" % json.dumps("hidden" if state == "minimized" else "visible"),
                  120, "the page %s" % state)


def hidden_scenario(check, browser, server):
    """A tab in the background paints nothing and keeps its pace, so that
    shown again it is where the pace says, painted at once."""
    page = browser.new_page(server.url("kestravo.html?main"), virtual_time=True, before_load=[
        ("Page.addScriptToEvaluateOnNewDocument", {"source":
            "window.puts = 0; const context = CanvasRenderingContext2D.prototype, put = context.putImageData;"
            " context.putImageData = function () { ++puts; return put.apply(this, arguments); };"})])
    started(page)
    first_ms = page.evaluate("kestravo.firstStepMs")

    def step_under_way(step):
        # Half a step into it: the step under way is exactly known.
        page.run_for(first_ms + step * STEP_MS + STEP_MS / 2 - page.evaluate("performance.now()"))
        return page.evaluate("kestravo.step")

    check.equal("shown, the step under way", step_under_way(PACE_STEPS[0]), PACE_STEPS[0])
    minimised(browser, page, "minimized")
    puts = page.evaluate("puts")
    check.equal("hidden, the step under way", step_under_way(PACE_STEPS[1]), PACE_STEPS[1])
    check.equal("hidden for %d steps, nothing painted" % (PACE_STEPS[1] - PACE_STEPS[0]),
                page.evaluate("puts") - puts, 0)
    minimised(browser, page, "normal")
    check.equal("shown again, the step under way, on the pace", page.evaluate("kestravo.step"), PACE_STEPS[1])
    check.shows(page, "shown again, painted at once", ["step-%d" % PACE_STEPS[1]])
    check.equal("and on the pace after, with no steps to catch up", step_under_way(PACE_STEPS[2]), PACE_STEPS[2])
    check.shows(page, "painted in its own step again", ["step-%d" % PACE_STEPS[2]])
    check.no_errors(page, "hidden and shown again")


# A slow, distant link: a visitor's phone far from the server.
SLOW_LINK = {"offline": False, "latency": 400, "downloadThroughput": 400 * 1000 / 8,
             "uploadThroughput": 400 * 1000 / 8}


def axe_violations(page):
    """What axe-core finds on the page as it is now: [rule, [elements]]."""
    with open(os.environ["KESTRAVO_AXE"]) as file:
        page.evaluate(file.read() + "; 0")
    return page.evaluate("axe.run(document).then(r => r.violations.map(v =>"
                         " [v.id, v.nodes.map(n => n.target.join(' '))]))")


def layout_shifts(page):
    """The page's layout shifts so far (none after the visitor's input
    counts): their sum, the cumulative layout shift, and each."""
    return page.evaluate(
        "(() => { new PerformanceObserver(() => {}).observe({type: 'layout-shift', buffered: true});"
        " const shifts = performance.getEntriesByType('layout-shift').filter(e => !e.hadRecentInput).map(e => e.value);"
        " return [shifts.reduce((a, b) => a + b, 0), shifts]; })()")


def audit_scenario(check, browser, server):
    """What the web's own tools measure, on real time, the program in its
    worker: on a phone over a slow link, the page's words are its first
    contentful paint and its largest, before the program's first frame;
    nothing shifts; axe-core finds nothing while it plays or once it has
    ended."""
    for what, metrics, before_load in (
            ("a phone over a slow link", PHONE, [("Network.enable", {}),
                                                ("Network.emulateNetworkConditions", SLOW_LINK)]),
            ("a window of 1280 x 800", {"width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False}, [])):
        page = browser.new_page(server.url("kestravo.html"), metrics=metrics, before_load=(
            before_load + [("Page.addScriptToEvaluateOnNewDocument", {"source":
                "window.largest = []; new PerformanceObserver(list => { for (const e of list.getEntries())"
                " largest.push(e.element && e.element.closest('#kestravo-loading') ? 'words' : String(e.element)); })"
                ".observe({type: 'largest-contentful-paint', buffered: true});"})]))
        page.wait_for("window.kestravo && kestravo.firstFrameMs !== undefined && kestravo.step >= 0", 120,
                      "the first frame")
        page.wait_for("document.getElementById('kestravo-loading').hidden", 120, "the words to give way")
        check.ok("%s: once the first frame is up, the words give way" % what)
        paint, frame = page.evaluate("[(performance.getEntriesByName('first-contentful-paint')[0] || {}).startTime,"
                                     " kestravo.firstFrameMs]")
        # Served from this machine the program may be up first; the words
        # are painted all the same.
        slow = bool(before_load)
        check.true("%s: a contentful first paint (%s ms)%s the first frame (%.0f ms)" %
                   (what, paint, ", before" if slow else ", and", frame),
                   paint is not None and (paint <= frame or not slow))
        check.equal("%s: the largest contentful paint is the page's words" % what,
                    page.evaluate("largest.slice(-1)"), ["words"])
        check.equal("%s: while it plays, what axe-core finds" % what, axe_violations(page), [])
        page.key("KeyC", "c", modifiers=("ctrl",))
        page.wait_for("kestravo.exitStatus !== undefined", 120, "the end")
        check.equal("%s: once it has ended, what axe-core finds" % what, axe_violations(page), [])
        check.equal("%s: the layout shifts, from the load to the end" % what, layout_shifts(page), [0, []])
        check.screenshot(page, what.replace(" ", "-"))
        check.no_errors(page, what)


def file_scenario(check, browser, page_dir):
    """The page holds all of the program, so it plays opened from a file."""
    page = browser.new_page("file://" + os.path.join(os.path.abspath(page_dir), "kestravo.html"))
    page.wait_for("window.kestravo && kestravo.step >= 0", 120, "the first step of a page opened from a file")
    check.equal("opened from a file, it plays, in its worker", page.evaluate("kestravo.inWorker"), True)
    check.screenshot(page, "played")
    check.no_errors(page, "opened from a file")


def main():
    page_dir, tool, font, out_dir, scenario = sys.argv[1:6]
    chromium = cdp.find_chromium()
    if not chromium:
        print("SKIPPED: Chromium is not installed (Debian: chromium)")
        return SKIPPED
    os.makedirs(out_dir, exist_ok=True)
    expected_dir = os.path.join(out_dir, "expected-" + scenario)
    os.makedirs(expected_dir, exist_ok=True)
    steps = (0, FADE_STEP, RAMP3_STEP) + PACE_STEPS
    subprocess.run([tool, font, expected_dir] + [str(s) for s in steps], check=True)
    check = Check(expected_dir, out_dir, scenario)

    server = cdp.Server(page_dir, {"embedding.html": ("text/html", EMBEDDING)})
    browser = cdp.Browser(chromium, os.path.join(out_dir, "chromium-%s.log" % scenario))
    server.start()
    try:
        if scenario == "pace":
            pace_scenario(check, browser, server)
        elif scenario == "key":
            key_scenario(check, browser, server, font)
        elif scenario == "break":
            break_scenario(check, browser, server)
        elif scenario == "tap":
            tap_scenario(check, browser, server)
        elif scenario == "scale":
            scale_scenario(check, browser, server)
        elif scenario == "embed":
            embed_scenario(check, browser, server)
        elif scenario == "hidden":
            hidden_scenario(check, browser, server)
        elif scenario == "audit":
            audit_scenario(check, browser, server)
        elif scenario == "manners":
            manners_scenario(check, browser, server)
        elif scenario == "worker":
            worker_scenario(check, browser, server)
        elif scenario == "words":
            words_scenario(check, browser, server)
        else:
            file_scenario(check, browser, page_dir)
    finally:
        browser.close()
        server.stop()
    if check.failures:
        print("%d checks failed" % check.failures)
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
