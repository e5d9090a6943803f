#!/usr/bin/env python3
"""Figures of the page in headless Chromium, in real time: the mean step of
the colour cycle and its spread over a pass (against 15 ms, 5.76 s a pass),
the sizes of the page's files as served and gzipped, the time from the
page's load to its first picture on the canvas, and what playing costs the
visitor's machine: the CPU time of Chromium's renderer and GPU processes
over 10 s of play, for the page (the program in its worker, and with
?main on the page's thread) and for a bare page beside it (the floor:
a still drawn once, the banner's rectangle put back in a new colour every
15 ms from a chain of timers). Each page plays in a fresh browser of its
own, all of them at once over the same 10 s, and each page's cost is
taken as a ratio to the floor's of the same round: the machine's speed
moves over seconds (a shared host, its clock), by more than the pages
differ, and pages played at the same moment meet the same machine. Five
rounds, or KESTRAVO_BENCH_RUNS. Prints tables; asserts nothing.

    browser_bench.py PAGE_DIR
"""

import gzip
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import cdp  # noqa: E402

FADE_STEPS, PASS_STEPS, STEP_MS = 64, 384, 15
PLAY_S = 10
RUNS = int(os.environ.get("KESTRAVO_BENCH_RUNS", "5"))  # more rounds, steadier medians

# The floor: what any page that shows the cycle on a canvas must do.
FLOOR = b"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>floor</title><link rel="icon" href="data:,">
<style>html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
canvas { position: fixed; left: 40px; top: 100px; width: 720px; height: 400px; image-rendering: pixelated; }
</style></head><body><canvas width="720" height="400"></canvas><script>
var context = document.querySelector("canvas").getContext("2d", {alpha: false});
context.fillStyle = "#aaa";
for (var row = 5; row < 12; ++row) context.fillRect(54, row * 16 + 4, 612, 8);
var banner = new ImageData(720, 80), hue = 0;
function step() {
  hue = (hue + 1) % 384;
  var pixels = new Uint32Array(banner.data.buffer), colour = 0xFF000000 | (hue * 0x10307 & 0xFFFFFF);
  for (var i = 0; i < pixels.length; ++i)
    pixels[i] = (i % 720) % 18 < 9 && (i / 720 | 0) % 16 < 12 ? colour : 0xFF000000;
  context.putImageData(banner, 0, 0);
  setTimeout(step, 15);
}
step();
</script></body></html>
"""


def cpu_seconds(root_pid):
    """The CPU time so far of the browser's renderer and GPU processes."""
    found = {"renderer": 0.0, "gpu-process": 0.0}
    ticks = os.sysconf("SC_CLK_TCK")
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as file:
                args = file.read().split(b"\0")
            with open("/proc/%s/stat" % pid) as file:
                fields = file.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # Chromium's children rewrite their command line as one string.
        words = b" ".join(args).split()
        kind = next((a[len(b"--type="):].decode() for a in words if a.startswith(b"--type=")), None)
        if kind in found and is_child_of(int(pid), root_pid):
            found[kind] += (int(fields[11]) + int(fields[12])) / ticks  # utime, stime
    return found


def is_child_of(pid, root_pid):
    while pid > 1:
        if pid == root_pid:
            return True
        try:
            with open("/proc/%d/stat" % pid) as file:
                pid = int(file.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            return False
    return False


def costs(chromium, urls):
    """CPU seconds of each page's renderer and GPU process over the same
    PLAY_S of play, each page in a browser of its own."""
    browsers = []
    try:
        for url in urls:
            browsers.append(cdp.Browser(chromium, os.devnull))
            page = browsers[-1].new_page(url, metrics={"width": 800, "height": 600, "deviceScaleFactor": 1,
                                                       "mobile": False})
            page.wait_for("document.readyState === 'complete'", 10)
        time.sleep(1)  # past the last page's load
        before = [cpu_seconds(browser.process.pid) for browser in browsers]
        time.sleep(PLAY_S)
        after = [cpu_seconds(browser.process.pid) for browser in browsers]
    finally:
        for browser in browsers:
            browser.close()
    return [{kind: a[kind] - b[kind] for kind in a} for a, b in zip(after, before)]


# DevTools' Slow 3G: 400 kbit/s each way, 2 s of latency a request.
SLOW_3G = {"offline": False, "latency": 2000, "downloadThroughput": 400 * 1000 / 8, "uploadThroughput": 400 * 1000 / 8}
SLOW_RUNS = 3


def on_a_slow_line(chromium, url):
    """When a visitor on Slow 3G, with nothing cached, first sees something
    readable (the first contentful paint) and the program's first frame,
    in ms from the start of the load; a fresh browser each time."""
    browser = cdp.Browser(chromium, os.devnull)
    try:
        page = browser.new_page(url, metrics={"width": 800, "height": 600, "deviceScaleFactor": 1, "mobile": False},
                                before_load=[("Network.enable", {}),
                                             ("Network.emulateNetworkConditions", SLOW_3G)])
        page.wait_for("window.kestravo && kestravo.firstFrameMs !== undefined", 120, "the first frame")
        return page.evaluate("[(performance.getEntriesByName('first-contentful-paint')[0] || {}).startTime,"
                             " kestravo.firstFrameMs]")
    finally:
        browser.close()


def slow_line(chromium, page_dir):
    print()
    print("on Slow 3G (%d ms a request, %d kbit/s), nothing cached, %d loads each (ms from the start of the load)" %
          (SLOW_3G["latency"], SLOW_3G["downloadThroughput"] * 8 / 1000, SLOW_RUNS))
    print("%-34s %22s %22s" % ("served", "first contentful paint", "first frame"))
    for what, compressed in (("as the files are", False), ("gzipped", True)):
        server = cdp.Server(page_dir, gzip=compressed)
        server.start()
        try:
            runs = [on_a_slow_line(chromium, server.url("kestravo.html")) for _ in range(SLOW_RUNS)]
        finally:
            server.stop()
        paints = [r[0] for r in runs if r[0] is not None]
        print("%-34s %22s %22s" % (what, "median %.0f" % statistics.median(paints) if paints else "none",
                                   "median %.0f" % statistics.median(r[1] for r in runs)))


def main():
    page_dir = sys.argv[1]
    chromium = cdp.find_chromium()
    if not chromium:
        print("Chromium is not installed (Debian: chromium)")
        return 1
    print("%-28s %10s %10s" % ("file", "bytes", "gzip -9"))
    for name in ("kestravo.html",):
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

    server = cdp.Server(page_dir, {"floor.html": ("text/html", FLOOR)})
    server.start()
    try:
        names = ("kestravo.html", "kestravo.html?main", "floor.html")
        runs = {name: [] for name in names}
        for _ in range(RUNS):
            for name, figures in zip(names, costs(chromium, [server.url(name) for name in names])):
                runs[name].append(figures)
    finally:
        server.stop()
    print()
    print("CPU over %d s of play, the pages at once, %d rounds (seconds)" % (PLAY_S, RUNS))
    print("%-20s %s  %s" % ("page", "renderer".ljust(5 * RUNS), "GPU process"))
    for name, figures in runs.items():
        print("%-20s %s  %s" % (name, " ".join("%4.2f" % f["renderer"] for f in figures),
                                " ".join("%4.2f" % f["gpu-process"] for f in figures)))
    floors = [f["renderer"] for f in runs["floor.html"]]
    for name in ("kestravo.html", "kestravo.html?main"):
        ratios = [f["renderer"] / floor if floor else float("nan") for f, floor in zip(runs[name], floors)]
        print("renderer, %s / floor of the same round: median %.2f (%s)" %
              (name, statistics.median(ratios), " ".join("%.2f" % r for r in ratios)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
