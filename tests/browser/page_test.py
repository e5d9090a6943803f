#!/usr/bin/env python3
"""The advertisement in headless Chromium, end to end.

The page is served over HTTP and driven over the DevTools protocol; its
canvas is read back and compared, pixel for pixel, with the picture
recorder's screens of the same run, drawn by the shared rasteriser
(kestravo-expected-frames): the same step index is the same moment.

    page_test.py PAGE_DIR EXPECTED_FRAMES_TOOL FONT OUT_DIR key|break|file

key:   the advertisement held at a step of the fade (ramp 0) and of ramp 3;
       a key stops the cycle at the end of its pass; the sign-off, its
       cursor blinking; a second key ends the run with status 0, the screen
       left as it was, the cursor still blinking.
       On the way, the canvas scaled to windows of four sizes.
break: Ctrl-C during the cycle: the pass runs to its end, then "^C" under
       the sign-off's first character, status 255.
file:  opened from a file, the page says how to serve it.

Screenshots of what the page showed are left in OUT_DIR. Exits 77 (skipped)
when Chromium is not installed.
"""

import json
import os
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

WIDTH, HEIGHT = 720, 400
CELL_WIDTH, CELL_HEIGHT = 9, 16
SKIPPED = 77
FADE_STEP, RAMP3_STEP, BREAK_AT_STEP = 30, 224, 100


def write_png(path, rgb, width=WIDTH, height=HEIGHT):
    rows = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def cells_that_differ(a, b):
    """The cells (column, row) with a pixel that differs, in reading order."""
    cells = set()
    for i in range(0, len(a), 3):
        if a[i:i + 3] != b[i:i + 3]:
            pixel = i // 3
            cells.add(((pixel // WIDTH) // CELL_HEIGHT, (pixel % WIDTH) // CELL_WIDTH))
    return [(column, row) for row, column in sorted(cells)]


class Check:
    def __init__(self, page, expected_dir, out_dir, scenario):
        self.page, self.expected_dir, self.out_dir, self.scenario = page, expected_dir, out_dir, scenario
        self.failures = 0

    def expected(self, name):
        with open(os.path.join(self.expected_dir, name + ".rgb"), "rb") as frame:
            return frame.read()

    def canvas(self):
        width, height, rgb = self.page.canvas_rgb()
        assert (width, height) == (WIDTH, HEIGHT), "the canvas is %d x %d" % (width, height)
        return rgb

    def fail(self, message):
        print("FAIL: " + message)
        self.failures += 1

    def shows(self, what, names, timeout=5):
        """Waits until the canvas equals one of the pictures named; returns its name."""
        pictures = {name: self.expected(name) for name in names}
        deadline = time.monotonic() + timeout
        while True:
            actual = self.canvas()
            for name, picture in pictures.items():
                if actual == picture:
                    print("ok: %s: the canvas is %s.rgb" % (what, name))
                    return name
            if time.monotonic() > deadline:
                break
            time.sleep(0.05)
        first = names[0]
        stem = os.path.join(self.out_dir, "%s-%s" % (self.scenario, first))
        write_png(stem + "-expected.png", pictures[first])
        write_png(stem + "-actual.png", actual)
        cells = cells_that_differ(pictures[first], actual)
        self.fail("%s: the canvas is not %s; %d cells differ from %s, the first %s; pictures in %s-*.png" %
                  (what, " or ".join(names), len(cells), first, cells[:8], stem))
        return None

    def blinks(self, what, name):
        """The canvas shows the picture with the cursor and without it, in turn.
        The page blinks on the wall clock and is read as fast as a busy
        machine lets us: the limit is only a guard, the test is that both
        pictures come."""
        seen = set()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and len(seen) < 2:
            shown = self.shows(what, [name, name + "-cursor"], timeout=0)
            if shown is None:
                return
            seen.add(shown)
            time.sleep(0.03)
        if len(seen) < 2:
            self.fail("%s: the cursor does not blink (only %s seen in 30 s)" % (what, seen))
        else:
            print("ok: %s: the cursor blinks" % what)

    def equal(self, what, actual, expected):
        if actual == expected:
            print("ok: %s: %r" % (what, actual))
        else:
            self.fail("%s: %r, expected %r" % (what, actual, expected))

    def screenshot(self, name):
        path = os.path.join(self.out_dir, "%s-%s.png" % (self.scenario, name))
        self.page.screenshot(path)
        print("screenshot: " + path)


def held_at(page, step):
    page.wait_for("window.kestravo && kestravo.held && kestravo.step === %d" % step, 20, "the hold at step %d" % step)


def key_scenario(check, facts):
    page = check.page
    held_at(page, FADE_STEP)
    check.equal("the canvas has the focus", page.evaluate("document.activeElement.id"), "kestravo")
    scaling(check)
    check.shows("ramp 0, step %d" % FADE_STEP, ["step-%d" % FADE_STEP])
    check.screenshot("fade")
    page.evaluate("kestravo.holdAt(%d); kestravo.release()" % RAMP3_STEP)
    held_at(page, RAMP3_STEP)
    check.shows("ramp 3, step %d" % RAMP3_STEP, ["step-%d" % RAMP3_STEP])
    check.screenshot("ramp3")
    # A key during the pass: the cycle runs to the end of it.
    page.key("KeyA", "a", "a")
    page.evaluate("kestravo.release()")
    check.shows("the sign-off after one key", ["signoff", "signoff-cursor"], timeout=20)
    check.equal("pauses when the sign-off shows", page.evaluate("kestravo.step") + 1, facts["pauses"])
    check.equal("still running", page.evaluate("kestravo.exitStatus === undefined"), True)
    check.blinks("the sign-off", "signoff")
    check.screenshot("signoff")
    page.key("KeyX", "x", "x")
    check.equal("exit status after a second key",
                page.wait_for("kestravo.exitStatus !== undefined && [kestravo.exitStatus]", 10)[0],
                facts["status"])
    check.blinks("after the end, the screen as the program left it", "signoff")
    check.equal("pauses at the end", page.evaluate("kestravo.step") + 1, facts["pauses"])


def scaling(check):
    """Whole multiples of the screen's size that fit the window, centred."""
    page = check.page
    for width, height, expected in ((800, 600, "720px 400px"), (1500, 900, "1440px 800px"),
                                    (2400, 1300, "2160px 1200px"), (500, 400, "500px 277.778px")):
        page.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                         "deviceScaleFactor": 1, "mobile": False})
        # The page fits the canvas on the resize event, which comes with the
        # next frame (on a busy machine, some while later: a guard only).
        deadline = time.monotonic() + 30
        while True:
            size = page.evaluate("(() => { const c = document.getElementById('kestravo').style;"
                                 " return c.width + ' ' + c.height; })()")
            size = " ".join("%gpx" % round(float(v[:-2]), 3) for v in size.split())
            if size == expected or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        check.equal("the canvas in a window of %d x %d" % (width, height), size, expected)
    page.send("Emulation.clearDeviceMetricsOverride")


def file_scenario(check):
    note = check.page.wait_for("(() => { const n = document.getElementById('kestravo-note');"
                               " return n && n.textContent; })()", 10, "the note on a page opened from a file")
    check.equal("opened from a file, the page says how to serve it", "python3 -m http.server" in note, True)
    check.screenshot("note")


def break_scenario(check, facts):
    page = check.page
    held_at(page, BREAK_AT_STEP)
    page.key("KeyC", "c", modifiers=("ctrl",))
    page.evaluate("kestravo.release()")
    status = page.wait_for("kestravo.exitStatus !== undefined && [kestravo.exitStatus]", 20)[0]
    check.equal("exit status after Ctrl-C", status, facts["status"])
    check.equal("pauses: the pass ran to its end", page.evaluate("kestravo.step") + 1, facts["pauses"])
    check.shows("the screen after Ctrl-C", ["break", "break-cursor"])
    check.blinks("after Ctrl-C", "break")
    check.screenshot("break")


def main():
    page_dir, tool, font, out_dir, scenario = sys.argv[1:6]
    chromium = cdp.find_chromium()
    if not chromium:
        print("SKIPPED: Chromium is not installed (Debian: chromium)")
        return SKIPPED
    os.makedirs(out_dir, exist_ok=True)
    expected_dir = os.path.join(out_dir, "expected-" + scenario)
    os.makedirs(expected_dir, exist_ok=True)
    subprocess.run([tool, font, expected_dir, str(FADE_STEP), str(RAMP3_STEP)], check=True)
    with open(os.path.join(expected_dir, "facts.json")) as facts_file:
        facts = json.load(facts_file)

    server = cdp.Server(page_dir)
    browser = cdp.Browser(chromium, os.path.join(out_dir, "chromium-%s.log" % scenario))
    server.start()
    try:
        if scenario == "file":
            url = "file://" + os.path.join(os.path.abspath(page_dir), "kestravo.html")
        else:
            url = server.url("kestravo.html?hold=%d" % (FADE_STEP if scenario == "key" else BREAK_AT_STEP))
        check = Check(browser.new_page(url), expected_dir, out_dir, scenario)
        if scenario == "key":
            key_scenario(check, facts["signoff"])
        elif scenario == "break":
            break_scenario(check, facts["break"])
        else:
            file_scenario(check)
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
