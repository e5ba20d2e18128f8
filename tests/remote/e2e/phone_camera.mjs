// The phone page and its camera in Debian's Chromium at a phone's size, against camera_probe (the real
// desk and server over a document that sends to a recorder). Chromium's fake camera plays a picture made
// here (left half red, right half blue); camera_probe prints every picture the camera check would read.
// Run inside tools/netns-run only (the probe listens on loopback TCP).
//
//   node phone_camera.mjs --probe CAMERA_PROBE [--screenshot OUT.png] [--screenshot-en OUT.png]
//                         [--screenshot-camera OUT.png]
//
// Exit 77: browser or driver missing (the test is skipped).
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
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

const work = mkdtempSync(join(tmpdir(), "lumagrid-camera-"));
const children = [];
function cleanup() {
  for (const child of children) if (child.exitCode === null) child.kill("SIGKILL");
  try { rmSync(work, { recursive: true, force: true }); } catch (e) { /* the browser may still hold files */ }
}
function fail(message) {
  console.error("FAIL: " + message);
  cleanup();
  process.exit(1);
}
function check(condition, message) {
  if (!condition) fail(message);
  console.log("ok: " + message);
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function until(probe, what, timeoutMs = 3000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await probe())) {
    if (Date.now() > deadline) throw new Error("timed out waiting for " + what);
    await sleep(20);
  }
}

// The fake camera's video: 320 x 240, 4:2:0, left half red and right half blue (BT.601), ten frames.
function writePicture(path) {
  const w = 320, h = 240;
  const frame = Buffer.alloc(w * h * 3 / 2);
  for (let y = 0; y < h; ++y) for (let x = 0; x < w; ++x) frame[y * w + x] = x < w / 2 ? 76 : 29;
  const u = w * h, v = u + (w / 2) * (h / 2);
  for (let y = 0; y < h / 2; ++y) for (let x = 0; x < w / 2; ++x) {
    const red = x < w / 4;
    frame[u + y * (w / 2) + x] = red ? 85 : 255;
    frame[v + y * (w / 2) + x] = red ? 255 : 107;
  }
  const parts = [Buffer.from(`YUV4MPEG2 W${w} H${h} F10:1 Ip A1:1 C420jpeg\n`)];
  for (let i = 0; i < 10; ++i) parts.push(Buffer.from("FRAME\n"), frame);
  writeFileSync(path, Buffer.concat(parts));
}

// camera_probe on `port`: its first line names the page; every later line is a JSON report.
async function startProbe(port, lang) {
  const dir = mkdtempSync(join(work, "probe-"));
  const child = spawn(args.probe, ["--port", String(port), "--dir", dir, "--lang", lang], {
    env: { ...process.env, QT_QPA_PLATFORM: "offscreen" }, stdio: ["pipe", "pipe", "inherit"] });
  children.push(child);
  const probe = { child, pictures: [], counts: [] };
  const lines = readline.createInterface({ input: child.stdout });
  probe.url = await new Promise((resolve) => {
    lines.once("line", resolve);
    setTimeout(() => resolve(""), 15000);
  });
  lines.on("line", (line) => {
    const report = JSON.parse(line);
    if (report.picture) probe.pictures.push(report);
    if (report.pictures !== undefined) probe.counts.push(report.pictures);
  });
  probe.count = async () => {
    const before = probe.counts.length;
    child.stdin.write("count\n");
    await until(async () => probe.counts.length > before, "the probe's count");
    return probe.counts.at(-1);
  };
  return probe;
}

const video = join(work, "picture.y4m");
writePicture(video);
const context = await chromium.launchPersistentContext(mkdtempSync(join(work, "profile-")), {
  executablePath: chromiumPath, headless: true, viewport: { width: 390, height: 844 }, deviceScaleFactor: 1,
  isMobile: true, hasTouch: true,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream",
         "--use-file-for-fake-video-capture=" + video],
});
const page = context.pages()[0] || (await context.newPage());
const consoleErrors = [];
page.on("console", (m) => { if (m.type() === "error") consoleErrors.push(m.text()); });
const text = async (selector) => (await page.textContent(selector)).trim();
// Whether the element lies wholly inside the first screen (no scrolling).
const onFirstScreen = async (selector) => {
  const box = await page.locator(selector).boundingBox();
  return box !== null && box.y >= 0 && box.y + box.height <= 844 && box.x + box.width <= 390;
};

try {
  // Port 0: the system chooses; the probe's line says which.
  const chinese = await startProbe(0, "zh");
  const served = /^remote: (http:\/\/127\.0\.0\.1:(\d+))\/\?token=([0-9a-f]{32})$/.exec(chinese.url);
  check(served !== null, "the probe serves the page: " + chinese.url);
  const [, base, port, token] = served;
  await page.goto(chinese.url.replace(/^remote: /, ""));
  await until(async () => !(await page.isDisabled("#plus1")), "the page to connect", 5000);

  // --- The page ---------------------------------------------------------------------------------------
  check(await page.getAttribute("html", "lang") === "zh-CN", "the page is Chinese (lang=zh-CN)");
  check(await text("#progress") === "正常 0 · 故障 0 · 未测 3", "the page shows 正常 0 · 故障 0 · 未测 3");
  for (const id of ["#next", "#ok", "#fault", "#note", "#portPick", "#back", "#plus1"]) {
    check(await onFirstScreen(id), `${id} is on the first screen at 390 × 844`);
  }
  check(await page.evaluate(() => document.documentElement.scrollWidth <= 390), "nothing is wider than the screen");
  await page.selectOption("#portPick", "1:2");
  await until(async () => (await text("#where")) === "控制器 1 · 端口 2", "port 2 chosen");
  check(true, "choosing port 2 in the list makes it current");
  await page.selectOption("#portPick", "1:3");
  await until(async () => (await text("#where")) === "控制器 1 · 端口 3", "port 3 chosen");
  await page.click("#back");
  await until(async () => (await text("#where")) === "控制器 1 · 端口 2", "back to port 2");
  check(true, "◀ goes back to the previous port");
  await page.fill("#note", "数据线松动");
  await page.click("#fault");
  await until(async () => (await text("#status")) === "故障 · 数据线松动", "the fault shown");
  await until(async () => (await page.inputValue("#note")) === "", "the note cleared");
  check(true, "after marking a fault the note field is empty and the status shows the note");
  check((await page.textContent('#portPick option[value="1:2"]')).includes("故障"), "the list shows port 2 as 故障");
  await page.selectOption("#portPick", "1:1");
  await until(async () => (await text("#where")) === "控制器 1 · 端口 1", "port 1 chosen");
  await page.click("#ok");
  await until(async () => (await text("#progress")) === "正常 1 · 故障 1 · 未测 1", "the progress after ok");
  check(await text("#where") === "控制器 1 · 端口 3", "正常 moves on to port 3, skipping port 2 (already marked)");
  if (args.screenshot) await page.screenshot({ path: args.screenshot });
  await page.click("#ok");
  await until(async () => (await text("#progress")).startsWith("所有端口都已验证"), "every port marked");
  check(await text("#where") === "控制器 1 · 端口 3", "with every port marked, 正常 stays on the port");

  // --- The camera -------------------------------------------------------------------------------------
  await page.click("#camera");
  await until(async () => chinese.pictures.length >= 8, "pictures at the camera check's source", 10000);
  const seen = chinese.pictures.at(-1);
  check(seen.width === 320 && seen.height === 240, `the pictures reach the camera source at 320 × 240 (${seen.width} × ${seen.height})`);
  check(seen.left[2] > seen.left[0] + 80 && seen.right[0] > seen.right[2] + 80,
        "left red, right blue, as the fake camera shows: " + JSON.stringify(seen));
  check(await page.isVisible("#preview"), "the page shows the preview");
  chinese.child.stdin.write("progress 2 5\n");
  await until(async () => (await text("#cameraProgress")) === "相机核对：第 2 / 5 步", "the check's progress");
  check(true, "the page shows 相机核对：第 2 / 5 步");
  if (args["screenshot-camera"]) {
    await page.locator("#preview").scrollIntoViewIfNeeded();
    await page.screenshot({ path: args["screenshot-camera"] });
  }
  await page.click("#camera");
  await until(async () => await page.isHidden("#preview"), "the preview hidden");
  await sleep(300);
  const afterStop = await chinese.count();
  await sleep(500);
  check(await chinese.count() === afterStop, "a stopped camera sends nothing more");
  check(await page.evaluate(() => localStorage.length + sessionStorage.length) === 0 &&
        (await context.cookies()).length === 0, "nothing is stored on the phone");

  // --- Bad pictures over the page's own kind of connection ----------------------------------------------
  const answers = await page.evaluate(async (url) => {
    const socket = new WebSocket(url);
    socket.binaryType = "arraybuffer";
    await new Promise((resolve) => { socket.onopen = resolve; });
    const replies = [];
    const next = () => new Promise((resolve) => {
      socket.onmessage = (e) => {
        const m = JSON.parse(e.data);
        if (m.type === "frame" || m.type === "error" || m.type === "echo") { replies.push(m); resolve(m); }
      };
    });
    let reply = next(); socket.send(new TextEncoder().encode("not a picture")); const notJpeg = await reply;
    const large = new Uint8Array(1024 * 1024 + 16); large.set([0xff, 0xd8]); large.set([0xff, 0xd9], large.length - 2);
    reply = next(); socket.send(large); const tooLarge = await reply;
    // A volley of pictures: ten seconds' worth at once.
    const canvas = document.createElement("canvas"); canvas.width = 32; canvas.height = 32;
    const jpeg = await new Promise((resolve) => canvas.toBlob((b) => b.arrayBuffer().then(resolve), "image/jpeg"));
    let frames = 0, refused = 0;
    await new Promise((resolve) => {
      socket.onmessage = (e) => {
        const m = JSON.parse(e.data);
        if (m.type === "frame") ++frames;
        else if (m.frame) ++refused;
        if (frames + refused === 150) resolve();
      };
      for (let i = 0; i < 150; ++i) socket.send(jpeg);
    });
    reply = next(); socket.send(JSON.stringify({ action: "echo", id: 1 })); const echo = await reply;
    socket.close();
    return { notJpeg, tooLarge, frames, refused, echo };
  }, `ws://127.0.0.1:${port}/ws?token=${token}`);
  check(answers.notJpeg.frame && answers.notJpeg.message === "相机画面不是 JPEG 图片", "not a JPEG: refused with an answer");
  check(answers.tooLarge.frame && answers.tooLarge.message.startsWith("相机画面太大"), "too large: refused with an answer");
  check(answers.refused > 0 && answers.frames >= 30, `too many a second: ${answers.refused} of 150 refused, ${answers.frames} taken`);
  check(answers.echo.type === "echo", "the connection stays usable after every refusal");

  // --- No token, no pictures -----------------------------------------------------------------------------
  // The volley's last pictures may still be on their way to the camera source: the count settles first.
  let before = await chinese.count();
  for (let tries = 0; tries < 20; ++tries) {
    await sleep(300);
    const now = await chinese.count();
    if (now === before) break;
    before = now;
  }
  const other = await context.newPage();
  const refusal = await other.goto(base + "/");
  check(refusal.status() === 401, "the page without the token: 401");
  const body = await other.textContent("body");
  check(body.includes("二维码") && body.includes("QR code") && body.includes("远程控制"),
        "the 401 page says to scan the QR code in 调试 > 远程控制…, in Chinese and English");
  const refused = await other.evaluate(async (url) => new Promise((resolve) => {
    const socket = new WebSocket(url);
    socket.onopen = () => { socket.send(new Uint8Array([0xff, 0xd8, 0xff, 0xd9])); resolve("open"); };
    socket.onerror = () => resolve("refused");
  }), `ws://127.0.0.1:${port}/ws?token=0123456789abcdef0123456789abcdef`);
  check(refused === "refused", "a WebSocket with a wrong token is refused");
  await sleep(300);
  check(await chinese.count() === before, "and no picture arrived");
  await other.close();

  // --- English ------------------------------------------------------------------------------------------
  const english = await startProbe(0, "en");
  await page.goto(english.url.replace(/^remote: /, ""));
  await until(async () => !(await page.isDisabled("#plus1")), "the English page to connect", 5000);
  check(await page.getAttribute("html", "lang") === "en", "with --lang en the page is English (lang=en)");
  check(await text("#next") === "Next untested port" && await text("#progress") === "OK 0 · fault 0 · untested 3",
        "its texts are English: " + await text("#progress"));
  const visible = await page.evaluate(() => document.body.innerText);
  check(!/[\u4e00-\u9fff]/.test(visible), "no Chinese left on the English page");
  for (const id of ["#next", "#ok", "#fault", "#note", "#portPick", "#back"]) {
    check(await onFirstScreen(id), `${id} is on the first screen at 390 × 844 in English`);
  }
  check(await page.evaluate(() => document.documentElement.scrollWidth <= 390), "nothing is wider than the screen in English");
  if (args["screenshot-en"]) await page.screenshot({ path: args["screenshot-en"] });
  check(consoleErrors.filter((e) => !e.includes("401") && !e.includes("WebSocket")).length === 0,
        "no policy violation or script error on the page: " + consoleErrors.join(" | "));
} catch (error) {
  fail(error.stack || String(error));
}
await context.close();
cleanup();
console.log("PASS");
