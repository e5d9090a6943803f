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
rounds, or KESTRAVO_BENCH_RUNS. Then the same CPU time for a tab shown
and then hidden (its window minimised), in a browser that slows a hidden
tab as a visitor's does; on DevTools' Slow 3G, the first contentful paint
and the first frame, served as the files are and gzipped; and, given
Lighthouse (the benchmark's target installs it), its scores for the plain
URL, mobile, the median of three runs. Prints tables; asserts nothing.

    browser_bench.py PAGE_DIR [LIGHTHOUSE]
"""

import gzip
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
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


def hidden_tab(chromium, url):
    """The CPU time of the renderer and the GPU process over PLAY_S of play
    shown, then over PLAY_S with the page's window minimised (hidden), in a
    browser that slows a hidden tab as a visitor's does; and the steps run
    meanwhile."""
    browser = cdp.Browser(chromium, os.devnull, as_visitors_have_it=True)
    try:
        page = browser.new_page(url, metrics={"width": 800, "height": 600, "deviceScaleFactor": 1, "mobile": False})
        page.wait_for("window.kestravo && kestravo.step >= 0", 30)
        time.sleep(1)
        figures = []
        for state in ("normal", "minimized"):
            window = browser.send("Browser.getWindowForTarget", {"targetId": page.target})["windowId"]
            browser.send("Browser.setWindowBounds", {"windowId": window, "bounds": {"windowState": state}})
            time.sleep(1)
            before, step_before = cpu_seconds(browser.process.pid), page.evaluate("kestravo.step")
            time.sleep(PLAY_S)
            after, step_after = cpu_seconds(browser.process.pid), page.evaluate("kestravo.step")
            figures.append(({kind: after[kind] - before[kind] for kind in after}, step_after - step_before))
        return figures
    finally:
        browser.close()


def hidden(chromium, page_dir):
    server = cdp.Server(page_dir)
    server.start()
    try:
        runs = [hidden_tab(chromium, server.url("kestravo.html")) for _ in range(RUNS)]
    finally:
        server.stop()
    print()
    print("a tab shown, then hidden, %d s each, %d rounds (CPU seconds; steps run, %d expected)" %
          (PLAY_S, RUNS, PLAY_S * 1000 // STEP_MS))
    print("%-8s %-30s %-30s %s" % ("", "renderer", "GPU process", "steps"))
    for index, name in enumerate(("shown", "hidden")):
        print("%-8s %-30s %-30s %s" % (name, " ".join("%4.2f" % r[index][0]["renderer"] for r in runs),
                                       " ".join("%4.2f" % r[index][0]["gpu-process"] for r in runs),
                                       " ".join("%d" % r[index][1] for r in runs)))
    for what, kinds in (("renderer", ("renderer",)), ("renderer and GPU process", ("renderer", "gpu-process"))):
        ratios = [sum(r[1][0][k] for k in kinds) / sum(r[0][0][k] for k in kinds) for r in runs]
        print("%s, hidden / shown: median %.2f (%s)" %
              (what, statistics.median(ratios), " ".join("%.2f" % r for r in ratios)))


LIGHTHOUSE_RUNS = 3
CATEGORIES = ("performance", "accessibility", "best-practices", "seo")


def lighthouse(chromium, page_dir, tool):
    """Lighthouse's scores for the plain URL, its mobile preset, the median
    of LIGHTHOUSE_RUNS runs, each with a fresh profile of Debian's Chromium."""
    print()
    if not tool or not os.path.exists(tool):
        print("Lighthouse: not installed (the benchmark's target installs it with npm: bench/lighthouse/)")
        return
    server = cdp.Server(page_dir, gzip=True)
    server.start()
    scores = {category: [] for category in CATEGORIES}
    shifts = []
    try:
        for run in range(LIGHTHOUSE_RUNS):
            profile = tempfile.mkdtemp(prefix="kestravo-lighthouse.")
            flags = ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                     "--no-first-run", "--user-data-dir=" + profile]
            if os.geteuid() == 0:
                flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
            report = os.path.join(profile, "report.json")
            try:
                ran = subprocess.run([tool, server.url("kestravo.html"), "--quiet", "--output=json",
                                      "--output-path=" + report, "--only-categories=" + ",".join(CATEGORIES),
                                      "--chrome-flags=" + " ".join(flags)],
                                     env=dict(os.environ, CHROME_PATH=chromium), capture_output=True, text=True,
                                     timeout=300)
                if ran.returncode != 0:
                    print("Lighthouse, run %d: failed: %s" % (run + 1, (ran.stderr.strip().splitlines() or ["?"])[-1]))
                    continue
                with open(report) as file:
                    result = json.load(file)
            finally:
                shutil.rmtree(profile, ignore_errors=True)
            if result.get("runtimeError"):
                print("Lighthouse, run %d: %s" % (run + 1, result["runtimeError"]))
            for category in CATEGORIES:
                score = result["categories"][category]["score"]
                scores[category].append(None if score is None else round(score * 100))
            shifts.append(result["audits"]["cumulative-layout-shift"].get("numericValue"))
            failing = [name for name, audit in result["audits"].items()
                       if audit.get("score") is not None and audit["score"] < 1 and
                       audit.get("scoreDisplayMode") in ("binary", "numeric", "metricSavings")]
            print("Lighthouse, run %d: %s; CLS %s; below full marks: %s" %
                  (run + 1, ", ".join("%s %s" % (c, scores[c][-1]) for c in CATEGORIES), shifts[-1],
                   ", ".join(sorted(failing)) or "none"))
    finally:
        server.stop()
    def median(values):
        values = [v for v in values if v is not None]
        return statistics.median(values) if values else None
    print("Lighthouse %s, mobile, gzipped, median of %d: %s; CLS %s" %
          (subprocess.run([tool, "--version"], capture_output=True, text=True).stdout.strip(), LIGHTHOUSE_RUNS,
           ", ".join("%s %s" % (c, median(scores[c])) for c in CATEGORIES), median(shifts)))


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
    hidden(chromium, page_dir)
    slow_line(chromium, page_dir)
    lighthouse(chromium, page_dir, sys.argv[2] if len(sys.argv) > 2 else None)
    return 0


if __name__ == "__main__":
    sys.exit(main())
