// The page around the program (put after the compiled program in
// kestravo.js, which defines KestravoProgram, the factory of a fresh copy
// of it; the page holds that script, and the program's wasm in base64
// before it). The program and its canvas run in a dedicated worker, which
// the page starts from this same script on an OffscreenCanvas; the page's own
// thread keeps the input: the keys, the taps, the focus and the rules for
// a page inside another one. With ?main (or in a browser without
// OffscreenCanvas) the program runs on the page's thread instead.
//
// The page fits the canvas to the window, says when the program has ended
// and plays it again, and keeps `kestravo`, what the page and its tests can
// see of the run:
//   step         the index of the pause under way (0 the first)
//   held         the run holds at that pause (?hold=N, kestravo.holdAt(N))
//   exitStatus   the program's exit code once it has ended
//   plays        how many times the program was started
//   embedded     the page is shown inside another page (an iframe)
//   inWorker     the program runs in a worker
//   fitted       the width of the window the picture was last fitted to
//   factor       the whole number the screen enlarges the picture by
//   size         the picture's width and height in the window, device pixels
//   picture      with ?main, the program's own 720 x 400 canvas
//   firstFrameMs when the first picture was on the canvas (page time)
//   firstStepMs  when the first pause of this play began (page time)
//   stepStarts   with ?bench: when each pause began, for the first 2000
(function () {
  "use strict";
  var Width = 720, Height = 400, KeyTextBytes = 32;
  var encoder = new TextEncoder();

  // Page time of the thread that reads it, from a time that any thread
  // can take (the worker's clock starts when the worker does).
  function now() { return performance.timeOrigin + performance.now(); }

  function writeText(module, pointer, text) {
    var bytes = module.HEAPU8.subarray(pointer, pointer + KeyTextBytes - 1);
    var written = encoder.encodeInto(text, bytes).written;
    module.HEAPU8[pointer + written] = 0;
  }

  // Asks a copy of the program, through its procedure `name`, about the key
  // of a keydown event (its code, its key and the modifiers held).
  function askAbout(module, name, code, key, modifiers) {
    writeText(module, module._kestravo_key_code(), code);
    writeText(module, module._kestravo_key_text(), key);
    return module[name](modifiers) !== 0;
  }

  // A copy of the program made from the compiled module; options are the
  // module object's own (emscripten's factory fills them in).
  function instantiate(compiled, options, failed) {
    options.instantiateWasm = function (imports, receive) {
      compiled.then(function (module) {
        return WebAssembly.instantiate(module, imports).then(function (instance) { receive(instance, module); });
      }).catch(function (error) { failed(error.message); });
      return {};
    };
    KestravoProgram(options);
    return options;
  }

  // --- The picture, as the page shows it ----------------------------------
  // The program paints its 720 x 400 pixels on a canvas of that size, the
  // picture. The page shows it on another, the screen, of as many pixels as
  // the window shows of it (device pixels), in two steps: the picture
  // enlarged by a whole number (`factor`, the smallest at least as large as
  // the screen) without smoothing, then that smoothed down to the screen's
  // size (bilinear), which blends each of the picture's edges over one
  // pixel of the screen at most. Only the rectangle the program changed is
  // drawn again, with a pixel more round it for the smoothing; the browser
  // then puts the screen on the window pixel for pixel.
  function Screen(picture, screen) {
    var context = screen.getContext("2d", {alpha: false});
    var enlarged = null, enlargedContext = null;
    var factor = 0, width = 0, height = 0;
    function canvasOf(width, height) {
      if (typeof document === "undefined") return new OffscreenCanvas(width, height);
      var made = document.createElement("canvas");
      made.width = width;
      made.height = height;
      return made;
    }
    function smoothDown(left, top, right, bottom) {
      context.save();
      context.beginPath();
      context.rect(left, top, right - left, bottom - top);
      context.clip();
      context.drawImage(enlarged, 0, 0, width, height);
      context.restore();
    }
    this.show = function (x, y, w, h) {
      if (!factor) return;
      enlargedContext.drawImage(picture, x, y, w, h, x * factor, y * factor, w * factor, h * factor);
      var across = width / Width, down = height / Height;
      smoothDown(Math.max(0, Math.floor(x * across) - 1), Math.max(0, Math.floor(y * down) - 1),
                 Math.min(width, Math.ceil((x + w) * across) + 1), Math.min(height, Math.ceil((y + h) * down) + 1));
    };
    this.scale = function (by, toWidth, toHeight) {
      if (by === factor && toWidth === width && toHeight === height) return;
      if (by !== factor) {
        enlarged = canvasOf(Width * by, Height * by);
        enlargedContext = enlarged.getContext("2d", {alpha: false});
        enlargedContext.imageSmoothingEnabled = false;
        enlargedContext.drawImage(picture, 0, 0, Width * by, Height * by);
      }
      factor = by;
      width = toWidth;
      height = toHeight;
      screen.width = width;  // which clears it, and sets the context afresh
      screen.height = height;
      // At a whole number, the enlarged picture is the screen, unsmoothed.
      context.imageSmoothingEnabled = width !== Width * factor || height !== Height * factor;
      context.imageSmoothingQuality = "low";  // bilinear, from the nearest pixels only
      smoothDown(0, 0, width, height);
    };
  }

  // --- The player: the program, one fresh copy a play, painting on the
  // picture's 2D context and showing it on the screen, on whichever thread
  // it runs. `tell` gets what the page needs to know: {type: "frame" |
  // "step" | "exited" | "failed", ...}; a step's news carries the time it
  // began (`at`) for the first step, and for every one when timeEveryStep.
  function Player(compiled, context, screen, tell, timeEveryStep) {
    var run = null;  // the copy of the program that plays now
    var blinkTimer = 0;
    var blinking = false;  // the cursor is on the screen
    var shown = true;      // the page is shown, not a tab in the background

    // The cursor blinks at 1/16 of the VGA's 70.086 Hz: it turns on or off
    // every 8 frames, and the canvas is redrawn just then. The program
    // tells the phase from the clock in whole milliseconds, and a timer
    // counts in whole milliseconds too: the redraw comes at the first whole
    // millisecond of the new phase, or just after it.
    var BlinkMs = 8 * 1000 / 70.086;
    function blink() {
      var at = performance.now();
      var turn = Math.ceil((Math.floor(at / BlinkMs) + 1) * BlinkMs);
      blinkTimer = setTimeout(function () {
        if (!run) return;
        run._kestravo_paint(Math.max(performance.now(), turn));
        blink();
      }, Math.ceil(turn - at));
    }

    // What the host (host.cpp) tells the page of a run.
    function hostFor(thisRun) {
      var framed = false;
      return {
        put: function (image, x, y, width, height) {
          if (run !== thisRun) return;
          context.putImageData(image, 0, 0, x, y, width, height);
          screen.show(x, y, width, height);
          if (!framed) tell({type: "frame", at: now()});
          framed = true;
        },
        step: function (step, held) {
          if (run !== thisRun) return;
          tell({type: "step", step: step, held: held, at: timeEveryStep || step === 0 ? now() : undefined});
        },
        blinks: function (on) {
          if (run !== thisRun) return;
          clearTimeout(blinkTimer);
          blinkTimer = 0;
          blinking = on;
          if (on && shown) blink();
        },
        exited: function (code) {
          if (run === thisRun) tell({type: "exited", code: code});
        },
      };
    }

    this.play = function (hold) {
      clearTimeout(blinkTimer);
      blinkTimer = 0;
      blinking = false;
      run = null;
      var options = {
        onRuntimeInitialized: function () {
          run = this;
          this._kestravo_shown(shown ? 1 : 0);
          if (hold !== null) this._kestravo_hold(hold);
        },
      };
      options.kestravoPage = hostFor(options);
      instantiate(compiled, options, function (message) { tell({type: "failed", message: message}); });
    };
    // A key for the program; keeps(): whether the program would keep it
    // from the browser, asked without giving it the key.
    this.key = function (code, key, modifiers) {
      return !!run && askAbout(run, "_kestravo_key_down", code, key, modifiers);
    };
    this.keeps = function (code, key, modifiers) {
      return !!run && askAbout(run, "_kestravo_key_keeps", code, key, modifiers);
    };
    // A tab in the background paints nothing, the cursor's blink neither;
    // shown again, the screen is brought up to date at once.
    this.show = function (visible) {
      shown = visible;
      clearTimeout(blinkTimer);
      blinkTimer = 0;
      if (!run) return;
      run._kestravo_shown(visible ? 1 : 0);
      if (!visible) return;
      run._kestravo_paint(performance.now());
      if (blinking) blink();
    };
    this.holdAt = function (step) { if (run) run._kestravo_hold(step); };
    this.release = function () { if (run) run._kestravo_release(); };
  }

  // --- In the worker: the player, driven by the page's messages ----------
  if (typeof document === "undefined") {
    var player = null, screen = null;
    // The page's thread hears of every step only where it counts them (the
    // benchmark's timing); else of the first, of a held one, and of the
    // latest a few times a second, so that a step does not wake it too.
    var StepNewsMs = 250;
    var everyStep = false, toldAt = -Infinity, untold = null, newsTimer = 0;
    function tellUntold() {
      clearTimeout(newsTimer);
      newsTimer = 0;
      if (untold) self.postMessage(untold);
      untold = null;
    }
    function tellPage(news) {
      var at = performance.now();
      if (news.type === "step" && !everyStep && !news.held && news.step !== 0 && at - toldAt < StepNewsMs) {
        untold = news;
        if (!newsTimer) newsTimer = setTimeout(tellUntold, StepNewsMs);
        return;
      }
      if (news.type !== "step") tellUntold();  // the end comes after the last step
      untold = null;
      if (news.type === "step") toldAt = at;
      self.postMessage(news);
    }
    self.onmessage = function (event) {
      var message = event.data;
      if (message.type === "start") {
        var picture = new OffscreenCanvas(Width, Height);
        screen = new Screen(picture, message.canvas);
        screen.scale(message.factor, message.width, message.height);
        everyStep = message.everyStep;
        player = new Player(Promise.resolve(message.module), picture.getContext("2d", {alpha: false}), screen,
                            tellPage, everyStep);
      } else if (message.type === "scale") {
        screen.scale(message.factor, message.width, message.height);
      } else if (message.type === "play") {
        player.play(message.hold);
      } else if (message.type === "key") {
        player.key(message.code, message.key, message.modifiers);
      } else if (message.type === "shown") {
        player.show(message.shown);
      } else if (message.type === "holdAt") {
        player.holdAt(message.step);
      } else if (message.type === "release") {
        player.release();
      }
    };
    return;
  }

  // --- On the page --------------------------------------------------------
  var params = new URLSearchParams(location.search);
  var canvas = document.getElementById("kestravo");
  var status = document.getElementById("kestravo-status");
  var focusRing = document.getElementById("kestravo-focus");
  var loading = document.getElementById("kestravo-loading");
  var script = document.currentScript;
  // Inside another page the advertisement shares the keyboard: it takes it
  // only when clicked or tapped, and once it has ended it takes only Enter
  // and Space, which play it again. (On a page of its own as inside
  // another it lets Tab and the browser's shortcuts through.)
  var embedded = window.self !== window.top;
  // What the canvas is called while the advertisement plays, and what a
  // visitor is told to do once it has ended: a key, a click or a tap plays
  // it again; inside another page, where the other keys are the host
  // page's, Enter or Space.
  var playingLabel = canvas.getAttribute("aria-label");
  var board = document.title;
  var Again = "Press a key, click or tap to play it again.";
  var EmbeddedAgain = "Press Enter or Space, click or tap it to play it again.";

  var kestravo = {
    step: -1,
    held: false,
    exitStatus: undefined,
    plays: 0,
    embedded: embedded,
    fitted: 0,
    firstFrameMs: undefined,
    firstStepMs: undefined,
    stepStarts: params.has("bench") ? [] : null,
    stepsToRecord: 2000,
    inWorker: false,
  };
  window.kestravo = kestravo;

  // Text as HTML shows it, for words that come from elsewhere (an error's
  // message, a server's status).
  function escaped(text) {
    return String(text).replace(/[&<>"]/g, function (c) {
      return {"&": "&amp;", "<": "&lt;", ">": "&gt;", "\"": "&quot;"}[c];
    });
  }

  function say(html) {
    var note = document.createElement("p");
    note.id = "kestravo-note";
    note.innerHTML = html;
    canvas.replaceWith(note);
    loading.remove();
    focusRing.remove();
    status.hidden = true;
  }

  // --- The picture in the window ------------------------------------------
  // As large as the window allows, less room for the focus ring round it,
  // in the picture's proportions: the page's style lays it out so before
  // the script runs, and the script puts its corner on a device pixel, so
  // that no row of it is blended with the margin, and tells the screen its
  // size and the whole number it enlarges the picture by (a window of
  // exactly 2 x 720 device pixels gets it at 2x, unsmoothed).
  // The corner goes on a whole CSS pixel too where one falls on a device
  // pixel: Chromium draws a canvas placed at a half CSS pixel a device
  // pixel off at 2 device pixels a pixel.
  // The browser lays out in 1/64 of a CSS pixel: an edge placed at a CSS
  // length that is not a whole number of those falls between device
  // pixels, and is drawn blended. This is the nearest device pixel from the
  // one given, going by `direction` (-1 or 1), that falls on one (at 1.5
  // device pixels a pixel, every third).
  function onDevicePixel(device, ratio, direction, perPixel) {
    for (var moved = 0; moved < 64; ++moved) {
      var units = (device + direction * moved) / ratio * (perPixel || 64);
      if (Math.abs(units - Math.round(units)) < 1e-6) return device + direction * moved;
    }
    return device;
  }

  var RingRoom = 4;  // CSS pixels each side, as the page's style leaves them
  var rescale = function () {};  // tells the screen its factor and size, once it plays
  function fit() {
    var ratio = window.devicePixelRatio || 1;
    var root = document.documentElement;
    var across = Math.floor(root.clientWidth * ratio), down = Math.floor(root.clientHeight * ratio);
    var room = Math.round(RingRoom * ratio);
    var width = Math.max(1, Math.min(across - 2 * room, Math.floor((down - 2 * room) * Width / Height)));
    var height = Math.max(1, Math.round(width * Height / Width));
    var factor = Math.max(1, Math.ceil(width / Width - 1e-9));
    var left = Math.max(0, onDevicePixel(Math.floor((across - width) / 2), ratio, -1, 1));
    var top = Math.max(0, onDevicePixel(Math.floor((down - height) / 2), ratio, -1, 1));
    var style = canvas.style;
    style.margin = "0";
    style.right = style.bottom = "auto";
    style.width = width / ratio + "px";
    style.height = height / ratio + "px";
    style.left = left / ratio + "px";
    style.top = top / ratio + "px";
    style.imageRendering = "pixelated";  // the screen has a pixel for each device pixel
    kestravo.factor = factor;
    kestravo.size = [width, height];
    rescale(factor, width, height);
    ring(left, top, width, height, across, down, ratio);
    // The line under the picture, or over the foot of the screen (blank at
    // the end) where the window leaves no room below it.
    var lineTop = Math.min((top + height) / ratio + 4, root.clientHeight - status.offsetHeight - 4);
    status.style.top = Math.max(0, lineTop) + "px";
    kestravo.fitted = root.clientWidth;
  }
  // The focus ring: 2 px wide, reaching 4 px out from the picture on each
  // side where the margin has room for it; else on the picture's own edge
  // where the advertisement leaves the screen blank (its left and right
  // columns, its last row), and left out at the top, where the banner
  // stands. Its edges too fall on device pixels.
  function ring(left, top, width, height, across, down, ratio) {
    var thick = onDevicePixel(Math.max(1, Math.round(2 * ratio)), ratio, 1);
    var out = onDevicePixel(Math.round(4 * ratio), ratio, 1);
    var room = {left: left >= out, top: top >= out, right: across - left - width >= out,
                bottom: down - top - height >= out};
    var x0 = room.left ? onDevicePixel(left - out, ratio, -1) : left;
    var y0 = room.top ? onDevicePixel(top - out, ratio, -1) : top;
    var x1 = room.right ? onDevicePixel(left + width + out, ratio, 1) : left + width;
    var y1 = room.bottom ? onDevicePixel(top + height + out, ratio, 1) : top + height;
    var style = focusRing.style;
    style.left = x0 / ratio + "px";
    style.top = y0 / ratio + "px";
    style.width = (x1 - x0) / ratio + "px";
    style.height = (y1 - y0) / ratio + "px";
    var border = thick / ratio + "px";
    style.borderWidth = (room.top ? border : "0") + " " + border + " " + border;
  }
  addEventListener("resize", fit);
  if (window.visualViewport) visualViewport.addEventListener("resize", fit);
  addEventListener("orientationchange", fit);
  fit();  // before the canvas is handed to the worker, if it is

  // --- The program --------------------------------------------------------
  // The program's wasm, read from the page and compiled once for every play
  // and both threads; a failure is said.
  var compiled = Promise.resolve().then(function () {
    var text = atob(document.getElementById("kestravo-wasm").textContent.trim());
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return WebAssembly.compile(bytes);
  });
  compiled.catch(failed);

  function failed(error) {
    say("The advertisement could not be loaded (" + escaped(error.message || error) + ").");
  }

  // Once the program shows its words itself, the page's give way, but not
  // before the browser has painted them, however soon the program came:
  // then it has counted a contentful paint, which a canvas alone never is
  // (for its measures, and for the web's tools), however busy the machine.
  // A browser that does not tell of paints lets two frames go by.
  function wordsPainted(then) {
    var types = window.PerformanceObserver && PerformanceObserver.supportedEntryTypes || [];
    if (types.indexOf("paint") < 0) {
      requestAnimationFrame(function () { requestAnimationFrame(then); });
      return;
    }
    var observer = new PerformanceObserver(function (list) {
      if (!list.getEntriesByName("first-contentful-paint").length) return;
      observer.disconnect();
      then();
    });
    observer.observe({type: "paint", buffered: true});
  }

  // What the player tells the page, from either thread.
  function hear(news) {
    if (news.type === "frame") {
      if (kestravo.firstFrameMs === undefined) kestravo.firstFrameMs = news.at - performance.timeOrigin;
      wordsPainted(function () { loading.hidden = true; });
    } else if (news.type === "step") {
      if (news.step === 0 && kestravo.step !== 0) kestravo.firstStepMs = news.at - performance.timeOrigin;
      kestravo.step = news.step;
      kestravo.held = news.held;
      if (kestravo.stepStarts && kestravo.stepStarts.length < kestravo.stepsToRecord)
        kestravo.stepStarts.push(news.at - performance.timeOrigin);
    } else if (news.type === "exited") {
      kestravo.exitStatus = news.code;
      status.hidden = false;  // shown first, so that a screen reader says the line
      status.textContent = "The advertisement has ended. " + (embedded ? EmbeddedAgain : Again);
      canvas.setAttribute("aria-label", board + ": " + status.textContent.replace(/^The/, "the"));
      fit();
      dispatchEvent(new CustomEvent("kestravo-exit", {detail: news.code}));
    } else if (news.type === "failed") {
      failed(news.message);
    }
  }

  var hold = params.has("hold") ? parseInt(params.get("hold"), 10) : null;
  var inWorker = !params.has("main") && typeof canvas.transferControlToOffscreen === "function" &&
                 typeof Worker === "function";
  kestravo.inWorker = inWorker;
  // send(message): to the player, wherever it runs. keeps(code, key,
  // modifiers): whether the program keeps the key from the browser, which
  // the page must know at once, asked without giving it the key; with the
  // program in the worker a copy of it that never runs answers from the
  // same keyboard rules.
  var send, keeps;
  if (inWorker) {
    // The worker runs this same script, taken from the page.
    var worker = new Worker(URL.createObjectURL(new Blob([script.textContent], {type: "text/javascript"})));
    worker.onmessage = function (event) { hear(event.data); };
    worker.onerror = function (event) { failed(event.message || "the worker failed"); };
    var offscreen = canvas.transferControlToOffscreen();
    compiled.then(function (module) {
      worker.postMessage({type: "start", canvas: offscreen, module: module, factor: kestravo.factor,
                          width: kestravo.size[0], height: kestravo.size[1], everyStep: !!kestravo.stepStarts},
                         [offscreen]);
    });
    // After the start, which waits for the compiled program.
    send = function (message) { compiled.then(function () { worker.postMessage(message); }); };
    rescale = function (factor, width, height) {
      send({type: "scale", factor: factor, width: width, height: height});
    };
    var rules = instantiate(compiled, {noInitialRun: true}, failed);
    keeps = function (code, key, modifiers) {
      return !!rules.calledRun && askAbout(rules, "_kestravo_key_keeps", code, key, modifiers);
    };
  } else {
    // The picture is what the page's tests read (kestravo.picture).
    var picture = kestravo.picture = document.createElement("canvas");
    picture.width = Width;
    picture.height = Height;
    var screen = new Screen(picture, canvas);
    screen.scale(kestravo.factor, kestravo.size[0], kestravo.size[1]);
    rescale = function (factor, width, height) { screen.scale(factor, width, height); };
    var here = new Player(compiled, picture.getContext("2d", {alpha: false}), screen, hear, !!kestravo.stepStarts);
    send = function (message) {
      if (message.type === "play") here.play(message.hold);
      else if (message.type === "key") here.key(message.code, message.key, message.modifiers);
      else if (message.type === "shown") here.show(message.shown);
      else if (message.type === "holdAt") here.holdAt(message.step);
      else if (message.type === "release") here.release();
    };
    keeps = here.keeps;
  }
  kestravo.holdAt = function (step) { send({type: "holdAt", step: step}); };
  kestravo.release = function () { send({type: "release"}); };
  // The player hears whether the page is shown, as it starts and whenever
  // that changes.
  function tellShown() { send({type: "shown", shown: document.visibilityState !== "hidden"}); }
  document.addEventListener("visibilitychange", tellShown);
  tellShown();

  function play() {
    canvas.setAttribute("aria-label", playingLabel);
    kestravo.step = -1;
    kestravo.held = false;
    kestravo.exitStatus = undefined;
    kestravo.firstFrameMs = undefined;  // keys count again once this play shows
    kestravo.plays += 1;
    status.hidden = true;
    send({type: "play", hold: hold});
  }

  // --- Keys and taps ------------------------------------------------------
  // A key for the program; returns whether the page keeps it from the
  // browser.
  function keyDown(code, key, modifiers) {
    send({type: "key", code: code, key: key, modifiers: modifiers});
    return keeps(code, key, modifiers);
  }

  function ended() { return kestravo.exitStatus !== undefined; }
  function started() { return kestravo.step >= 0 || kestravo.firstFrameMs !== undefined; }

  // The browser's own keys, on a page of its own as inside another: Tab
  // and Shift-Tab move on, and a combination with Ctrl, Alt or Meta is a
  // shortcut of the browser's (the address bar, find, reload, zoom), but
  // for the break, Ctrl-C and Ctrl-Break, and for what AltGr types. The
  // program never hears of them. (The function keys and Esc count, and
  // go to the browser too: keys.cpp.)
  function browsers(event) {
    var modified = event.ctrlKey || event.altKey || event.metaKey;
    if (event.key === "Tab" && !modified) return true;
    if (!modified || (event.getModifierState && event.getModifierState("AltGraph"))) return false;
    var isBreak = event.ctrlKey && !event.altKey && !event.metaKey &&
                  (event.code === "KeyC" || event.code === "Pause" || event.code === "Cancel");
    return !isBreak;
  }

  function modifiersOf(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0);
  }

  canvas.addEventListener("keydown", function (event) {
    if (!started() || event.isComposing || browsers(event)) return;
    if (ended()) {
      // Once the program has ended, a key plays it again: on a page of its
      // own one that the program would have taken and kept from the
      // browser; inside another only Enter and Space, every other key
      // being the host page's.
      if (event.repeat) return;
      var again = embedded ? !modifiersOf(event) && (event.key === "Enter" || event.key === " ")
                           : keeps(event.code, event.key, modifiersOf(event));
      if (!again) return;
      event.preventDefault();
      play();
      return;
    }
    if (keyDown(event.code, event.key, modifiersOf(event))) event.preventDefault();
  });

  // A click or a tap anywhere on the page gives the advertisement the
  // keyboard and is a keystroke, Enter; once the program has ended it plays
  // it again.
  document.addEventListener("pointerdown", function (event) {
    if (!event.isPrimary || event.button !== 0) return;
    event.preventDefault();  // the focus stays with the canvas, not the page's body
    canvas.focus();
    if (!started()) return;
    if (ended()) play();
    else keyDown("Enter", "Enter", 0);
  });

  if (!embedded) canvas.focus();
  play();
})();
