"use strict";
(function () {
  const token = new URLSearchParams(location.search).get("token") || "";
  const $ = (id) => document.getElementById(id);
  const controls = Array.from(document.querySelectorAll("button, select, input"));
  const statusNames = { untested: "未测", ok: "正常", fault: "故障" };
  const modeNames = { idle: "未开始", walk: "逐灯走查", pattern: "图案" };
  let socket = null;
  let retry = 300;
  let everConnected = false;
  let failures = 0; // attempts in a row that never opened

  function setConnected(on) {
    $("lost").hidden = on || !everConnected;
    for (const control of controls) control.disabled = !on;
  }

  function show(state) {
    $("where").textContent = state.controller > 0
      ? "控制器 " + state.controller + " · 端口 " + state.port : "没有端口";
    $("light").textContent = state.light > 0 ? String(state.light) : "–";
    $("count").textContent = state.count > 0 ? String(state.count) : "–";
    let mode = modeNames[state.mode] || state.mode;
    if (state.mode === "pattern") {
      const option = $("pattern").querySelector('option[value="' + state.pattern + '"]');
      mode += " · " + (option ? option.textContent : state.pattern);
    }
    $("mode").textContent = mode + (state.playing ? " · 自动" : "");
    $("play").textContent = state.playing ? "⏸" : "▶";
    $("play").setAttribute("aria-label", state.playing ? "暂停" : "自动走查");
    const status = $("status");
    status.textContent = (statusNames[state.status] || state.status) + (state.note ? " · " + state.note : "");
    status.className = "status " + state.status;
    $("progress").textContent = "已验证 " + state.verified + " / " + state.total;
    if (state.recordProblem) $("error").textContent = state.recordProblem;
    $("number").max = String(state.count || "");
  }

  function send(message) {
    if (socket && socket.readyState === WebSocket.OPEN) {
      $("error").textContent = "";
      socket.send(JSON.stringify(message));
    }
  }

  function connect() {
    socket = new WebSocket("ws://" + location.host + "/ws?token=" + encodeURIComponent(token));
    let opened = false;
    socket.onopen = () => { opened = true; everConnected = true; failures = 0; retry = 300; setConnected(true); };
    socket.onmessage = (event) => {
      let message;
      try { message = JSON.parse(event.data); } catch (e) { return; }
      if (message.type === "state") show(message);
      else if (message.type === "error") $("error").textContent = message.message;
    };
    socket.onclose = () => {
      everConnected = true;
      // A server started again has a new token: after a while, say that the code must be scanned again.
      failures = opened ? 0 : failures + 1;
      $("lost").textContent = failures >= 5
        ? "连接已断开，正在重新连接…（若远程控制已重新启动，请重新扫描二维码）" : "连接已断开，正在重新连接…";
      setConnected(false);
      setTimeout(connect, retry);
      retry = Math.min(retry * 2, 3000);
    };
  }

  const clicks = {
    minus10: { action: "step", delta: -10 }, minus1: { action: "step", delta: -1 },
    plus1: { action: "step", delta: 1 }, plus10: { action: "step", delta: 10 },
    first: { action: "first" }, last: { action: "last" }, play: { action: "play" },
    walk: { action: "walk" }, leave: { action: "leave" }, ok: { action: "ok" }, next: { action: "next" },
  };
  for (const id of Object.keys(clicks)) $(id).addEventListener("click", () => send(clicks[id]));
  $("show").addEventListener("click", () => send({ action: "pattern", pattern: $("pattern").value }));
  $("fault").addEventListener("click", () => send({ action: "fault", note: $("note").value }));
  $("jump").addEventListener("submit", (event) => {
    event.preventDefault();
    const light = parseInt($("number").value, 10);
    if (light > 0) send({ action: "goto", light: light });
  });
  setConnected(false);
  $("lost").hidden = true;
  connect();
})();
