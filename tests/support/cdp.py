"""Headless Chromium driven over the DevTools protocol, standard library only:
the one client of every browser test (the page's, the exported pictures').

The browser speaks the protocol on a pair of pipes (--remote-debugging-pipe:
it reads commands on its descriptor 3 and writes answers and events on 4,
each message JSON ended by a NUL byte), so no port is opened for it. The
page is served from a folder over plain HTTP on 127.0.0.1, as any static
server would serve it.

A page can run on virtual time (Page.run_for): its timers, its clocks and
its frames then move only as far as the test lets them, however busy the
machine is, so what the page did by a given moment is exact.

As a command, it takes screenshots of a page for a test in another
language:

    cdp.py shoot URL WIDTH HEIGHT OUT_PREFIX COUNT APART_MS [READY_EXPRESSION]

writes OUT_PREFIX0.png ... once READY_EXPRESSION is true, APART_MS of real
time apart; exits 77 when Chromium is not installed.
"""

import base64
import fcntl
import functools
import gzip
import http.server
import json
import os
import select
import shutil
import subprocess
import tempfile
import threading
import sys
import time

CHROMIUM_NAMES = ("chromium", "chromium-browser")


def find_chromium():
    for name in CHROMIUM_NAMES:
        path = shutil.which(name)
        if path:
            return path
    return None


class Server:
    """A static HTTP server for one folder, on a free port of 127.0.0.1."""

    def __init__(self, folder, extra=None, gzip=False):
        """extra: {path: (content type, bytes)} served beside the folder's
        files. gzip: the files gzipped for a browser that takes them so, as a
        server for visitors sends them."""
        handler = functools.partial(Gzipped if gzip else Quiet, directory=folder)
        Quiet.extra = extra or {}
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def url(self, path):
        return "http://127.0.0.1:%d/%s" % (self.port, path)

    def start(self):
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **{".wasm": "application/wasm"})

    extra = {}

    def do_GET(self):
        path = self.path.split("?")[0].lstrip("/")
        if path in self.extra:
            kind, body = self.extra[path]
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()

    def log_message(self, *args):
        pass


class Gzipped(Quiet):
    def do_GET(self):
        path = os.path.join(self.directory, self.path.split("?")[0].lstrip("/"))
        if "gzip" not in self.headers.get("Accept-Encoding", "") or not os.path.isfile(path):
            return super().do_GET()
        with open(path, "rb") as file:
            body = gzip.compress(file.read(), 9)
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Browser:
    def __init__(self, chromium, log_path, extra_args=(), as_visitors_have_it=False):
        """as_visitors_have_it: a tab in the background, or hidden behind
        others, is slowed down as a visitor's browser slows it (tests keep
        every page at full speed)."""
        self.profile = tempfile.mkdtemp(prefix="kestravo-chromium.")
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        args = [chromium, "--headless", "--disable-gpu", "--disable-dev-shm-usage", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--window-size=800,600", "--hide-scrollbars", "--disable-smooth-scrolling",
                "--user-data-dir=" + self.profile, "--remote-debugging-pipe"] + list(extra_args)
        if not as_visitors_have_it:
            args += ["--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                     "--disable-backgrounding-occluded-windows"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        args.append("about:blank")

        def pipes_as_3_and_4():
            # Out of the way first, so that neither end lands on the other.
            ends = [fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (to_browser_read, from_browser_write)]
            for number, fd in zip((3, 4), ends):
                os.dup2(fd, number)
                os.set_inheritable(number, True)

        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                        preexec_fn=pipes_as_3_and_4, pass_fds=(3, 4))
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.next_id = 0
        self.pending = b""
        self.events = []

    def _read_message(self, deadline):
        while b"\0" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_browser], [], [], left)[0]:
                raise TimeoutError("no answer from Chromium")
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("Chromium went away; its log is in " + self.log.name)
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, timeout=120):
        return self.answer(self.ask(method, params, session), method, timeout)

    def ask(self, method, params=None, session=None):
        """Sends a command; returns its id, for answer."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self.to_browser, data):]
        return self.next_id

    def answer(self, asked, method, timeout):
        """The result of the command with the id asked, reading on; an
        answer to another command, or an event, is kept."""
        for i, message in enumerate(self.events):
            if message.get("id") == asked:
                return self._result(self.events.pop(i), method)
        deadline = time.monotonic() + timeout
        while True:
            message = self._read_message(deadline)
            if message.get("id") == asked:
                return self._result(message, method)
            self.events.append(message)

    @staticmethod
    def _result(answer, method):
        if "error" in answer:
            raise RuntimeError("%s: %s" % (method, answer["error"]))
        return answer.get("result", {})

    def wait_event(self, method, session=None, timeout=120):
        """The next event of that method (for the session), reading on."""
        for i, event in enumerate(self.events):
            if event.get("method") == method and (session is None or event.get("sessionId") == session):
                return self.events.pop(i)
        deadline = time.monotonic() + timeout
        while True:
            event = self._read_message(deadline)
            if event.get("method") == method and (session is None or event.get("sessionId") == session):
                return event
            self.events.append(event)

    def new_page(self, url, metrics=None, virtual_time=False, before_load=None):
        """A page loading url. metrics: a device to emulate
        (Emulation.setDeviceMetricsOverride). virtual_time: the page's time
        stands still until run_for lets it go on. before_load: commands
        (method, params) sent before the page loads."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, session, target, virtual_time)
        page.send("Page.enable")
        page.send("Runtime.enable")
        page.send("Log.enable")
        if metrics:
            page.send("Emulation.setDeviceMetricsOverride", metrics)
        for method, params in before_load or ():
            page.send(method, params)
        if virtual_time:
            page.send("Emulation.setVirtualTimePolicy", {"policy": "pause"})
        page.send("Page.navigate", {"url": url})
        return page

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


# Windows virtual key codes, which Chromium wants beside the DOM names.
VIRTUAL_KEYS = {"KeyA": 0x41, "KeyC": 0x43, "KeyF": 0x46, "KeyL": 0x4C, "KeyP": 0x50, "KeyR": 0x52, "KeyX": 0x58,
                "Enter": 0x0D, "Space": 0x20, "Pause": 0x13, "Tab": 0x09, "PageDown": 0x22, "Minus": 0xBD,
                "ArrowLeft": 0x25, "F5": 0x74, "F6": 0x75, "KeyD": 0x44, "Escape": 0x1B}
MODIFIERS = {"alt": 1, "ctrl": 2, "meta": 4, "shift": 8}

# How long a screenshot of a page on virtual time waits for the compositor
# before the page's time is let run, and by how much at a time
# (Page.screenshot).
CAPTURE_ROUND_S = 10
FRAME_MS = 16


class Page:
    def __init__(self, browser, session, target, virtual_time=False):
        self.browser = browser
        self.session = session
        self.target = target
        self.virtual_time = virtual_time  # its time runs only in run_for

    def send(self, method, params=None, timeout=120):
        return self.browser.send(method, params, self.session, timeout)

    def run_for(self, ms):
        """Lets the page's virtual time run on for ms, and waits until it has."""
        self.send("Emulation.setVirtualTimePolicy", {"policy": "pauseIfNetworkFetchesPending", "budget": ms})
        self.browser.wait_event("Emulation.virtualTimeBudgetExpired", self.session)

    def run_until(self, expression, step_ms=5, limit_ms=20000, what=None):
        """Runs virtual time on in steps of step_ms until expression is
        truthy; returns its value. Fails once limit_ms of virtual time have
        gone by."""
        spent = 0
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if spent >= limit_ms:
                raise TimeoutError("%g ms of the page's time went by without %s" % (limit_ms, what or expression))
            self.run_for(step_ms)
            spent += step_ms

    def errors(self):
        """What the page reported as errors so far: exceptions, console
        errors, failed loads."""
        found = []
        for event in self.browser.events:
            if event.get("sessionId") != self.session:
                continue
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.exceptionThrown":
                found.append("exception: %s" % params["exceptionDetails"].get("text"))
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                found.append("console.%s: %s" % (params["type"], [a.get("value") for a in params.get("args", [])]))
            elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                found.append("%s: %s %s" % (params["entry"]["level"], params["entry"].get("text"),
                                            params["entry"].get("url", "")))
        return found

    def drain(self):
        """Reads the events Chromium has sent meanwhile (errors among them)."""
        self.evaluate("0")

    def tap(self, x, y):
        """A finger's tap at (x, y), in CSS pixels of the page."""
        point = [{"x": x, "y": y}]
        self.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
        self.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def click(self, x, y):
        """A click of the mouse's left button at (x, y)."""
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=120, what=None):
        """The value of expression once it is truthy; polls every 20 ms. The
        timeout (real seconds) only guards against a hang: a busy machine
        may take long, and success returns at once."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError("waited %g s for %s" % (timeout, what or expression))
            time.sleep(0.02)

    def key(self, code, key, text="", modifiers=()):
        """One press of a key, down and up, as the keyboard gives it."""
        bits = sum(MODIFIERS[m] for m in modifiers)
        down = {"type": "keyDown" if text else "rawKeyDown", "code": code, "key": key,
                "windowsVirtualKeyCode": VIRTUAL_KEYS[code], "modifiers": bits}
        if text:
            down["text"] = text
        self.send("Input.dispatchKeyEvent", down)
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", "code": code, "key": key,
                                             "windowsVirtualKeyCode": VIRTUAL_KEYS[code], "modifiers": bits})

    def canvas_rgb(self, canvas_id="kestravo"):
        """The canvas's pixels as RGB bytes, rows top to bottom: the
        program's own picture, where the page shows it enlarged on the
        canvas (kestravo.picture)."""
        script = """(() => {
          const canvas = (window.kestravo && kestravo.picture) || document.getElementById(%s);
          const rgba = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
          const rgb = new Uint8Array(rgba.length / 4 * 3);
          for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
            rgb[j] = rgba[i]; rgb[j + 1] = rgba[i + 1]; rgb[j + 2] = rgba[i + 2];
          }
          let text = "";
          for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
          return [canvas.width, canvas.height, btoa(text)];
        })()""" % json.dumps(canvas_id)
        width, height, data = self.evaluate(script)
        return width, height, base64.b64decode(data)

    def screenshot(self, path=None, timeout=120):
        """The page as shown, as PNG bytes (written to path too, if given).

        A capture waits for a frame from the page's compositor, and a page
        whose virtual time stands still may give none: when every test ran
        at once beside a busy loop on each core, the embedded page's
        capture at its end went unanswered until its time was let run. So
        when a capture has not answered in CAPTURE_ROUND_S, the page's time
        runs on a frame (FRAME_MS) for each frame's worth of real time that
        the capture is waited for, no faster, until it answers; that is
        said on standard output, since the page is then that much further
        on. timeout (real seconds) only guards against a hang."""
        deadline = time.monotonic() + timeout
        asked = self.browser.ask("Page.captureScreenshot", {"format": "png"}, self.session)
        if not self.virtual_time:
            return self._written(self.browser.answer(asked, "Page.captureScreenshot", timeout), path)
        try:
            return self._written(self.browser.answer(asked, "Page.captureScreenshot", CAPTURE_ROUND_S), path)
        except TimeoutError:
            pass
        ran_ms = 0
        while True:
            self.run_for(FRAME_MS)
            ran_ms += FRAME_MS
            try:
                result = self.browser.answer(asked, "Page.captureScreenshot", FRAME_MS / 1000)
                break
            except TimeoutError:
                if time.monotonic() > deadline:
                    raise
        print("screenshot: no frame in %g s; it came once the page's time had run on %d ms" %
              (CAPTURE_ROUND_S, ran_ms), flush=True)
        return self._written(result, path)

    @staticmethod
    def _written(result, path):
        data = base64.b64decode(result["data"])
        if path:
            with open(path, "wb") as out:
                out.write(data)
        return data


def shoot(url, width, height, prefix, count, apart_ms, ready=None):
    chromium = find_chromium()
    if not chromium:
        print("SKIPPED: Chromium is not installed (Debian: chromium)")
        return 77
    browser = Browser(chromium, os.devnull)
    try:
        page = browser.new_page(url, metrics={"width": width, "height": height, "deviceScaleFactor": 1,
                                              "mobile": False})
        if ready:
            page.wait_for(ready, 120, "the page to be ready")
        for shot in range(count):
            if shot:
                time.sleep(apart_ms / 1000)
            page.screenshot("%s%d.png" % (prefix, shot))
    finally:
        browser.close()
    return 0


if __name__ == "__main__":
    if len(sys.argv) in (8, 9) and sys.argv[1] == "shoot":
        url, width, height, prefix, count, apart_ms = sys.argv[2:8]
        sys.exit(shoot(url, int(width), int(height), prefix, int(count), int(apart_ms),
                       sys.argv[8] if len(sys.argv) == 9 else None))
    print(__doc__.split("As a command")[1], file=sys.stderr)
    sys.exit(2)
