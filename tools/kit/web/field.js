// The practice field's page: frames come as server-sent events, controls go back
// as small JSON posts. The page draws what the server says and holds no state of
// the kit's own; window.kitField lets a test or a curious user look inside.
"use strict";

(() => {
  const WIDTH = 128;
  const HEIGHT = 64;
  const LIT = [0xe8, 0xf4, 0xff]; // a lit pixel at full brightness: a common module's cool white
  const DARK = [0x05, 0x06, 0x07];
  const SPEEDS = [0.25, 0.5, 1, 2, 5, 10, 20];
  const DETENT_DEGREES = 18; // twenty detents a turn, as the usual encoders have
  const LATENCIES_KEPT = 2000;

  const $ = (id) => document.getElementById(id);
  const screen = $("screen");
  const pen = screen.getContext("2d", { alpha: false });
  const picture = pen.createImageData(WIDTH, HEIGHT);

  const field = {
    watcher: null,
    driving: false,
    driven: false,
    frame: null, // the last frame event's data
    shown: { seq: 0, frames: 0 }, // the frame on the canvas
    latencies: [], // per new screen: when it ended in the field, was published, drawn and painted
    run: null,
    knob: 0,
    audio: null,
  };
  window.kitField = field;

  // --- the screen -----------------------------------------------------------

  function draw(frame) {
    const bytes = atob(frame.screen);
    const level = Math.max(frame.brightness, 0x40) / 255; // dim panels stay readable
    const lit = LIT.map((c) => Math.round(c * level));
    const data = picture.data;
    for (let i = 0; i < WIDTH * HEIGHT; i++) {
      const on = (bytes.charCodeAt(i >> 3) >> (7 - (i & 7))) & 1;
      const colour = on ? lit : DARK;
      data[i * 4] = colour[0];
      data[i * 4 + 1] = colour[1];
      data[i * 4 + 2] = colour[2];
      data[i * 4 + 3] = 255;
    }
    pen.putImageData(picture, 0, 0);
    const newScreen = frame.frames !== field.shown.frames;
    field.shown = { seq: frame.seq, frames: frame.frames };
    if (newScreen) {
      const entry = {
        seq: frame.seq,
        frameEndMs: frame.frameEndMs,
        publishedMs: frame.publishedMs,
        drawnMs: performance.timeOrigin + performance.now(),
        paintedMs: null,
      };
      requestAnimationFrame(() => { entry.paintedMs = performance.timeOrigin + performance.now(); });
      field.latencies.push(entry);
      if (field.latencies.length > LATENCIES_KEPT) field.latencies.shift();
    }
  }

  // Lit (1) or dark (0) for each pixel of the canvas as drawn, row after row.
  field.canvasPixels = () => {
    const data = pen.getImageData(0, 0, WIDTH, HEIGHT).data;
    let rows = [];
    for (let y = 0; y < HEIGHT; y++) {
      let row = "";
      for (let x = 0; x < WIDTH; x++) row += data[(y * WIDTH + x) * 4 + 2] > 0x30 ? "#" : ".";
      rows.push(row);
    }
    return { seq: field.shown.seq, rows };
  };

  // --- what the field shows beside the screen --------------------------------

  function lamp(element, on) { element.classList.toggle("on", !!on); }

  function metres(m) { return m >= 1000 ? (m / 1000).toFixed(2) + " km" : m.toFixed(0) + " m"; }

  function show(frame) {
    field.frame = frame;
    draw(frame);
    lamp($("locator-led"), frame.led);
    $("tone").textContent = frame.toneHz === null ? "silent" : frame.toneHz.toFixed(1) + " Hz";
    $("push").classList.toggle("down", frame.button);
    lamp($("beacon-led"), frame.beacon.led);
    $("phase").textContent = frame.beacon.phase;
    $("pad").textContent = frame.beacon.onPad ? "on the pad" : "lifted off";
    $("liftoff").textContent = frame.beacon.onPad ? "Lift-off" : "Back on the pad";
    $("buzzer").textContent = frame.beacon.buzzer ? "beeping" : "silent";
    $("distance").textContent = metres(frame.distanceM);
    $("height").textContent = metres(frame.heightM);
    $("packet").textContent = frame.lastPacket
      ? `"${frame.lastPacket.text}" at ${frame.lastPacket.time.toFixed(2)} s` : "none yet";
    $("jammer").setAttribute("aria-pressed", frame.jammer);
    $("pause").setAttribute("aria-pressed", frame.paused);
    $("pause").textContent = frame.paused ? "Go on" : "Pause";
    $("time").textContent = frame.time.toFixed(1) + " s";
    $("stopped").textContent = frame.stopped.length ? "stopped: " + frame.stopped.join("; ") : "";
    const speed = $("speed");
    if (document.activeElement !== speed) speed.value = String(frame.speed);
    if (!walking) {
      $("walk").value = String(sliderOf(frame.distanceM));
      $("walk-target").textContent = metres(frame.distanceM);
    }
    sound(frame);
    if (field.run) markTaken();
  }

  // --- the tone ---------------------------------------------------------------

  // Browsers keep a page silent until its user acts: the sound starts at a click.
  function sound(frame) {
    const audio = field.audio;
    if (!audio) return;
    const hz = frame && !frame.paused ? frame.toneHz : null;
    if (hz !== null && audio.on) {
      audio.osc.frequency.value = hz;
      audio.gain.gain.value = 0.06;
    } else {
      audio.gain.gain.value = 0;
    }
  }

  $("sound").addEventListener("click", () => {
    if (!field.audio) {
      const context = new AudioContext();
      const osc = context.createOscillator();
      const gain = context.createGain();
      osc.type = "square"; // the piezo is driven by a square wave
      gain.gain.value = 0;
      osc.connect(gain).connect(context.destination);
      osc.start();
      field.audio = { context, osc, gain, on: false, frequency: () => osc.frequency.value };
    }
    field.audio.on = !field.audio.on;
    if (field.audio.on) field.audio.context.resume();
    $("sound").setAttribute("aria-pressed", field.audio.on);
    $("sound").textContent = field.audio.on ? "Sound: on" : "Sound: off";
    sound(field.frame);
  });

  // --- who drives ---------------------------------------------------------------

  function seat() {
    $("seat-text").textContent = field.driving ? "you hold the controls"
      : field.driven ? "watching: another page holds the controls" : "watching: the controls are free";
    const button = $("seat");
    button.hidden = !field.driving && field.driven;
    button.textContent = field.driving ? "Give the controls back" : "Take the controls";
    document.body.classList.toggle("controls-off", !field.driving);
    for (const control of document.querySelectorAll(".needs-seat")) control.disabled = !field.driving;
  }

  async function post(path, body) {
    const response = await fetch(path, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
    let answer = null;
    if (response.status !== 204) answer = await response.json().catch(() => null);
    return { status: response.status, answer };
  }

  async function takeSeat(take) {
    if (!field.watcher) return;
    const { status } = await post("/api/drive", { watcher: field.watcher, take });
    field.driving = take && status === 200;
    seat();
  }

  $("seat").addEventListener("click", () => takeSeat(!field.driving));

  // Controls go one after another, so that a button's release never overtakes its press.
  let sent = Promise.resolve();
  function control(name, fields = {}) {
    if (!field.driving) return Promise.resolve(null);
    const body = { watcher: field.watcher, control: name, ...fields };
    const result = sent.then(() => post("/api/control", body)).then((answer) => {
      if (answer.status === 403) {
        field.driving = false;
        seat();
      }
      return answer;
    }, () => null);
    sent = result;
    return result;
  }
  field.control = control;

  // --- the knob and its button ------------------------------------------------

  function turn(detents) {
    if (!detents || !field.driving) return;
    field.knob += detents;
    $("knob").setAttribute("aria-valuenow", field.knob);
    document.querySelector(".knob-mark").style.transform = `rotate(${field.knob * DETENT_DEGREES}deg)`;
    // A long spin goes in pieces the server takes.
    while (detents !== 0) {
      const piece = Math.max(-8, Math.min(8, detents));
      control("knob", { detents: piece });
      detents -= piece;
    }
  }

  const knob = $("knob");
  let wheel = 0;
  knob.addEventListener("wheel", (event) => {
    event.preventDefault();
    // A notch of a mouse wheel is one detent; a touchpad's small steps add up to one.
    wheel += event.deltaMode === 0 ? event.deltaY / 50 : event.deltaY;
    const detents = Math.trunc(wheel);
    wheel -= detents;
    turn(detents);
  }, { passive: false });

  let drag = null;
  function angleOf(event) {
    const box = knob.getBoundingClientRect();
    return Math.atan2(event.clientY - (box.top + box.height / 2), event.clientX - (box.left + box.width / 2))
      * 180 / Math.PI;
  }
  knob.addEventListener("pointerdown", (event) => {
    knob.setPointerCapture(event.pointerId);
    drag = { angle: angleOf(event), turned: 0 };
  });
  knob.addEventListener("pointermove", (event) => {
    if (!drag) return;
    const angle = angleOf(event);
    let delta = angle - drag.angle;
    if (delta > 180) delta -= 360;
    if (delta < -180) delta += 360;
    drag.angle = angle;
    drag.turned += delta;
    const detents = Math.trunc(drag.turned / DETENT_DEGREES);
    drag.turned -= detents * DETENT_DEGREES;
    turn(detents); // clockwise on the screen is clockwise on the knob
  });
  for (const end of ["pointerup", "pointercancel"]) knob.addEventListener(end, () => { drag = null; });

  const push = $("push");
  let pushed = false;
  function button(down) {
    if (pushed === down) return;
    pushed = down;
    control("button", { down });
  }
  push.addEventListener("pointerdown", (event) => {
    push.setPointerCapture(event.pointerId);
    button(true);
  });
  for (const end of ["pointerup", "pointercancel", "lostpointercapture"]) push.addEventListener(end, () => button(false));
  push.addEventListener("keydown", (event) => {
    if (event.key === "Enter") { event.preventDefault(); event.stopPropagation(); control("press"); }
  });

  // --- walking, the beacon, time -------------------------------------------------

  // The slider walks on a logarithmic scale: metres near the beacon, kilometres far off.
  const FARTHEST = 100000;
  const metresOf = (slider) => Math.round(Math.pow(FARTHEST + 1, slider / 1000) - 1);
  const sliderOf = (m) => Math.round(1000 * Math.log(m + 1) / Math.log(FARTHEST + 1));
  let walking = false;
  let walkTimer = null;
  const walk = $("walk");
  walk.addEventListener("input", () => {
    walking = true;
    $("walk-target").textContent = metres(metresOf(Number(walk.value)));
    if (!walkTimer) {
      walkTimer = setTimeout(() => {
        walkTimer = null;
        control("walkTo", { metres: metresOf(Number(walk.value)) });
      }, 100);
    }
  });
  walk.addEventListener("change", () => {
    control("walkTo", { metres: metresOf(Number(walk.value)) });
    setTimeout(() => { walking = false; }, 1200);
  });
  $("closer").addEventListener("click", () => control("walk", { by: -10 }));
  $("away").addEventListener("click", () => control("walk", { by: 10 }));
  $("liftoff").addEventListener("click", () => field.frame && control("liftoff", { lifted: field.frame.beacon.onPad }));
  $("jammer").addEventListener("click", () => field.frame && control("jammer", { on: !field.frame.jammer }));
  $("pause").addEventListener("click", () => field.frame && control("pause", { on: !field.frame.paused }));
  $("speed").addEventListener("change", () => control("speed", { value: Number($("speed").value) }));
  $("restart").addEventListener("click", () => control("restart"));

  function nextSpeed(step) {
    const now = field.frame ? field.frame.speed : 1;
    let at = SPEEDS.findIndex((s) => s >= now);
    if (at < 0) at = SPEEDS.length - 1;
    const next = SPEEDS[Math.max(0, Math.min(SPEEDS.length - 1, at + step))];
    control("speed", { value: next });
  }

  // Keys as in the terminal's field, wherever the page has them (not while typing).
  document.addEventListener("keydown", (event) => {
    const target = event.target;
    if (target.closest && target.closest("textarea, input, select")) return;
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const keys = {
      ArrowLeft: () => turn(-1),
      ArrowRight: () => turn(1),
      ArrowUp: () => control("walk", { by: -10 }),
      ArrowDown: () => control("walk", { by: 10 }),
      PageUp: () => control("walk", { by: -100 }),
      PageDown: () => control("walk", { by: 100 }),
      Enter: () => { if (!target.closest("button")) control("press"); },
      " ": () => { if (!event.repeat && !target.closest("button")) button(true); },
      l: () => $("liftoff").click(),
      j: () => $("jammer").click(),
      p: () => $("pause").click(),
      "+": () => nextSpeed(1),
      "=": () => nextSpeed(1),
      "-": () => nextSpeed(-1),
    };
    const action = keys[event.key];
    if (!action) return;
    if (event.key === "Enter" && target.closest("button")) return; // the button's own click
    event.preventDefault();
    action();
  });
  document.addEventListener("keyup", (event) => {
    if (event.key === " " && pushed) button(false);
  });
  window.addEventListener("blur", () => button(false)); // a key let go elsewhere

  // --- scenarios ----------------------------------------------------------------

  const script = $("script");
  const lines = $("run-lines");

  function showLines(text, marks) {
    lines.replaceChildren();
    text.split("\n").forEach((line, index) => {
      const item = document.createElement("li");
      item.dataset.line = String(index + 1);
      item.textContent = line;
      const mark = marks.get(index + 1);
      if (mark) {
        item.classList.add(mark.kind);
        const result = document.createElement("span");
        result.className = "result";
        result.textContent = mark.text;
        item.append(result);
      }
      lines.append(item);
    });
    lines.hidden = false;
    script.hidden = true;
    $("edit").hidden = false;
  }

  function showRun(run) {
    field.run = run;
    if (!run) {
      $("run-summary").textContent = "";
      return;
    }
    const settled = new Map(run.settled.map((s) => [s.line, s]));
    const marks = new Map();
    let met = 0, failed = 0, waiting = 0;
    for (const step of run.steps) {
      if (!step.expect) continue;
      const s = settled.get(step.line);
      if (!s) { waiting++; marks.set(step.line, { kind: "waiting", text: "…" }); }
      else if (s.met) { met++; marks.set(step.line, { kind: "met", text: `✓ met at ${s.time.toFixed(2)} s` }); }
      else { failed++; marks.set(step.line, { kind: "failed", text: `✗ at ${s.time.toFixed(2)} s: ${s.message}` }); }
    }
    showLines(run.text, marks);
    const state = run.error ? `stopped: ${run.error}` : run.finished ? "finished" : "running";
    $("run-summary").textContent = `${run.name}: ${state}; ${met} met, ${failed} failed, ${waiting} to come`;
    markTaken();
  }

  // Lines whose time has come are greyed, so the run's progress shows.
  function markTaken() {
    if (!field.run || !field.frame || lines.hidden) return;
    for (const step of field.run.steps) {
      const item = lines.children[step.line - 1];
      if (item) item.classList.toggle("taken", step.time <= field.frame.time && !step.expect);
    }
  }

  function showMistakes(text, mistakes) {
    const marks = new Map(mistakes.map((m) => [m.line, { kind: "mistake", text: "✗ " + m.message }]));
    showLines(text, marks);
    $("run-summary").textContent = `not run: ${mistakes.length} mistake${mistakes.length === 1 ? "" : "s"}`;
  }

  $("edit").addEventListener("click", () => {
    lines.hidden = true;
    script.hidden = false;
    $("edit").hidden = true;
    script.focus();
  });

  $("run").addEventListener("click", async () => {
    const text = script.hidden && field.run ? field.run.text : script.value;
    const name = $("bundled").value || "scenario";
    const result = await control("scenario", { name, text });
    if (!result) {
      $("run-summary").textContent = "take the controls to run a scenario";
    } else if (result.status === 400 && result.answer) {
      if (result.answer.mistakes && result.answer.mistakes.length) showMistakes(text, result.answer.mistakes);
      else $("run-summary").textContent = "not run: " + result.answer.error;
    } else if (result.status === 413) {
      $("run-summary").textContent = "not run: the scenario is too long";
    }
  });

  $("bundled").addEventListener("change", async () => {
    const name = $("bundled").value;
    if (!name) return;
    const response = await fetch("/api/scenarios/" + encodeURIComponent(name));
    if (response.ok) {
      script.value = await response.text();
      $("edit").click();
    }
  });

  $("file").addEventListener("change", async () => {
    const file = $("file").files[0];
    if (!file) return;
    script.value = await file.text();
    $("bundled").value = "";
    $("edit").click();
  });

  fetch("/api/scenarios").then((r) => r.json()).then((names) => {
    for (const name of names) {
      const option = document.createElement("option");
      option.value = name;
      option.textContent = name.replaceAll("_", " ");
      $("bundled").append(option);
    }
  }).catch(() => {});

  // --- the stream ---------------------------------------------------------------

  function connect() {
    const events = new EventSource("/api/events");
    events.addEventListener("hello", (event) => {
      field.watcher = JSON.parse(event.data).watcher;
      $("connection").textContent = "connected";
      $("connection").classList.remove("down");
      if (!field.driven) takeSeat(true); // a field no one drives is this page's to drive
    });
    events.addEventListener("frame", (event) => show(JSON.parse(event.data)));
    events.addEventListener("run", (event) => showRun(JSON.parse(event.data)));
    events.addEventListener("session", (event) => {
      const session = JSON.parse(event.data);
      field.driven = session.driven;
      if (!session.driven) field.driving = false;
      $("connection").textContent = `connected, ${session.watchers} watching`;
      seat();
    });
    events.addEventListener("error", () => {
      field.driving = false;
      field.watcher = null;
      seat();
      $("connection").classList.add("down");
      if (events.readyState === EventSource.CLOSED) {
        // Refused (the field is full) or the server went away: try again in a while.
        $("connection").textContent = "not connected: the field is full or gone; trying again";
        setTimeout(connect, 10000);
      } else {
        $("connection").textContent = "connection lost; reconnecting…";
      }
    });
  }

  seat();
  connect();
})();
