// Start-up and exits of the real client: the start page from the local
// origin, its files through the client's local-content handler, the profile
// kept between runs, the exits (window closed, signals, no runtime) and two
// clients sharing one profile.

import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { connectCdp, consoleText } from "./lib/cdp.mjs";
import { LOCAL_ORIGIN, spawnClient, startClient, testBrowserArgs } from "./lib/client.mjs";
import { killBrowserTwice, processesUsing } from "./lib/processes.mjs";
import { leaveUpdaterFolder } from "./lib/releases.mjs";
import { UPDATE_PORT } from "./lib/settings.mjs";

const ARTIFACTS = path.join(path.dirname(fileURLToPath(import.meta.url)), "artifacts");
mkdirSync(ARTIFACTS, { recursive: true });

const RUNTIME_MISSING_LINES = [
  "Could not find the WebView2 Runtime.",
  "",
  "Make sure it is installed or download it from https://developer.microsoft.com/en-us/microsoft-edge/webview2/",
  "",
  "You may have it installed on another user account, but it is not available for this one.",
  "Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed",
];

const scratch = [];
function tempDir(prefix) {
  const dir = mkdtempSync(path.join(os.tmpdir(), prefix));
  scratch.push(dir);
  return dir;
}
after(() => scratch.forEach((dir) => rmSync(dir, { recursive: true, force: true })));

async function waitUntil(condition, what) {
  for (let i = 0; i < 400; i++) {
    if (await condition()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`gave up waiting: ${what}`);
}

const hasDisplay = Boolean(process.env.DISPLAY);
const hasTool = (name) => spawnSync("sh", ["-c", `command -v ${name}`]).status === 0;

describe("start-up", () => {
  test("the start page and its files come from the local origin through the client's handler", async () => {
    const client = await startClient();
    try {
      const { page } = client;
      assert.equal(page.url(), `${LOCAL_ORIGIN}/`);

      // Load it again and watch every answer the page gets.
      const answers = new Map();
      page.on("response", (response) => answers.set(new URL(response.url()).pathname, response));
      await page.reload({ waitUntil: "load" });
      const expected = {
        "/": "text/html",
        "/styles.css": "text/css",
        "/main.js": "text/javascript",
        "/zolvi-logo.svg": "image/svg+xml",
      };
      for (const [file, type] of Object.entries(expected)) {
        const response = answers.get(file);
        assert.ok(response, `${file} was requested`);
        assert.equal(response.status(), 200, file);
        const headers = await response.allHeaders();
        assert.equal(headers["content-type"], type, file);
        assert.equal(headers["access-control-allow-origin"], LOCAL_ORIGIN, file);
        assert.equal(headers["content-security-policy"], undefined, file);
      }
      // The answers were used: the style sheet applies, the script ran, the
      // logo decoded.
      const state = await page.evaluate(() => ({
        sheets: [...document.styleSheets].map((s) => new URL(s.href).pathname),
        scripts: [...document.scripts].map((s) => new URL(s.src).pathname),
        logos: [...document.images]
          .filter((img) => img.src.endsWith("/zolvi-logo.svg"))
          .map((img) => img.complete && img.naturalWidth > 0),
      }));
      assert.deepEqual(state.sheets, ["/styles.css"]);
      assert.ok(state.scripts.includes("/main.js"));
      assert.ok(state.logos.length > 0 && state.logos.every(Boolean), "the logo is shown");
    } finally {
      await client.close();
    }
  });

  test("closing the window ends the client with status 0 and leaves no runtime behind", async () => {
    const profileDir = tempDir("zolvi-close-");
    const client = await startClient({ profileDir });
    assert.ok(processesUsing(profileDir).length > 0, "the runtime runs while the window is open");
    await client.page.close();
    assert.equal(await client.exited, 0);
    await waitUntil(() => processesUsing(profileDir).length === 0, "runtime processes gone");
    await client.close();
  });

  for (const signal of ["SIGTERM", "SIGINT"]) {
    test(`${signal} ends the client and its runtime`, async () => {
      const profileDir = tempDir("zolvi-signal-");
      const client = await startClient({ profileDir });
      client.proc.kill(signal);
      assert.equal(await client.exited, 128 + os.constants.signals[signal]);
      await waitUntil(() => processesUsing(profileDir).length === 0, "runtime processes gone");
      await client.close();
    });
  }

  test("a client killed outright takes its runtime with it", async () => {
    const profileDir = tempDir("zolvi-killed-");
    const client = await startClient({ profileDir });
    client.proc.kill("SIGKILL");
    assert.equal(await client.exited, 128 + os.constants.signals.SIGKILL);
    await waitUntil(() => processesUsing(profileDir).length === 0, "runtime processes gone");
    await client.close();
  });

  // The first end gets a new runtime (e2e/runtime_failures.test.mjs); the
  // one started in its place ends before its start page has loaded.
  test("a runtime that dies on its own twice before its start page has loaded ends the client with one line on standard error", async () => {
    const profileDir = tempDir("zolvi-crash-");
    const client = await startClient({ profileDir });
    await killBrowserTwice(client.proc.pid);
    assert.equal(await client.exited, 101);
    assert.deepEqual(
      client.stderr.filter(Boolean),
      ["error while running application: the web view runtime ended unexpectedly (signal 9 (SIGKILL))"],
    );
    await waitUntil(() => processesUsing(profileDir).length === 0, "runtime processes gone");
    await client.close();
  });

  // The installer hand-off leaves a Zolvi-<version>-updater-XXXXXX folder
  // in the temporary folder for each update; a later start removes those an
  // hour old and more, beside the start, and nothing else.
  test("at start, the updater folders earlier updates left go, and nothing else in the temporary folder", async () => {
    const temp = tempDir("zolvi-startup-temp-");
    const make = (name, options) => leaveUpdaterFolder(temp, name, options);
    const stale = ["Zolvi-0.2.0-updater-AbC123", "Zolvi-0.3.0-beta.1-updater-zzzzzz"];
    for (const name of stale) make(name);
    make("Zolvi-0.3.0-updater-Recent", { old: false });
    for (const name of ["Zolvi-0.3.0-updater-ABCDE", "zolvi-0.3.0-updater-ABCDEF", "Other-0.3.0-updater-ABCDEF"]) {
      make(name);
    }
    writeFileSync(path.join(temp, "unrelated.tmp"), "someone else's");
    const kept = readdirSync(temp).filter((name) => !stale.includes(name)).sort();

    const client = await startClient({ env: { TMPDIR: temp } });
    try {
      await waitUntil(() => stale.every((name) => !existsSync(path.join(temp, name))), "the stale folders to go");
      // The runtime keeps files of its own there too.
      const left = readdirSync(temp);
      assert.deepEqual(kept.filter((name) => !left.includes(name)), [], "nothing else went");
      for (const name of kept.filter((name) => name !== "unrelated.tmp")) {
        assert.ok(existsSync(path.join(temp, name, "data", "file")), `${name} is whole`);
      }
    } finally {
      await client.close();
    }
  });

  test("a value in the start page's local storage is there at the next start", async () => {
    const profileDir = tempDir("zolvi-storage-");
    const first = await startClient({ profileDir });
    await first.page.evaluate(() => localStorage.setItem("zolvi_startup_test", "kept across runs"));
    await first.page.close();
    assert.equal(await first.exited, 0);
    await first.close();

    const second = await startClient({ profileDir });
    try {
      assert.equal(await second.page.evaluate(() => localStorage.getItem("zolvi_startup_test")), "kept across runs");
    } finally {
      await second.close();
    }
  });
});

// The runtime-missing dialog's X window, once it shows.
async function dialogWindow(proc, stderr) {
  let window = "";
  await waitUntil(() => {
    const found = spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^Error$"], { encoding: "utf8" });
    window = found.stdout.trim().split("\n")[0] ?? "";
    return window !== "";
  }, "the dialog window").catch((error) => {
    const state = proc.exitCode === null ? "still running" : `ended with ${proc.exitCode}`;
    proc.kill("SIGKILL");
    throw new Error(`${error.message} (the client ${state}; its standard error: ${JSON.stringify(stderr)})`);
  });
  return window;
}

// The client's status once it has ended, within the wait (killed after it
// either way, so a client that stays up fails the test without lingering).
async function statusWhenEnded(proc, exited, what) {
  await waitUntil(() => proc.exitCode !== null || proc.signalCode !== null, what).finally(() =>
    proc.kill("SIGKILL"),
  );
  return exited;
}

describe("no runtime installed", () => {
  test("without a display: the message on standard error and status 101", async () => {
    const env = { WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: tempDir("zolvi-no-runtime-") };
    const { exited, stderr } = spawnClient({ profileDir: tempDir("zolvi-profile-"), env: { ...env, DISPLAY: "" } });
    assert.equal(await exited, 101);
    assert.deepEqual(stderr, RUNTIME_MISSING_LINES);
  });

  test("with a display: the error dialog, its link, then status 101", { skip: !hasDisplay || !hasTool("xdotool") }, async () => {
    // The desktop's default handler, replaced by one that notes what it was
    // given: a real one would start a browser towards the internet.
    const bin = tempDir("zolvi-handler-");
    const opened = path.join(bin, "opened.txt");
    writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\necho "$@" >> '${opened}'\n`, { mode: 0o755 });
    const env = {
      WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: tempDir("zolvi-no-runtime-"),
      PATH: `${bin}:${process.env.PATH}`,
    };
    const { proc, exited, stderr } = spawnClient({ profileDir: tempDir("zolvi-profile-"), env });
    const window = await dialogWindow(proc, stderr);
    if (hasTool("import")) {
      execFileSync("import", ["-window", "root", path.join(ARTIFACTS, "runtime-missing-dialog.png")]);
    }
    // Without a window manager nobody gives the dialog the focus: do it, as a
    // click would. Tab moves to the link; Return follows it.
    execFileSync("xdotool", ["windowfocus", "--sync", window]);
    execFileSync("xdotool", ["key", "Tab", "Return"]);
    await waitUntil(() => existsSync(opened), "the default handler to be asked");
    assert.equal(readFileSync(opened, "utf8"), "https://developer.microsoft.com/en-us/microsoft-edge/webview2/\n");
    assert.equal(proc.exitCode, null, "the dialog stays open after the link");
    execFileSync("xdotool", ["key", "Escape"]);
    assert.equal(await exited, 101);
    assert.deepEqual(stderr, [RUNTIME_MISSING_LINES.at(-1)]);
  });

  // The main loop that takes these signals at other times waits for the
  // dialog meanwhile.
  for (const signal of ["SIGTERM", "SIGINT"]) {
    test(`with a display: ${signal} closes the dialog and ends the client`, { skip: !hasDisplay || !hasTool("xdotool") }, async () => {
      const env = { WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: tempDir("zolvi-no-runtime-") };
      const { proc, exited, stderr } = spawnClient({ profileDir: tempDir("zolvi-profile-"), env });
      await dialogWindow(proc, stderr);
      proc.kill(signal);
      assert.equal(await statusWhenEnded(proc, exited, "the client to end"), 128 + os.constants.signals[signal]);
      assert.deepEqual(stderr, []);
    });
  }

  test("with a display: SIGTERM at any moment of the start ends the client", { skip: !hasDisplay }, async () => {
    // From before the client handles signals to after the dialog shows, a
    // few milliseconds apart: none may be lost on the way to the dialog.
    const env = { WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: tempDir("zolvi-no-runtime-") };
    for (let delay = 0; delay <= 80; delay += 4) {
      const { proc, exited } = spawnClient({ profileDir: tempDir("zolvi-profile-"), env });
      await new Promise((resolve) => setTimeout(resolve, delay));
      proc.kill("SIGTERM");
      const status = await statusWhenEnded(proc, exited, `the client signalled after ${delay} ms to end`);
      assert.equal(status, 128 + os.constants.signals.SIGTERM, `signalled after ${delay} ms`);
    }
  });
});

describe("the main window", { skip: !hasDisplay }, () => {
  test("has a 1400 by 900 client area, centred on the screen with its title bar counted", async () => {
    const client = await startClient({ headless: false });
    try {
      const { page } = client;
      const metrics = () =>
        page.evaluate(() => ({
          inner: [innerWidth, innerHeight],
          frame: [outerWidth - innerWidth, outerHeight - innerHeight],
          at: [screenX, screenY],
          screen: [screen.width, screen.height],
        }));
      await waitUntil(async () => (await metrics()).inner.join() === "1400,900", "the client area");
      const m = await metrics();
      // No window manager under Xvfb: the work area is the whole screen and
      // the frame is the runtime's own (side borders, then the title bar).
      const side = m.frame[0] / 2;
      const outer = [1400 + 2 * side, 900 + (m.frame[1] - side)];
      const expected = [Math.trunc((m.screen[0] - outer[0]) / 2), Math.trunc((m.screen[1] - outer[1]) / 2)];
      assert.deepEqual(m.at, expected, JSON.stringify(m));
    } finally {
      await client.close();
    }
  });
});

describe("two clients with one profile", { skip: !hasDisplay }, () => {
  // Every start's window moves from the placeholder to the start page in
  // another renderer process, whose execution context ids start again at 1,
  // while the process it leaves may still report its own contexts and their
  // clearing. Calls made at once by the new document must be judged by that
  // document: never refused as if remote, never left unanswered. The start
  // page's own update check is such a call; a burst of calls at the start of
  // each local document adds more. Several starts in a row make the race
  // likely, more so on a busy machine.
  test("each new window's first calls are judged by its own document", async () => {
    const STARTS = 8;
    const BURST = 20;
    const checkLine = `[update] Check failed: error sending request for url (https://127.0.0.1:${UPDATE_PORT}/api/updates/windows/x86_64/0.2.0)`;
    const profileDir = tempDir("zolvi-early-");
    const first = await startClient({ profileDir, headless: false });
    // Every new window is held before its first document until it has the
    // burst script and its console is heard.
    const cdp = await connectCdp(first.endpoint);
    try {
      const burst = `(${(origin, count) => {
        if (location.origin !== origin) return;
        const burst = () => {
          window.__earlyCalls = Array.from({ length: count }, () =>
            window.ScriptBridge.core.invoke("plugin:app|version"),
          );
        };
        // The client's bridge scripts may run before or after this one.
        if (window.ScriptBridge) burst();
        else setTimeout(burst, 0);
      }})(${JSON.stringify(LOCAL_ORIGIN)}, ${BURST})`;
      const windows = new Map(); // target id → { session, updateLines }
      cdp.on("Target.attachedToTarget", async ({ sessionId, targetInfo, waitingForDebugger }) => {
        if (targetInfo.type === "page") {
          windows.set(targetInfo.targetId, { session: sessionId, updateLines: [] });
          await cdp.send("Page.enable", {}, sessionId);
          await cdp.send("Runtime.enable", {}, sessionId);
          await cdp.send("Page.addScriptToEvaluateOnNewDocument", { source: burst }, sessionId);
        }
        if (waitingForDebugger) await cdp.send("Runtime.runIfWaitingForDebugger", {}, sessionId);
      });
      cdp.on("Runtime.consoleAPICalled", (params, sessionId) => {
        const text = consoleText(params);
        if (!text.startsWith("[update]")) return;
        for (const window of windows.values()) if (window.session === sessionId) window.updateLines.push(text);
      });
      await cdp.send("Target.setAutoAttach", { autoAttach: true, waitForDebuggerOnStart: true, flatten: true });
      const known = new Set(await cdp.pagesAt(`${LOCAL_ORIGIN}/`));

      for (let start = 1; start <= STARTS; start++) {
        const second = spawnClient({
          profileDir,
          env: { WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: testBrowserArgs({ headless: false }).join(" ") },
        });
        assert.equal(await second.exited, 0, `start ${start} ended with its own status`);
        let target;
        await waitUntil(async () => {
          target = (await cdp.pagesAt(`${LOCAL_ORIGIN}/`)).find((id) => !known.has(id) && windows.has(id));
          return target;
        }, `start ${start}'s start page`);
        known.add(target);
        const window = windows.get(target);
        await waitUntil(() => window.updateLines.length > 0, `start ${start}'s update check to be answered`);
        assert.deepEqual(window.updateLines, [checkLine], `start ${start}: the start page's own check`);
        const outcomes = await cdp.evaluate(window.session, async () => {
          const answered = (window.__earlyCalls ?? []).map((call) =>
            call.then((value) => `answer ${value}`, (error) => `failure ${error}`),
          );
          const late = new Promise((resolve) => setTimeout(() => resolve("no answer"), 5000));
          return Promise.all(answered.map((outcome) => Promise.race([outcome, late])));
        });
        assert.deepEqual(outcomes, Array(BURST).fill("answer 0.2.0"), `start ${start}: the calls made at once`);
        await cdp.send("Target.closeTarget", { targetId: target });
      }
      assert.equal(first.proc.exitCode, null);
    } finally {
      cdp.close();
      await first.close();
    }
  });

  test("the second start gets its own served window; the first client runs until the last is closed", async () => {
    const profileDir = tempDir("zolvi-two-");
    const first = await startClient({ profileDir, headless: false });
    const cdp = await connectCdp(first.endpoint);
    try {
      // The runtime hands the second start to the first one's browser and
      // the second client ends once its window is there.
      const second = spawnClient({
        profileDir,
        env: { WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: testBrowserArgs({ headless: false }).join(" ") },
      });
      assert.equal(await second.exited, 0);

      let targets = [];
      await waitUntil(async () => (targets = await cdp.pagesAt(`${LOCAL_ORIGIN}/`)).length === 2, "two start pages");
      const sessions = [];
      for (const target of targets) {
        const session = await cdp.attach(target);
        sessions.push(session);
        await waitUntil(
          async () => (await cdp.evaluate(session, () => document.readyState)) === "complete",
          "the start page loaded",
        );
        // Served by the first client: the start page and its script came
        // from the asset table.
        const scripts = await cdp.evaluate(session, () => [...document.scripts].map((s) => new URL(s.src).pathname));
        assert.ok(scripts.includes("/main.js"));
        // ... and it has the bridge, whose calls the first client answers.
        assert.equal(await cdp.evaluate(session, () => window.ScriptBridge.core.invoke("plugin:app|version")), "0.2.0");
      }

      await cdp.send("Target.closeTarget", { targetId: targets[0] });
      // Still running with one window left.
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.equal(first.proc.exitCode, null);
      assert.equal(await cdp.evaluate(sessions[1], () => location.origin), LOCAL_ORIGIN);
      await cdp.send("Target.closeTarget", { targetId: targets[1] });
      assert.equal(await first.exited, 0);
      await waitUntil(() => processesUsing(profileDir).length === 0, "runtime processes gone");
    } finally {
      cdp.close();
      await first.close();
    }
  });
});
