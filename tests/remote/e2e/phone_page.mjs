// The phone page end to end: the application (offscreen) with a wiring file and the server started from
// the command line, Debian's Chromium at a phone's size driving the page, and the multicast group
// watched by wire_probe. Run inside tools/netns-run only.
//
//   node phone_page.mjs --app LUMAGRID --probe WIRE_PROBE --make-layout MAKE_LAYOUT --cli LUMAGRID_CLI
//                       [--screenshot OUT.png] [--bench N [--follow RUNS]]
//
// --bench N presses +1/-1 N times and reports the round trip from the click to the datagram that carries
// it (median, 99th percentile) beside a WebSocket echo from the same page, and how the page follows the
// walk's automatic steps (RUNS plays through a port, default 3). Exit 77: browser or driver
// missing (the test is skipped).
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { networkInterfaces, tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import readline from "node:readline";

const here = dirname(fileURLToPath(import.meta.url));
const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
const chromiumPath = process.env.LUMAGRID_CHROMIUM || "/usr/bin/chromium";
let chromium;
try {
  chromium = createRequire(join(here, "package.json"))("playwright-core").chromium;
} catch (e) {
  console.log("SKIP: playwright-core is not installed (scripts/install-deps.sh --browser)");
  process.exit(77);
}
if (!existsSync(chromiumPath)) {
  console.log("SKIP: no Chromium at " + chromiumPath);
  process.exit(77);
}
const others = Object.keys(networkInterfaces()).filter((name) => name !== "lo");
if (others.length) {
  console.error("refusing to run: interfaces besides loopback (" + others.join(", ") + "); use tools/netns-run");
  process.exit(1);
}

const work = mkdtempSync(join(tmpdir(), "lumagrid-phone-"));
const children = [];
function fail(message) {
  console.error("FAIL: " + message);
  cleanup();
  process.exit(1);
}
function cleanup() {
  for (const child of children) if (child.exitCode === null) child.kill("SIGKILL");
  try { rmSync(work, { recursive: true, force: true }); } catch (e) { /* the browser may still hold files */ }
}
function check(condition, message) {
  if (!condition) fail(message);
  console.log("ok: " + message);
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Polls `probe` (which reads the page through Playwright's isolated world: the page's policy forbids
// evaluating strings in its own) until it returns true.
async function until(probe, what, timeoutMs = 3000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await probe())) {
    if (Date.now() > deadline) throw new Error("timed out waiting for " + what);
    await sleep(10);
  }
}
const nowUs = () => (performance.timeOrigin + performance.now()) * 1000;

// One controller, 16 RGB ports of 20 lights each, no start offset: light n of port 1 is bytes 3n-3 … 3n-1.
const wiring = join(work, "hall.lpx");
execFileSync(args["make-layout"], ["large", "1", "20", "32", wiring]);
const lightsPerPort = 20;

// The wire: every change of the lit bytes, with the time the frame completed.
const probe = spawn(args.probe, [], { stdio: ["pipe", "pipe", "inherit"] });
children.push(probe);
const wire = [];
const waiters = [];
readline.createInterface({ input: probe.stdout }).on("line", (line) => {
  const message = JSON.parse(line);
  if (message.ready) return waiters.splice(0).forEach((w) => w.resolve());
  wire.push(message);
  for (const w of waiters.splice(0)) w.resolve();
});
function nextWire(timeoutMs = 3000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("no change on the wire")), timeoutMs);
    waiters.push({ resolve: () => { clearTimeout(timer); resolve(); } });
  });
}
await nextWire(5000);

// The application, told to start the server; its line on standard output names the page.
const port = 8020;
const app = spawn(args.app, ["--remote", `127.0.0.1:${port}`, wiring], {
  env: { ...process.env, QT_QPA_PLATFORM: "offscreen", XDG_DATA_HOME: join(work, "data") },
  stdio: ["ignore", "pipe", "pipe"],
});
children.push(app);
let appErr = "";
app.stderr.on("data", (d) => { appErr += d; });
const firstLine = await new Promise((resolve) => {
  readline.createInterface({ input: app.stdout }).once("line", resolve);
  setTimeout(() => resolve(""), 15000);
});
const match = /^remote: http:\/\/127\.0\.0\.1:8020\/\?token=([0-9a-f]{32})$/.exec(firstLine);
check(match !== null, "the application prints 'remote: http://127.0.0.1:8020/?token=…' (" + firstLine + ")");
const token = match[1];
const base = `http://127.0.0.1:${port}`;

const profile = mkdtempSync(join(work, "profile-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: chromiumPath,
  headless: true,
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 1,
  isMobile: true,
  hasTouch: true,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
const page = context.pages()[0] || (await context.newPage());
const consoleErrors = [];
page.on("console", (m) => { if (m.type() === "error") consoleErrors.push(m.text()); });

try {
  await page.goto(`${base}/?token=${token}`);
  await until(async () => !(await page.isDisabled("#plus1")), "the page to connect", 5000);
  check((await page.textContent("#progress")) === "正常 0 · 故障 0 · 未测 16",
        "the page shows the progress 正常 0 · 故障 0 · 未测 16");

  for (let i = 0; i < 3; ++i) await page.click("#plus1");
  await until(async () => (await page.textContent("#light")) === "4", "light 4");
  check(true, "+1 three times: the readout shows light 4");
  await page.fill("#number", String(lightsPerPort));
  await page.click("#go");
  await until(async () => (await page.textContent("#light")) === String(lightsPerPort), "the last light");
  check((await page.textContent("#where")) === "控制器 1 · 端口 1", "the readout names controller 1, port 1");

  // The wire carries exactly the last light of port 1, white.
  const last = lightsPerPort * 3;
  const expected = JSON.stringify([[1, 0, last - 3, 255], [1, 0, last - 2, 255], [1, 0, last - 1, 255]]);
  const deadline = Date.now() + 3000;
  while (!(wire.length && JSON.stringify(wire.at(-1).lit) === expected) && Date.now() < deadline) {
    await nextWire(3000).catch(() => {});
  }
  check(wire.at(-1).valid && JSON.stringify(wire.at(-1).lit) === expected,
        "the datagrams carry exactly light 20 of controller 1 port 1 lit: " + JSON.stringify(wire.at(-1).lit));

  // Marked ok: the record holds it (read back by lumagrid-cli from the database beside the file).
  await page.click("#ok");
  await until(async () => (await page.textContent("#progress")) === "正常 1 · 故障 0 · 未测 15", "the progress");
  const csvPath = join(work, "report.csv");
  execFileSync(args.cli, ["report", wiring, "--csv", csvPath]);
  const rows = readFileSync(csvPath, "utf8").trim().split("\n");
  const okRows = rows.filter((row) => /\bok\b/.test(row));
  check(okRows.length === 1 && /^1,1,/.test(okRows[0]), "the record holds controller 1 port 1 as ok: " + okRows[0]);

  if (args.screenshot) {
    await page.evaluate(() => window.scrollTo(0, 0));
    await sleep(100);
    await page.screenshot({ path: args.screenshot });
  }

  // Without the token, or with a wrong one: 401, and the wire does not change.
  await sleep(200);
  const before = JSON.stringify(wire.at(-1).lit);
  const seen = wire.length;
  const other = await context.newPage();
  for (const target of ["/", "/?token=", "/?token=0123456789abcdef0123456789abcdef", `/?token=${token}x`]) {
    const response = await other.goto(base + target);
    check(response.status() === 401, `${target.replace(token, "TOKEN")} gets 401`);
    const text = await other.textContent("body");
    check(!text.includes("正常 0") && text.includes("二维码"), "and no page, but where to find the link");
  }
  const refusedSocket = await other.evaluate((url) => new Promise((resolve) => {
    const socket = new WebSocket(url);
    socket.onopen = () => { socket.send(JSON.stringify({ action: "step", delta: 1 })); resolve("open"); };
    socket.onerror = () => resolve("refused");
  }), `ws://127.0.0.1:${port}/ws?token=0123456789abcdef0123456789abcdef`);
  check(refusedSocket === "refused", "a WebSocket with a wrong token is refused");
  await sleep(400); // ten frames
  check(wire.length === seen && JSON.stringify(wire.at(-1).lit) === before, "the wire did not change");
  check(consoleErrors.filter((e) => !e.includes("401") && !e.includes("WebSocket")).length === 0,
        "no policy violation or script error on the page: " + consoleErrors.join(" | "));

  if (args.bench) {
    const presses = Number(args.bench);
    const trips = [];
    // Real touches at the buttons' centres (Playwright's click would add its own checks to every press).
    const centre = async (selector) => {
      const box = await page.locator(selector).boundingBox();
      return [box.x + box.width / 2, box.y + box.height / 2];
    };
    const buttons = [await centre("#plus1"), await centre("#minus1")];
    for (let i = 0; i < presses; ++i) {
      const seenBefore = wire.length;
      const t0 = nowUs();
      await page.mouse.click(...buttons[i % 2]);
      while (wire.length === seenBefore) await nextWire(3000);
      trips.push((wire.at(-1).t - t0) / 1000);
      if ((i + 1) % 100 === 0) console.error(`${i + 1} presses`);
    }
    const echoes = await page.evaluate(async ({ url, count }) => {
      const socket = new WebSocket(url);
      await new Promise((resolve) => { socket.onopen = resolve; });
      const times = [];
      for (let i = 0; i < count; ++i) {
        const t0 = performance.now();
        await new Promise((resolve) => {
          socket.onmessage = (e) => { if (JSON.parse(e.data).type === "echo") resolve(); };
          socket.send(JSON.stringify({ action: "echo", id: i }));
        });
        times.push(performance.now() - t0);
        // Paced under the page's message rate limit (100 a second).
        await new Promise((resolve) => setTimeout(resolve, 12));
      }
      socket.close();
      return times;
    }, { url: `ws://127.0.0.1:${port}/ws?token=${token}`, count: presses });
    const stats = (values) => {
      const sorted = [...values].sort((a, b) => a - b);
      const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
      return { median: at(0.5), p99: at(0.99) };
    };
    const trip = stats(trips);
    const echo = stats(echoes);

    // An automatic walk step (play: the application's own timer steps the walk): for each step, when the
    // page's WebSocket got the state showing it, minus when the wire carried it, both on this process's
    // clock. The wire waits for the sender's next 40 ms pass; a page that follows the desk at once gets
    // the state before that (a negative lag); a page that waits for a poll of the desk gets it up to one
    // poll period later.
    const seen = new Map(); // light -> when the first state showing it, playing, arrived
    page.on("websocket", (socket) => socket.on("framereceived", (frame) => {
      const t = nowUs();
      try {
        const m = JSON.parse(frame.payload);
        if (m.type === "state" && m.mode === "walk" && m.playing && !seen.has(m.light)) seen.set(m.light, t);
      } catch (e) { /* not a state */ }
    }));
    await page.reload(); // a new socket, watched from its first frame
    await until(async () => !(await page.isDisabled("#plus1")), "the page to connect again", 5000);
    const follows = [];
    for (let run = 0; run < Number(args.follow || 3); ++run) {
      await page.click("#first");
      await until(async () => (await page.textContent("#light")) === "1", "light 1");
      await sleep(100);
      seen.clear();
      const from = wire.length;
      await page.click("#play");
      await until(async () => (await page.textContent("#light")) === String(lightsPerPort), "play to the end", 60000);
      await sleep(200);
      for (const change of wire.slice(from)) {
        if (!change.lit.length) continue;
        const light = Math.floor(change.lit.at(-1)[2] / 3) + 1;
        if (light > 1 && seen.has(light)) follows.push((seen.get(light) - change.t) / 1000);
        seen.delete(light); // the first frame that carried it
      }
    }
    const follow = { ...stats(follows), max: Math.max(...follows), steps: follows.length };
    console.log(JSON.stringify({ presses, roundTripMs: trip, echoFloorMs: echo,
                                 medianRatio: trip.median / echo.median, p99Ratio: trip.p99 / echo.p99,
                                 autoStepStateMinusWireMs: follow }));
  }

  // The application goes away: the page says so.
  app.kill("SIGKILL");
  await until(async () => await page.isVisible("#lost"), "the connection-lost notice", 5000);
  check((await page.textContent("#lost")).includes("连接已断开"), "the page says the connection was lost");
} catch (error) {
  console.error(appErr);
  fail(error.stack || String(error));
}
await context.close();
cleanup();
console.log("PASS");
