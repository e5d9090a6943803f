#!/usr/bin/env python3
"""Figures of the page in headless Chromium, in real time: the mean step of
the colour cycle and its spread over a pass (against 15 ms, 5.76 s a pass),
the sizes of the page's files as served and gzipped, and the time from the
page's load to its first picture on the canvas. Prints a table; asserts
nothing.

    browser_bench.py PAGE_DIR
"""

import gzip
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import cdp  # noqa: E402

FADE_STEPS, PASS_STEPS, STEP_MS = 64, 384, 15


def main():
    page_dir = sys.argv[1]
    chromium = cdp.find_chromium()
    if not chromium:
        print("Chromium is not installed (Debian: chromium)")
        return 1
    print("%-28s %10s %10s" % ("file", "bytes", "gzip -9"))
    for name in ("kestravo.html", "kestravo.js", "kestravo.wasm"):
        with open(os.path.join(page_dir, name), "rb") as file:
            data = file.read()
        print("%-28s %10d %10d" % (name, len(data), len(gzip.compress(data, 9, mtime=0))))

    server = cdp.Server(page_dir)
    browser = cdp.Browser(chromium, os.devnull)
    server.start()
    try:
        page = browser.new_page(server.url("kestravo.html?bench"))
        last = FADE_STEPS + PASS_STEPS  # the first step of the second pass
        page.wait_for("window.kestravo && kestravo.stepStarts && kestravo.stepStarts.length > %d" % last, 30)
        starts = page.evaluate("kestravo.stepStarts")
        first_frame_ms = page.evaluate("kestravo.firstFrameMs")
        first_step_ms = starts[0]
    finally:
        browser.close()
        server.stop()

    steps = [b - a for a, b in zip(starts[FADE_STEPS:last], starts[FADE_STEPS + 1:last + 1])]
    print()
    print("first pass: %d steps, %.1f ms (ideal %d ms)" % (len(steps), starts[last] - starts[FADE_STEPS],
                                                         PASS_STEPS * STEP_MS))
    print("step: mean %.3f ms, standard deviation %.3f ms, min %.3f ms, max %.3f ms" %
          (statistics.mean(steps), statistics.pstdev(steps), min(steps), max(steps)))
    print("fade and first pass: %.1f ms (ideal %d ms)" % (starts[last] - starts[0], last * STEP_MS))
    print("page load to first frame: %.1f ms (to the first step: %.1f ms)" % (first_frame_ms, first_step_ms))
    return 0


if __name__ == "__main__":
    sys.exit(main())
