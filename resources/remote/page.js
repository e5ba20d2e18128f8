"use strict";
(function () {
  const token = new URLSearchParams(location.search).get("token") || "";
  const $ = (id) => document.getElementById(id);
  // Every word of the page comes from the server, in the interface's language.
  const texts = JSON.parse($("texts").textContent);
  const fmt = (text, ...args) => text.replace(/%(\d)/g, (all, n) => (args[n - 1] === undefined ? all : String(args[n - 1])));
  const controls = Array.from(document.querySelectorAll("button, select, input"));
  const modeNames = { idle: texts.modeIdle, walk: texts.modeWalk, pattern: texts.modePattern };
  let socket = null;
  let retry = 300;
  let everConnected = false;
  let failures = 0; // attempts in a row that never opened
  let camera = null; // { stream, timer, waiting }

  for (const entry of texts.patterns) {
    const option = document.createElement("option");
    option.value = entry.id;
    option.textContent = entry.name;
    $("pattern").appendChild(option);
  }

  function setConnected(on) {
    $("lost").hidden = on || !everConnected;
    for (const control of controls) control.disabled = !on;
  }

  function showProgress(state) {
    const progress = $("progress");
    progress.textContent = state.complete ? fmt(texts.allDone, state.ok, state.fault)
      : fmt(texts.progress, state.ok, state.fault, state.untested);
    progress.classList.toggle("complete", !!state.complete);
  }

  function show(state) {
    $("where").textContent = state.controller > 0 ? fmt(texts.where, state.controller, state.port) : texts.noPort;
    $("light").textContent = state.light > 0 ? String(state.light) : "–";
    $("count").textContent = state.count > 0 ? String(state.count) : "–";
    let mode = modeNames[state.mode] || state.mode;
    if (state.mode === "pattern") {
      const option = $("pattern").querySelector('option[value="' + state.pattern + '"]');
      mode += " · " + (option ? option.textContent : state.pattern);
    }
    $("mode").textContent = mode + (state.playing ? " · " + texts.playing : "");
    $("play").textContent = state.playing ? "⏸" : "▶";
    $("play").setAttribute("aria-label", state.playing ? texts.pause : texts.play);
    const status = $("status");
    status.textContent = (texts[state.status] || state.status) + (state.note ? " · " + state.note : "");
    status.className = "status " + state.status;
    showProgress(state);
    if (state.recordProblem) $("error").textContent = state.recordProblem;
    $("number").max = String(state.count || "");
    $("portPick").value = state.controller > 0 ? state.controller + ":" + state.port : "";
  }

  function showPorts(ports) {
    const pick = $("portPick");
    pick.replaceChildren(pick.options[0]);
    for (const port of ports) {
      const option = document.createElement("option");
      option.value = port.controller + ":" + port.port;
      option.textContent = fmt(texts.where, port.controller, port.port) + " · " + (texts[port.status] || port.status);
      pick.appendChild(option);
    }
  }

  function showCameraProgress(message) {
    const line = $("cameraProgress");
    line.hidden = false;
    line.textContent = message.total > 0 ? fmt(texts.cameraProgress, message.done, message.total) : texts.cameraDone;
  }

  function send(message) {
    if (socket && socket.readyState === WebSocket.OPEN) {
      $("error").textContent = "";
      socket.send(JSON.stringify(message));
      return true;
    }
    return false;
  }

  function receive(event) {
    if (typeof event.data !== "string") return;
    let message;
    try { message = JSON.parse(event.data); } catch (e) { return; }
    if (message.type === "state") show(message);
    else if (message.type === "ports") showPorts(message.ports);
    else if (message.type === "camera") showCameraProgress(message);
    else if (message.type === "frame") { if (camera) camera.waiting = false; }
    else if (message.type === "done" && message.id === "mark") $("note").value = ""; // the mark is kept
    else if (message.type === "error") {
      if (message.frame && camera) camera.waiting = false;
      $("error").textContent = message.message;
    }
  }

  function connect() {
    socket = new WebSocket("ws://" + location.host + "/ws?token=" + encodeURIComponent(token));
    let opened = false;
    socket.onopen = () => {
      opened = true; everConnected = true; failures = 0; retry = 300; setConnected(true);
      if (camera) camera.waiting = false;
    };
    socket.onmessage = receive;
    socket.onclose = () => {
      everConnected = true;
      // A server started again has a new token: after a while, say that the code must be scanned again.
      failures = opened ? 0 : failures + 1;
      $("lost").textContent = failures >= 5 ? texts.lostRescan : texts.lost;
      setConnected(false);
      setTimeout(connect, retry);
      retry = Math.min(retry * 2, 3000);
    };
  }

  // The camera: the rear camera's picture, as JPEG over the page's own connection, one frame at a time
  // (the next leaves once the server has answered the last). Nothing is kept on the phone.
  function sendFrame() {
    const video = $("preview");
    if (!camera || camera.waiting || !socket || socket.readyState !== WebSocket.OPEN || video.readyState < 2) return;
    const scale = Math.min(1, 1280 / Math.max(video.videoWidth, video.videoHeight));
    const canvas = camera.canvas;
    canvas.width = Math.round(video.videoWidth * scale);
    canvas.height = Math.round(video.videoHeight * scale);
    canvas.getContext("2d").drawImage(video, 0, 0, canvas.width, canvas.height);
    camera.waiting = true;
    canvas.toBlob(async (blob) => {
      if (!camera) return;
      if (!blob || socket.readyState !== WebSocket.OPEN) { camera.waiting = false; return; }
      socket.send(await blob.arrayBuffer());
    }, "image/jpeg", 0.8);
  }

  async function startCamera() {
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
      $("cameraNote").textContent = texts.cameraInsecure;
      return;
    }
    let stream;
    try {
      stream = await navigator.mediaDevices.getUserMedia({
        audio: false, video: { facingMode: { ideal: "environment" }, width: { ideal: 1280 }, height: { ideal: 720 } } });
    } catch (e) {
      $("cameraNote").textContent = fmt(texts.cameraFailed, e.name || String(e));
      return;
    }
    $("preview").srcObject = stream;
    $("preview").hidden = false;
    // Muted video may play by itself, but a browser that holds it back would hand out one still picture.
    $("preview").play().catch(() => {});
    $("camera").textContent = texts.cameraStop;
    $("cameraNote").textContent = texts.cameraSending;
    camera = { stream, waiting: false, canvas: document.createElement("canvas"), timer: setInterval(sendFrame, 100) };
  }

  function stopCamera() {
    if (!camera) return;
    clearInterval(camera.timer);
    for (const track of camera.stream.getTracks()) track.stop();
    camera = null;
    $("preview").srcObject = null;
    $("preview").hidden = true;
    $("camera").textContent = texts.camera;
    $("cameraNote").textContent = "";
    send({ action: "camera", on: false });
  }

  const clicks = {
    minus10: { action: "step", delta: -10 }, minus1: { action: "step", delta: -1 },
    plus1: { action: "step", delta: 1 }, plus10: { action: "step", delta: 10 },
    first: { action: "first" }, last: { action: "last" }, play: { action: "play" },
    walk: { action: "walk" }, leave: { action: "leave" }, next: { action: "next" }, back: { action: "back" },
  };
  for (const id of Object.keys(clicks)) $(id).addEventListener("click", () => send(clicks[id]));
  $("show").addEventListener("click", () => send({ action: "pattern", pattern: $("pattern").value }));
  $("ok").addEventListener("click", () => send({ action: "ok", id: "mark" }));
  $("fault").addEventListener("click", () => send({ action: "fault", note: $("note").value, id: "mark" }));
  $("portPick").addEventListener("change", () => {
    const [controller, port] = $("portPick").value.split(":").map(Number);
    if (controller > 0) send({ action: "port", controller: controller, port: port });
  });
  $("jump").addEventListener("submit", (event) => {
    event.preventDefault();
    const light = parseInt($("number").value, 10);
    if (light > 0) send({ action: "goto", light: light });
  });
  $("camera").addEventListener("click", () => (camera ? stopCamera() : startCamera()));
  window.addEventListener("pagehide", stopCamera);
  setConnected(false);
  $("lost").hidden = true;
  connect();
})();
