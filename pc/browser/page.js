// The page around the program (put before the compiled program in
// kestravo.js): the canvas, integer-scaled to the window without
// smoothing; the keys; the painting at the display's frame rate; and
// `kestravo`, what the page and its tests can see of the run:
//   step         the index of the pause under way (0 the first)
//   held         the run holds at that pause (?hold=N, kestravo.holdAt(N))
//   exitStatus   the program's exit code once it has ended
//   firstFrameMs when the first picture was on the canvas (page time)
//   stepStarts   with ?bench: when each pause began, for the first 2000
(function () {
  "use strict";
  var params = new URLSearchParams(location.search);
  var canvas = document.getElementById("kestravo");
  var context = canvas.getContext("2d", {alpha: false});
  var Width = 720, Height = 400, CellHeight = 16, KeyTextBytes = 32;
  var image = null;
  var encoder = new TextEncoder();

  var kestravo = {
    step: -1,
    held: false,
    exitStatus: undefined,
    firstFrameMs: undefined,
    stepStarts: params.has("bench") ? [] : null,
    stepsToRecord: 2000,
    holdAt: function (step) { Module._kestravo_hold(step); },
    release: function () { Module._kestravo_release(); },
  };
  window.kestravo = kestravo;

  function say(html) {
    var note = document.createElement("p");
    note.id = "kestravo-note";
    note.innerHTML = html;
    canvas.replaceWith(note);
  }

  // The program, fetched beside this script. A page opened from a file
  // cannot load it (browsers fetch nothing from file: URLs), so it says
  // how to serve it instead; any other failure is said too.
  var program = new URL("kestravo.wasm", document.currentScript.src);
  Module.instantiateWasm = function (imports, receive) {
    if (location.protocol === "file:") {
      say("This page plays from a web server, not from a file. In its folder run " +
          "<code>python3 -m http.server</code> and open " +
          "<a href=\"http://localhost:8000/kestravo.html\">http://localhost:8000/kestravo.html</a>.");
      return {};
    }
    fetch(program).then(function (response) {
      if (!response.ok) throw new Error(response.status + " " + response.statusText);
      return response.arrayBuffer();
    }).then(function (bytes) {
      return WebAssembly.instantiate(bytes, imports);
    }).then(function (result) {
      receive(result.instance, result.module);
    }).catch(function (error) {
      say("The advertisement could not be loaded (" + program.pathname + ": " + error.message + ").");
    });
    return {};
  };

  // The largest whole number of device pixels per pixel of the screen that
  // fits the window; a window smaller than the screen shrinks it to fit.
  function fit() {
    var ratio = window.devicePixelRatio || 1;
    var scale = Math.floor(Math.min(innerWidth * ratio / Width, innerHeight * ratio / Height));
    var width = scale >= 1 ? Width * scale / ratio : Math.min(innerWidth, innerHeight * Width / Height);
    var height = width * Height / Width;
    canvas.style.width = width + "px";
    canvas.style.height = height + "px";
    canvas.style.left = Math.floor((innerWidth - width) / 2) + "px";
    canvas.style.top = Math.floor((innerHeight - height) / 2) + "px";
  }
  addEventListener("resize", fit);
  fit();

  function writeText(pointer, text) {
    var bytes = HEAPU8.subarray(pointer, pointer + KeyTextBytes - 1);
    var written = encoder.encodeInto(text, bytes).written;
    HEAPU8[pointer + written] = 0;
  }

  canvas.addEventListener("keydown", function (event) {
    if (!image || event.isComposing) return;
    writeText(Module._kestravo_key_code(), event.code);
    writeText(Module._kestravo_key_text(), event.key);
    var modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
                    (event.metaKey ? 8 : 0);
    if (Module._kestravo_key_down(modifiers)) event.preventDefault();
  });
  canvas.addEventListener("mousedown", function () { canvas.focus(); });

  function paint(now) {
    var rows = Module._kestravo_paint(now);
    if (rows) {
      var first = rows >> 8, end = rows & 0xFF;
      context.putImageData(image, 0, 0, 0, first * CellHeight, Width, (end - first) * CellHeight);
      if (kestravo.firstFrameMs === undefined) kestravo.firstFrameMs = performance.now();
    }
    requestAnimationFrame(paint);
  }

  Module.onRuntimeInitialized = function () {
    // The memory does not grow, so a view of the picture in it stays good.
    image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, Module._kestravo_pixels(), Width * Height * 4),
                          Width, Height);
    if (params.has("hold")) Module._kestravo_hold(parseInt(params.get("hold"), 10));
    canvas.focus();
    requestAnimationFrame(paint);
  };
})();
