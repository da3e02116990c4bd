// zolvi.exe under Wine with a real page: the stand-in runtime's web views
// stand in front of Debian's Chromium (lib/chromium_page.mjs), so the start
// page the host serves runs as it does in WebView2, against the loopback
// platform and update servers the browser suite uses. The flows the browser
// suite runs against the Linux client, here through the Windows host: the
// start, the sign-in and its hand-over, the update prompt, the link hook and
// the opener, a new window of the local origin and the end.
import { after, afterEach, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";

import { signRelease } from "../lib/sign_release.mjs";
import { formInPage } from "../lib/start_page.mjs";
import { startPlatformServer } from "../servers/platform_server.mjs";
import { startUpdateServer } from "../servers/update_server.mjs";
import { LOCAL_ORIGIN, StandInClient } from "./lib/stand_in.mjs";
import {
  buildDir, buildSetting, linuxPath, program, setting, staged, waitFor, wine, windowsPath, windowsTitled, windowsVariable,
  xdotool,
} from "./lib/wine.mjs";

const TEST_TIME_LIMIT_MS = 180000;
const START_PAGE = `${LOCAL_ORIGIN}/`;
const FILL_ALL_FIELDS = "Plotëso të gjitha fushat";
const LOGIN_FAILED = "Login deshtoi";
const CONNECTION_FAILED = "Lidhja deshtoi. Kontrollo internetin.";
const QUESTION = "Version i ri Zolvi ka dale: v9.0.0\n\nA do ta instaloni tani? Aplikacioni do te rinis automatikisht.";
const notAllowed = (name) => `Command ${name} not allowed by ACL`;

// The servers the build talks to: the platform's sign-in, and the update
// check at https://localhost:<port>/... (Wine checks the certificate's name).
const SERVER_URL = buildSetting("ZOLVI_SERVER_URL");
const SERVER_PORT = Number(new URL(SERVER_URL).port);
const UPDATE_PORT = Number(new URL(buildSetting("ZOLVI_UPDATE_ENDPOINT").replaceAll(/\{\{\w+\}\}/g, "x")).port);
const CHECK_PATH = "/api/updates/windows/x86_64/0.2.0";
const DOWNLOAD_PATH = "/download/zolvi-9.0.0-setup.exe";

let scratch;
const startedClients = new Set();

// Starts zolvi.exe with a real page. The updater trusts the test CA through
// SSL_CERT_FILE, the page's requests through the runtime's arguments (the
// test CA's key hash, as the browser suite passes it).
async function start({ env = {}, onDialog = null, loaded = true, ...options } = {}) {
  const spki = readFileSync(path.join(setting("ZOLVI_TEST_DIR"), "testca", "spki.txt"), "utf8").trim();
  const client = await StandInClient.start({
    page: "chromium",
    pageOptions: { onDialog },
    env: {
      SSL_CERT_FILE: windowsPath(path.join(setting("ZOLVI_TEST_DIR"), "testca", "ca.pem")),
      WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: `--ignore-certificate-errors-spki-list=${spki}`,
      ...env,
    },
    ...options,
  });
  startedClients.add(client);
  if (loaded) await client.page.loaded(START_PAGE);
  return client;
}

// The client's temporary folder: the prefix's, which Wine sets for every
// program it starts whatever this process's TMP says.
let tempFolder;

// A profile folder that outlives one start of the client.
function newProfile() {
  return mkdtempSync(path.join(scratch, "profile-"));
}

// How the client ended, waited for (a guard against a client that never
// does, as waitFor's).
async function endOf(client) {
  let ended = null;
  client.end().then((result) => (ended = result));
  return waitFor("the client to end", () => ended);
}

// Closes the window and checks what every run must end with: status 0 and
// no fault of the host's against the runtime's rules, nor of the mapping's.
async function closeCleanly(client) {
  await client.command({ do: "close" });
  const ended = await endOf(client);
  assert.equal(ended.code, 0, ended.stderr);
  assert.deepEqual(client.faults(), [], "the host kept the runtime's rules");
  assert.deepEqual(client.page.faults, [], "the page's side mapped everything");
  return ended;
}

const formState = (page) => page.evaluate(formInPage);

// The start page has put the focus into a field: the last thing it does at
// load.
function focused(page) {
  return page.until("the start page's focus", () =>
    ["username", "password"].includes(document.activeElement?.id) && document.activeElement.id);
}

// Submits the form with the button and waits for its outcome: the error
// line shown, or CONNECTED.
async function submit(page) {
  await page.click("#submit-btn");
  await page.until("the sign-in's outcome", () =>
    document.getElementById("error-msg").classList.contains("show") ||
    document.getElementById("submit-btn").textContent === "CONNECTED");
  return formState(page);
}

async function fill(page, { username, password, remember }) {
  await page.type("#username", username);
  await page.type("#password", password);
  if ((await formState(page)).remember !== remember) await page.click("#remember-username");
}

const storage = (page) => page.evaluate(() => ({ local: { ...localStorage }, session: { ...sessionStorage } }));
const updateLines = (view) => view.console.filter((line) => line.text.startsWith("[update]"));
// The updater's folders in the client's temporary folder that `earlier`
// (an earlier reading) did not have.
const placed = (earlier = []) =>
  readdirSync(tempFolder).filter((name) => name.startsWith("Zolvi-") && !earlier.includes(name));

before(async () => {
  scratch = mkdtempSync(path.join(os.tmpdir(), "zolvi-wine-real-page-"));
  tempFolder = linuxPath(await windowsVariable("TEMP"));
});

afterEach(async () => {
  // Only clients a failed test left behind are still here.
  for (const client of startedClients) await client.dispose();
  startedClients.clear();
});

after(() => {
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

describe("zolvi.exe with a real page", { concurrency: false }, () => {
  let platform;
  let updates;

  before(async () => {
    platform = await startPlatformServer({ port: SERVER_PORT });
    updates = await startUpdateServer({ port: UPDATE_PORT, rules: [{ path: CHECK_PATH, status: 204 }] });
  });

  after(async () => {
    await platform?.stop();
    await updates?.stop();
  });

  test("the start page and its files come from the host; a new start clears the token and fills in the name", {
    timeout: TEST_TIME_LIMIT_MS,
  }, async () => {
    const profile = newProfile();
    const env = { WEBVIEW2_USER_DATA_FOLDER: windowsPath(profile) };
    const client = await start({ env });
    const { page } = client;
    const view = page.main;

    // Each file the page asked for, answered by the host with the asset
    // table's bytes, and in use: the style sheet applied, the script run,
    // the logo drawn from its SVG.
    const answered = (file) => client.events("response").find((r) => r.view === view.name && r.uri === `${LOCAL_ORIGIN}/${file}`);
    for (const [file, asset] of [["", "index.html"], ["styles.css"], ["main.js"], ["zolvi-logo.svg"]]) {
      const response = answered(file);
      assert.ok(response && response.status === 200, `/${file} is answered by the host`);
      assert.ok(Buffer.from(response.body, "base64").equals(staged(asset ?? file)), `/${file}: the asset's bytes`);
    }
    assert.deepEqual(
      await page.evaluate(() => ({
        title: document.title,
        version: document.getElementById("version").textContent,
        rules: document.styleSheets[0].cssRules.length > 0,
        logo: document.querySelector(".logo-img").naturalWidth > 0,
        bridge: typeof ScriptBridge.updater.check,
      })),
      { title: "Zolvi", version: "v0.2.0", rules: true, logo: true, bridge: "function" },
    );
    // What the page gets is what the host answered: its status, its
    // headers, its bytes.
    const fetched = await page.evaluate(async () => {
      const response = await fetch("/main.js?v=2");
      return {
        status: response.status,
        type: response.headers.get("content-type"),
        origin: response.headers.get("access-control-allow-origin"),
        bytes: [...new Uint8Array(await response.arrayBuffer())],
      };
    });
    assert.deepEqual({ ...fetched, bytes: undefined }, {
      status: 200, type: "text/javascript", origin: LOCAL_ORIGIN, bytes: undefined,
    });
    assert.ok(Buffer.from(fetched.bytes).equals(staged("main.js")), "the script's bytes as the host sent them");
    assert.deepEqual(
      view.console.filter((line) => line.text.startsWith("[Zolvi]")).map((line) => [line.type, line.text]),
      [["info", "[Zolvi] Session token cleared; remembered username kept"]],
    );
    assert.equal(await focused(page), "username");
    await page.evaluate(() => {
      localStorage.setItem("zolvi_username", "besa");
      localStorage.setItem("vardo_jwt", "stale.jwt.value");
      localStorage.setItem("other", "kept");
      sessionStorage.setItem("draft", "x");
    });
    await closeCleanly(client);

    // The next start, with the same profile: the token and the session are
    // gone, the name is filled in, and the password field has the focus.
    const again = await start({ env });
    assert.deepEqual(await storage(again.page), { local: { zolvi_username: "besa", other: "kept" }, session: {} });
    assert.equal(await focused(again.page), "password");
    assert.deepEqual(await formState(again.page), {
      button: "CONNECT", disabled: false, error: null, username: "besa", password: "", remember: true, focus: "password",
    });
    await closeCleanly(again);
  });

  test("sign-in: the required fields, a refusal, a server out of reach, then the hand-over to the platform", {
    timeout: TEST_TIME_LIMIT_MS,
  }, async () => {
    platform.reset();
    const profile = newProfile();
    const env = { WEBVIEW2_USER_DATA_FOLDER: windowsPath(profile) };
    const client = await start({ env });
    const { page } = client;
    await focused(page);

    // Empty fields: the page's own required check keeps the form from being
    // sent.
    await page.click("#submit-btn");
    assert.deepEqual(await formState(page), {
      button: "CONNECT", disabled: false, error: null, username: "", password: "", remember: false, focus: "username",
    });
    // Blanks pass that check; the page's script catches them.
    await fill(page, { username: "   ", password: "  ", remember: false });
    assert.equal((await submit(page)).error, FILL_ALL_FIELDS);
    assert.equal(platform.logins.length, 0, "nothing was sent");

    // Refused.
    platform.setReply({ status: 401, json: {} });
    await fill(page, { username: "ana.k", password: "pass word", remember: true });
    const refused = await submit(page);
    assert.deepEqual([refused.error, refused.button, refused.disabled], [LOGIN_FAILED, "CONNECT", false]);
    assert.equal(platform.logins.length, 1);
    assert.equal(platform.logins[0].body, '{"username":"ana.k","password":"pass word","remember":false}');
    assert.equal(platform.logins[0].headers.origin, LOCAL_ORIGIN);

    // Out of reach.
    await platform.stop();
    try {
      const unreachable = await submit(page);
      assert.deepEqual([unreachable.error, unreachable.button], [CONNECTION_FAILED, "CONNECT"]);
      assert.equal(page.main.console.filter((line) => line.text.startsWith("[connect]")).length, 1);
    } finally {
      platform = await startPlatformServer({ port: SERVER_PORT });
    }

    // Accepted: the name remembered, then, half a second later, the window
    // at the platform's address with the token in the fragment.
    const token = "tok3n+Xy/Zw==.é";
    platform.setReply({ status: 200, json: { token } });
    assert.equal((await submit(page)).button, "CONNECTED");
    const handedOver = `${SERVER_URL}/#token=tok3n%2BXy%2FZw%3D%3D.%C3%A9`;
    await page.loaded(handedOver);
    assert.equal(await page.until("the platform's page", () => document.getElementById("token")?.textContent), token);
    const starting = client.events("navigation-starting");
    assert.ok(starting.length >= 2, "the host saw the hand-over start");
    assert.ok(platform.requests.every((r) => !r.requestLine.includes("tok3n")), "the token stayed in the fragment");

    // The platform's page has the bridge, and the bridge refuses it
    // everything.
    const refusals = await page.evaluate(async (names) => {
      const results = [];
      for (const name of names) {
        try {
          results.push({ resolved: await ScriptBridge.core.invoke(name, {}) });
        } catch (failure) {
          results.push({ rejected: failure instanceof Error ? failure.message : failure });
        }
      }
      return results;
    }, ["plugin:app|version", "plugin:updater|check", "plugin:opener|open_url"]);
    assert.deepEqual(refusals, ["plugin:app|version", "plugin:updater|check", "plugin:opener|open_url"].map(
      (name) => ({ rejected: notAllowed(name) })));
    await closeCleanly(client);

    // The next start fills in the remembered name.
    const again = await start({ env });
    assert.deepEqual(await storage(again.page), { local: { zolvi_username: "ana.k" }, session: {} });
    assert.equal((await formState(again.page)).username, "ana.k");
    await closeCleanly(again);
  });

  describe("the update prompt", () => {
    const scratchInstaller = () => path.join(scratch, "installer");
    let installer;
    let signature;

    before(() => {
      // A windowed setup program that takes a while to unpack and check
      // itself before it records how it was started.
      installer = program("recording_setup.exe");
      mkdirSync(scratchInstaller(), { recursive: true });
      signature = signRelease(installer, {
        key: path.join(buildDir(), "keys", "release.key"), name: path.posix.basename(DOWNLOAD_PATH), version: "9.0.0",
        signatureFile: path.join(scratchInstaller(), "setup.minisig"),
      });
    });

    function offer(body) {
      updates.requests.length = 0;
      updates.setRules([
        {
          path: CHECK_PATH,
          json: { version: "9.0.0", notes: "Faster sign-in", url: `https://localhost:${UPDATE_PORT}${DOWNLOAD_PATH}`, signature },
        },
        { path: DOWNLOAD_PATH, body, contentType: "application/octet-stream" },
      ]);
    }
    const requested = () => updates.requests.map((r) => `${r.method} ${r.url}`);

    after(() => updates.setRules([{ path: CHECK_PATH, status: 204 }]));

    test("Cancel: the box's text, then nothing is downloaded and the client goes on", { timeout: TEST_TIME_LIMIT_MS }, async () => {
      offer(readFileSync(installer));
      const earlier = placed();
      const client = await start({ onDialog: () => false });
      const { page } = client;
      await waitFor("the box", () => page.dialogs.length > 0);
      assert.deepEqual(page.dialogs.map((d) => [d.type, d.message, d.shown]), [["confirm", QUESTION, true]]);
      // A check of its own after the box: a download Cancel had started
      // would have been asked for first.
      assert.equal(await page.evaluate(() => ScriptBridge.updater.check().then((update) => update.version)), "9.0.0");
      assert.deepEqual(requested(), [`GET ${CHECK_PATH}`, `GET ${CHECK_PATH}`]);
      assert.deepEqual(updateLines(page.main).map((line) => [line.type, line.text]),
        [["log", "[update] New version available: 9.0.0"]]);
      assert.deepEqual(placed(earlier), []);
      assert.equal(client.client.child.exitCode, null, "the client goes on");
      await closeCleanly(client);
    });

    test("OK: downloads, verifies, hands the installer to a setup program and ends with 0 once it is up", {
      timeout: TEST_TIME_LIMIT_MS,
    }, async () => {
      offer(readFileSync(installer));
      const record = path.join(scratch, "installer.jsonl");
      rmSync(record, { force: true });
      const args = ["--mode=x", "two words"];
      const client = await start({
        args,
        onDialog: () => true,
        loaded: false,
        env: { ZOLVI_RECORD_FILE: windowsPath(record), ZOLVI_RECORD_READY_AFTER_MS: "1500" },
      });
      // The client records when it ends; the installer must be up by then.
      let recordedAtExit = null;
      let ended = null;
      client.ended.then((result) => {
        recordedAtExit = existsSync(record) ? readFileSync(record, "utf8") : "";
        ended = result;
      });
      await waitFor("the box", () => client.page.dialogs.length > 0);
      assert.deepEqual(client.page.dialogs.map((d) => [d.type, d.message, d.shown]), [["confirm", QUESTION, true]]);
      const { code, stderr } = await waitFor("the client to end", () => ended);
      assert.equal(code, 0, `the hand-off ends the client with 0: ${stderr}`);
      assert.deepEqual(requested(), [`GET ${CHECK_PATH}`, `GET ${DOWNLOAD_PATH}`]);
      assert.ok(recordedAtExit, "the installer had started and recorded before the client ended");
      const [started] = recordedAtExit.trim().split("\n").map((line) => JSON.parse(line));
      assert.match(path.win32.basename(started.module), /^Zolvi-9\.0\.0-installer\.exe$/);
      assert.match(path.win32.basename(path.win32.dirname(started.module)), /^Zolvi-9\.0\.0-updater-[A-Za-z0-9]{6}$/);
      assert.equal(path.dirname(linuxPath(path.win32.dirname(started.module))), tempFolder, "in the client's temporary folder");
      assert.ok(readFileSync(linuxPath(started.module)).equals(readFileSync(installer)), "the verified bytes");
      assert.equal(started.commandLine, `"${started.module}" /P /R /UPDATE /ARGS --mode=x "two words"`);
      assert.deepEqual(client.faults(), []);
      // The setup program waits for input; it is done with.
      await wine("taskkill", ["/F", "/IM", "Zolvi-9.0.0-installer.exe"]);
      rmSync(path.dirname(linuxPath(started.module)), { recursive: true, force: true });
    });

    test("a tampered package: one warning, nothing left, and the client goes on", { timeout: TEST_TIME_LIMIT_MS }, async () => {
      const tampered = Buffer.from(readFileSync(installer));
      tampered[1000] ^= 0x01;
      offer(tampered);
      const earlier = placed();
      const client = await start({ onDialog: () => true });
      const { page } = client;
      await waitFor("the warning", () => updateLines(page.main).length === 2);
      assert.deepEqual(updateLines(page.main).map((line) => [line.type, line.text]), [
        ["log", "[update] New version available: 9.0.0"],
        ["warning", "[update] Check failed: The signature verification failed"],
      ]);
      assert.deepEqual(requested(), [`GET ${CHECK_PATH}`, `GET ${DOWNLOAD_PATH}`]);
      assert.deepEqual(placed(earlier), []);
      assert.equal(await page.evaluate(() => document.getElementById("submit-btn").disabled), false);
      assert.equal(client.client.child.exitCode, null, "the client goes on");
      await closeCleanly(client);
    });
  });

  test("the link hook sends a new-window link to the default browser; the opener opens and reveals", {
    timeout: TEST_TIME_LIMIT_MS,
  }, async () => {
    // The prefix's https handler: a recording program, as a browser would
    // register itself.
    const handler = `"${windowsPath(program("recording_program.exe"))}" "%1"`;
    const added = await wine("reg", ["add", "HKCR\\https\\shell\\open\\command", "/ve", "/d", handler, "/f"]);
    assert.equal(added.code, 0, added.stderr);
    const record = path.join(scratch, "https.jsonl");
    rmSync(record, { force: true });
    const client = await start({ env: { ZOLVI_RECORD_FILE: windowsPath(record) } });
    const { page } = client;
    const recorded = () => (existsSync(record) ? readFileSync(record, "utf8").trim().split("\n").map((l) => JSON.parse(l)) : []);
    const handlerLine = (address) => `"${windowsPath(program("recording_program.exe"))}" "${address}"`;

    // A _blank link of a web address in the start page, clicked.
    const link = "https://platform.example/help?q=a%20b";
    await page.evaluate((href) => {
      const a = document.createElement("a");
      a.id = "help";
      a.href = href;
      a.target = "_blank";
      a.textContent = "Help";
      document.body.append(a);
    }, link);
    await page.click("#help");
    await waitFor("the browser to be started", () => recorded().length === 1);
    assert.equal(recorded()[0].commandLine, handlerLine(link));
    assert.equal(page.main.current.uri, START_PAGE, "the window stays on the start page");
    assert.deepEqual(client.events("new-window"), [], "no window of the web view's own");

    // The opener's open.
    const other = "https://platform.example/other";
    assert.equal(await page.evaluate((url) => ScriptBridge.opener.openUrl(url).then(() => "opened"), other), "opened");
    await waitFor("the second start", () => recorded().length === 2);
    assert.equal(recorded()[1].commandLine, handlerLine(other));

    // And its reveal: two files of one folder, one file manager window.
    const name = `zolvi-reveal-real-${process.pid}`;
    const folder = path.join(scratch, name);
    mkdirSync(folder);
    for (const file of ["notes.txt", "setup.log"]) writeFileSync(path.join(folder, file), "x");
    const paths = ["notes.txt", "setup.log"].map((file) => windowsPath(path.join(folder, file)));
    assert.equal(await page.evaluate((p) => ScriptBridge.opener.revealItemInDir(p).then(() => "shown"), paths), "shown");
    const shown = await waitFor("the file manager's window", () => windowsTitled(name).then((ids) => ids.length && ids));
    assert.equal(shown.length, 1);
    await xdotool("windowclose", shown[0]);
    await closeCleanly(client);
  });

  test("a new window of the local origin is served as the first; closing the last window ends with 0", {
    timeout: TEST_TIME_LIMIT_MS,
  }, async () => {
    const client = await start();
    const { page } = client;
    const first = page.main;

    // window.open from a click (a user gesture) in the start page.
    const uri = `${LOCAL_ORIGIN}/?second`;
    await page.evaluate((address) => {
      const button = document.createElement("button");
      button.id = "open";
      button.textContent = "Open";
      button.addEventListener("click", () => window.open(address));
      document.body.append(button);
    }, uri);
    await page.click("#open");
    const asked = await client.next("the new window's request", (r) => r.event === "new-window");
    assert.equal(asked.uri, uri);
    assert.ok(asked.newWindow && asked.newWindow !== first.name, `a web view of the host's: ${asked.newWindow}`);
    const second = page.views.get(asked.newWindow);
    await page.loaded(uri, { view: second });
    const served = client.events("response").filter((r) => r.view === second.name).map((r) => new URL(r.uri).pathname);
    for (const file of ["/", "/styles.css", "/main.js"]) assert.ok(served.includes(file), `${file} served in the new window`);
    assert.equal(await page.evaluateIn(second, () => ScriptBridge.app.getVersion()), "0.2.0");
    assert.equal(await page.evaluateIn(second, () => window.opener !== null), true, "opened by the start page");

    // The start page's own window.close() leaves the window to the host,
    // which keeps its first window; the new window's closes it.
    await page.evaluate(() => window.close());
    await page.evaluateIn(second, () => window.close());
    await client.next("the new window's controller to close", (r) => r.event === "close" && r.view === second.name);
    assert.equal(client.events("close").length, 1, "only the new window closed");
    assert.equal(await page.evaluate(() => ScriptBridge.app.getVersion()), "0.2.0", "the first window still answers");

    // Another origin's window is the runtime's own.
    const site = `${SERVER_URL}/elsewhere`;
    await page.evaluate((address) => void window.open(address), site);
    const elsewhere = await client.next("the other origin's request", (r) => r.event === "new-window" && r.uri === site);
    assert.deepEqual([elsewhere.handled, elsewhere.newWindow], [false, null]);
    await waitFor("the runtime's window", () => page.runtimeWindows.length === 1);

    await closeCleanly(client);
  });

  test("a page's renderer ending: the host reloads the start page", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const client = await start();
    const { page } = client;
    const crashed = page.main.current;
    page.cdp.send("Page.crash", {}, page.main.session).catch(() => {});
    await client.next("the host's reload", (r) => r.event === "reload");
    await waitFor("the start page again", () => page.main.current !== crashed && page.main.current?.completed);
    assert.equal(page.main.current.uri, START_PAGE);
    assert.equal(await page.evaluate(() => ScriptBridge.app.getVersion()), "0.2.0");
    await closeCleanly(client);
  });

  test("the runtime's browser process ending: a new browser on the start page, and the client's end when it ends again at once", {
    timeout: TEST_TIME_LIMIT_MS,
  }, async () => {
    const client = await start();
    const { page } = client;
    const first = page.main;
    page.browser.kill("SIGKILL");
    // A new environment, a new web view on the start page, in a new browser.
    await waitFor("a new browser", () => page.launches === 2);
    const restarted = await page.loaded(START_PAGE);
    assert.notEqual(restarted.name, first.name, "a web view of its own");
    assert.equal(await page.evaluate(() => ScriptBridge.app.getVersion()), "0.2.0");
    // It ends again, and the next one before its start page has loaded
    // (its web view's scripts held back, so it has none): the client ends.
    await client.command({ do: "hold-scripts" });
    const from = client.records.length;
    page.browser.kill("SIGKILL");
    await client.next("the third web view's scripts", (r) => r.event === "script", { from });
    await waitFor("a third browser", () => page.launches === 3 && page.views.size > 2);
    page.browser.kill("SIGKILL");
    const ended = await endOf(client);
    assert.equal(ended.code, 101);
    assert.match(ended.stderr, /the web view runtime ended unexpectedly/);
    assert.deepEqual(client.faults(), []);
  });
});
