// Installing a newer release from the start page through the real client,
// in a headful window on the tests' X server: the native confirmation box,
// the download from the loopback update server with a signature made by the
// minisign tool, the progress window while the transfer runs, the installer
// placed in a fresh folder of the client's temporary folder and handed to a
// recording `wine`, and the client's end with status 0, its runtime with it.
// And the ways it does not happen: Cancel, a tampered package, no newer
// release.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { randomBytes } from "node:crypto";

import { consoleOfCurrentDocument, shownClientWindows, startClient, testDir } from "./lib/client.mjs";
import { descendants, stillRunning } from "./lib/processes.mjs";
import { removeTempDirs, sign, tempDir } from "./lib/releases.mjs";
import { rowBands, windowArea, windowPicture, windowProperty } from "./lib/x11.mjs";
import { startUpdateServer } from "../tests/servers/update_server.mjs";
import { UPDATE_PORT } from "./lib/settings.mjs";

const ARTIFACTS = path.join(path.dirname(fileURLToPath(import.meta.url)), "artifacts");
mkdirSync(ARTIFACTS, { recursive: true });

const TEST_TIME_LIMIT_MS = 180000;
const hasDisplay = Boolean(process.env.DISPLAY);
const hasTool = (name) => spawnSync("sh", ["-c", `command -v ${name}`]).status === 0;

const QUESTION =
  "Version i ri Zolvi ka dale: v0.3.0\n\nA do ta instaloni tani? Aplikacioni do te rinis automatikisht.";
const CHECK_PATH = "/api/updates/windows/x86_64/0.2.0";
// The progress window's title and first line.
const PROGRESS_TITLE = "Downloading Zolvi 0.3.0";
const DOWNLOAD_PATH = "/download/Zolvi-0.3.0-setup.exe";
// The client's own arguments, which the installer is to start it with again.
const CLIENT_ARGS = ["--profile=work", "two words", "x/y", "C:\\My Files\\"];
// A setup program as far as the client can tell, large enough to arrive in
// several pieces.
const INSTALLER = Buffer.concat([Buffer.from("MZ"), randomBytes(400 * 1024)]);

function release(signature) {
  return {
    version: "0.3.0",
    notes: "Faster sign-in",
    url: `https://127.0.0.1:${UPDATE_PORT}${DOWNLOAD_PATH}`,
    signature,
  };
}

async function waitUntil(condition, what) {
  for (let i = 0; i < 1200; i++) {
    if (await condition()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`gave up waiting: ${what}`);
}

// The visible windows titled exactly `title` on the tests' X server.
function windowsNamed(title) {
  const found = spawnSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { encoding: "utf8" });
  return found.stdout.split("\n").filter(Boolean);
}

// A picture of the whole screen for a person to look at; not an assertion.
function screenshot(name) {
  if (!hasTool("import")) return;
  const taken = spawnSync("import", ["-window", "root", path.join(ARTIFACTS, name)]);
  if (taken.status !== 0) process.stderr.write(`screenshot ${name} not taken\n`);
}

// A picture of a box that is still being drawn when the page hears of it:
// taken again while the screen still changes, a few times at most.
async function screenshotOnceDrawn(name) {
  if (!hasTool("import") || !hasTool("compare")) return screenshot(name);
  const file = path.join(ARTIFACTS, name);
  const previous = path.join(ARTIFACTS, `.previous-${name}`);
  spawnSync("import", ["-window", "root", previous]);
  for (let i = 0; i < 20; i++) {
    await new Promise((r) => setTimeout(r, 100));
    spawnSync("import", ["-window", "root", file]);
    const compared = spawnSync("compare", ["-metric", "AE", previous, file, "null:"], { encoding: "utf8" });
    if (Number.parseFloat(compared.stderr) === 0) break;
    spawnSync("cp", [file, previous]);
  }
  rmSync(previous, { force: true });
}

describe("installing an update from the start page", { skip: !hasDisplay || !hasTool("xdotool") }, () => {
  let updates;
  const clients = [];

  before(async () => {
    updates = await startUpdateServer({ port: UPDATE_PORT });
  });

  after(async () => {
    for (const client of clients) await client.close().catch(() => {});
    await updates.stop();
    removeTempDirs();
  });

  // Starts the client headful with its own temporary folder and a recording
  // `wine` first on PATH, while the update server refuses every check (so no
  // box opens before the test listens); then gives the server `rules` and
  // loads the start page again, with `onDialog` handling its boxes: that
  // load's check is the one under test.
  async function openWithUpdateRules(rules, onDialog) {
    updates.setRules([]);
    updates.requests.length = 0;
    const temp = tempDir("zolvi-install-temp-");
    const bin = tempDir("zolvi-install-bin-");
    const record = path.join(bin, "record");
    writeFileSync(
      path.join(bin, "wine"),
      `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a"; done > '${record}.part'\nmv '${record}.part' '${record}'\n`,
      { mode: 0o755 },
    );
    const client = await startClient({
      headless: false,
      // A busy machine can take longer than the helper's 20 s to show the
      // first page; the test is about what follows.
      timeoutMs: 90000,
      args: CLIENT_ARGS,
      env: {
        SSL_CERT_FILE: path.join(testDir(), "testca", "ca.pem"),
        TMPDIR: temp,
        PATH: `${bin}:${process.env.PATH}`,
      },
    });
    clients.push(client);
    Object.assign(client, { temp, record, dialogs: [] });
    client.console = await consoleOfCurrentDocument(client.page);
    await waitUntil(() => updates.requests.length > 0, "the first load's check");

    updates.setRules(rules);
    updates.requests.length = 0;
    client.page.on("dialog", async (dialog) => {
      client.dialogs.push({ type: dialog.type(), message: dialog.message() });
      await onDialog(dialog);
    });
    await client.page.reload();
    return client;
  }

  const updateLines = (client) => client.console.filter((line) => line.text.startsWith("[update]"));
  const placedFolders = (client) => readdirSync(client.temp).filter((name) => name.startsWith("Zolvi-"));
  const requested = () => updates.requests.map((r) => `${r.method} ${r.url}`);

  test("OK downloads, places and starts the installer, and the client ends with status 0", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const client = await openWithUpdateRules(
      [
        { path: CHECK_PATH, json: release(sign(INSTALLER)) },
        { path: DOWNLOAD_PATH, body: INSTALLER, contentType: "application/octet-stream", holdAfterBytes: 100000 },
      ],
      async (dialog) => {
        await screenshotOnceDrawn("update-confirm-box.png");
        await dialog.accept();
      },
    );

    // While the transfer waits halfway, the progress window shows.
    await waitUntil(() => updates.heldCount === 1, "the download to reach the server");
    const runtime = descendants(client.proc.pid);
    assert.ok(runtime.length > 1, "the runtime's browser and its helpers run");
    await waitUntil(() => windowsNamed(PROGRESS_TITLE).length === 1, "the progress window");
    const [progress] = windowsNamed(PROGRESS_TITLE);
    screenshot("update-progress-window.png");
    // It says what it downloads, stands over the client's window as its
    // transient, centred on it, and its texts read at 4.5:1 or better.
    const [main] = shownClientWindows();
    assert.equal(windowProperty(progress, "_NET_WM_NAME"), PROGRESS_TITLE);
    assert.equal(Number(windowProperty(progress, "WM_TRANSIENT_FOR")), Number(main));
    const [over, under] = [windowArea(progress), windowArea(main)];
    const centre = (area) => [area.x + area.width / 2, area.y + area.height / 2];
    for (const [i, axis] of ["x", "y"].entries()) {
      assert.ok(Math.abs(centre(over)[i] - centre(under)[i]) <= 1, `centred in ${axis}: ${JSON.stringify({ over, under })}`);
    }
    // Top to bottom: the heading, the bar (coloured where it is filled:
    // the transfer waits a quarter of the way), the amount.
    const { background, bands } = rowBands(windowPicture(progress));
    assert.deepEqual(bands.map((band) => band.coloured), [false, true, false], JSON.stringify(bands));
    for (const text of bands.filter((band) => !band.coloured)) {
      assert.ok(text.contrast >= 4.5, `text at ${text.contrast.toFixed(2)}:1 on ${background}: ${JSON.stringify(bands)}`);
    }
    updates.releaseHeld();

    assert.equal(await client.exited, 0);
    assert.deepEqual(client.dialogs, [{ type: "confirm", message: QUESTION }]);
    assert.deepEqual(requested(), [`GET ${CHECK_PATH}`, `GET ${DOWNLOAD_PATH}`]);
    assert.equal(updates.requests[1].headers.accept, "application/octet-stream");

    // The installer in a fresh private folder, and wine given it with the
    // passive mode's arguments and the client's own.
    const folders = placedFolders(client);
    assert.equal(folders.length, 1, folders.join());
    assert.match(folders[0], /^Zolvi-0\.3\.0-updater-[A-Za-z0-9]{6}$/);
    const folder = path.join(client.temp, folders[0]);
    assert.deepEqual(readdirSync(folder), ["Zolvi-0.3.0-installer.exe"]);
    const installer = path.join(folder, "Zolvi-0.3.0-installer.exe");
    assert.ok(readFileSync(installer).equals(INSTALLER), "the installer holds the served bytes");
    await waitUntil(() => existsSync(client.record), "wine to be started");
    assert.deepEqual(readFileSync(client.record, "utf8").split("\n").slice(0, -1), [
      installer,
      "/P",
      "/R",
      "/UPDATE",
      "/ARGS",
      ...CLIENT_ARGS,
    ]);

    // Nothing of the runtime stays behind, and the progress window went
    // with the client.
    await waitUntil(() => stillRunning(runtime).length === 0, "the runtime to end");
    assert.deepEqual(windowsNamed(PROGRESS_TITLE), []);
  });

  test("Cancel downloads nothing and the client goes on", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    let dismissed;
    const boxClosed = new Promise((resolve) => (dismissed = resolve));
    const client = await openWithUpdateRules(
      [
        { path: CHECK_PATH, json: release(sign(INSTALLER)) },
        { path: DOWNLOAD_PATH, body: INSTALLER, contentType: "application/octet-stream" },
      ],
      async (dialog) => {
        await dialog.dismiss();
        dismissed();
      },
    );
    await boxClosed;

    // A check of its own through the bridge and the server after the box:
    // a download that Cancel had started would have been asked for first.
    const version = await client.page.evaluate(() => ScriptBridge.updater.check().then((update) => update.version));
    assert.equal(version, "0.3.0");
    assert.deepEqual(requested(), [`GET ${CHECK_PATH}`, `GET ${CHECK_PATH}`]);
    assert.deepEqual(client.dialogs, [{ type: "confirm", message: QUESTION }]);
    assert.deepEqual(
      updateLines(client).map((line) => [line.type, line.text]),
      [["log", "[update] New version available: 0.3.0"]],
    );
    assert.deepEqual(placedFolders(client), []);
    assert.equal(existsSync(client.record), false);
    assert.equal(client.proc.exitCode, null);
  });

  test("a tampered package after OK is one warning, no folder, and the client goes on", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const tampered = Buffer.from(INSTALLER);
    tampered[1000] ^= 0x01;
    const client = await openWithUpdateRules(
      [
        { path: CHECK_PATH, json: release(sign(INSTALLER)) },
        { path: DOWNLOAD_PATH, body: tampered, contentType: "application/octet-stream" },
      ],
      (dialog) => dialog.accept(),
    );

    await waitUntil(() => updateLines(client).length === 2, "the warning");
    assert.deepEqual(
      updateLines(client).map((line) => [line.type, line.text]),
      [
        ["log", "[update] New version available: 0.3.0"],
        ["warning", "[update] Check failed: The signature verification failed"],
      ],
    );
    assert.deepEqual(client.dialogs, [{ type: "confirm", message: QUESTION }]);
    assert.deepEqual(requested(), [`GET ${CHECK_PATH}`, `GET ${DOWNLOAD_PATH}`]);
    assert.deepEqual(placedFolders(client), []);
    assert.equal(existsSync(client.record), false);
    // The progress window closed with the transfer; the page still answers.
    await waitUntil(() => windowsNamed(PROGRESS_TITLE).length === 0, "the progress window to close");
    assert.equal(await client.page.evaluate(() => document.getElementById("submit-btn").disabled), false);
    assert.equal(client.proc.exitCode, null);
  });

  test("no newer release is one console line and no box", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const client = await openWithUpdateRules([{ path: CHECK_PATH, status: 204 }], (dialog) => dialog.dismiss());
    await waitUntil(() => updateLines(client).length === 1, "the console line");
    // A bridge round trip later, still one line and no box.
    assert.equal(await client.page.evaluate(() => ScriptBridge.updater.check()), null);
    assert.deepEqual(
      updateLines(client).map((line) => [line.type, line.text]),
      [["log", "[update] No updates available"]],
    );
    assert.deepEqual(client.dialogs, []);
    assert.deepEqual(requested(), [`GET ${CHECK_PATH}`, `GET ${CHECK_PATH}`]);
    assert.deepEqual(placedFolders(client), []);
    assert.equal(client.proc.exitCode, null);
  });
});
