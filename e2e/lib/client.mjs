// Starts the real client binary for browser tests and attaches Playwright to
// its runtime.
//
//   const client = await startClient();            // headless, fresh profile
//   await client.page.locator("#username").fill("x");
//   await client.close();
//
// startClient({ profileDir, env, headless = true, extraArgs = [], args = [], command })
// runs $ZOLVI_TEST_DIR/zolvi (or `command`, a program and its first
// arguments that start it, such as scripts/run) with the command-line
// arguments `args` and
//   WEBVIEW2_USER_DATA_FOLDER          profileDir (a fresh temporary folder,
//                                      removed by close(), when not given)
//   WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS  --remote-debugging-port=0 so that
//                                      Playwright can attach, --headless=new
//                                      unless headless is false, --no-sandbox
//                                      as root (unless noSandboxAsRoot is
//                                      false), the test CA's key hash as
//                                      --ignore-certificate-errors-spki-list,
//                                      then extraArgs
// plus `env` on top of this process's environment. It waits for the
// profile's DevToolsActivePort, connects with connectOverCDP and waits for the
// start page (the first page under the local origin) to load.
//
// Resolves to { proc, browser, page, stderr, exited, close, profileDir }:
//   proc     the client's ChildProcess
//   browser  Playwright's Browser over the runtime's debugging port
//   page     the start page, loaded
//   stderr   lines the client (and its runtime) wrote to standard error so far
//   exited   a promise of the client's exit code (128 + n after signal n)
//   profileDir  the profile folder in use
//   endpoint the runtime's DevTools address (lib/cdp.mjs connects to it)
//   reattach()  after the runtime's browser process ended and the client
//            started another: waits for the new runtime's start page and
//            attaches to it (browser, page and endpoint are then the new
//            runtime's)
//   close()  disconnects, ends the client (SIGTERM) if it still runs, waits
//            for it and removes a temporary profile
// Rejects with the collected standard error if the client ends or no page
// appears within `timeoutMs` (20 s).

import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

import { connectCdp, consoleText } from "./cdp.mjs";

export const LOCAL_ORIGIN = "http://zolvi.localhost";

// The name the desktop knows the client by: its desktop entry's name and the
// class of its windows.
export const APP_ID = "al.zolvi.app";

// The X11 ids of the shown windows of the client's class, oldest first (the
// runtime's hidden leader window has the class too, but is never shown).
export function shownClientWindows() {
  const pattern = `^${APP_ID.replaceAll(".", "\\.")}$`;
  const found = spawnSync("xdotool", ["search", "--onlyvisible", "--class", pattern], { encoding: "utf8" });
  return found.stdout.split("\n").filter(Boolean);
}

export function testDir() {
  const dir = process.env.ZOLVI_TEST_DIR;
  if (!dir) throw new Error("ZOLVI_TEST_DIR must name the test build folder");
  return path.resolve(dir);
}

// The client's own part of the runtime arguments for a test start.
export function testBrowserArgs({ headless = true, noSandboxAsRoot = true, extraArgs = [] } = {}) {
  const args = ["--remote-debugging-port=0"];
  if (headless) args.push("--headless=new");
  if (noSandboxAsRoot && process.getuid?.() === 0) args.push("--no-sandbox");
  const spki = path.join(testDir(), "testca", "spki.txt");
  if (existsSync(spki)) args.push(`--ignore-certificate-errors-spki-list=${readFileSync(spki, "utf8").trim()}`);
  return [...args, ...extraArgs];
}

// Runs the client and collects its standard error; nothing is attached. An
// `env` value of undefined leaves that variable out.
export function spawnClient({ profileDir, env = {}, args = [], command = [path.join(testDir(), "zolvi")] } = {}) {
  const proc = spawn(command[0], [...command.slice(1), ...args], {
    env: { ...process.env, WEBVIEW2_USER_DATA_FOLDER: profileDir, ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  const stderr = [];
  let partial = "";
  proc.stderr.setEncoding("utf8");
  proc.stderr.on("data", (chunk) => {
    const lines = (partial + chunk).split("\n");
    partial = lines.pop();
    stderr.push(...lines);
  });
  const exited = new Promise((resolve) => {
    proc.on("exit", (code, signal) => {
      if (partial) stderr.push(partial), (partial = "");
      resolve(code ?? 128 + (os.constants.signals[signal] ?? 0));
    });
  });
  return { proc, stderr, exited };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function startClient({
  profileDir,
  env = {},
  headless = true,
  noSandboxAsRoot = true,
  extraArgs = [],
  args = [],
  command,
  timeoutMs = 20000,
} = {}) {
  const ownProfile = !profileDir;
  profileDir ??= mkdtempSync(path.join(os.tmpdir(), "zolvi-client-"));
  const portFile = path.join(profileDir, "DevToolsActivePort");
  rmSync(portFile, { force: true });

  const { proc, stderr, exited } = spawnClient({
    profileDir,
    args,
    command,
    env: {
      WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: testBrowserArgs({ headless, noSandboxAsRoot, extraArgs }).join(" "),
      ...env,
    },
  });
  let code = null;
  exited.then((c) => (code = c));
  const deadline = Date.now() + timeoutMs;
  const fail = async (why) => {
    if (code === null) proc.kill("SIGKILL");
    await exited;
    if (ownProfile) rmSync(profileDir, { recursive: true, force: true });
    throw new Error(`${why}; exit code ${code}; stderr:\n${stderr.join("\n")}`);
  };

  let attached;
  try {
    attached = await attachToStartPage(portFile, () => code !== null, deadline);
  } catch (error) {
    return fail(error.message);
  }

  const client = { proc, ...attached, stderr, exited, close, reattach, profileDir };
  async function reattach({ timeoutMs: limit = 20000 } = {}) {
    const stale = client.endpoint;
    await client.browser.close().catch(() => {});
    Object.assign(client, await attachToStartPage(portFile, () => code !== null, Date.now() + limit, stale));
  }
  async function close() {
    await client.browser.close().catch(() => {});
    if (code === null) proc.kill("SIGTERM");
    await exited;
    if (ownProfile) rmSync(profileDir, { recursive: true, force: true });
  }
  return client;
}

// Waits for the runtime that writes `portFile` (its DevToolsActivePort) to
// list the start page, and attaches Playwright to it; gives { browser, page,
// endpoint }. A port file that still names `stale` (a runtime that has
// ended) is waited past. Throws when `ended()` or the deadline comes first.
async function attachToStartPage(portFile, ended, deadline, stale = undefined) {
  let endpoint;
  while (!endpoint) {
    if (ended()) throw new Error("the client ended before its runtime listened");
    if (Date.now() > deadline) throw new Error("no DevToolsActivePort in time");
    const text = existsSync(portFile) ? readFileSync(portFile, "utf8").split("\n") : [];
    if (text.length >= 2 && text[1]) endpoint = `ws://127.0.0.1:${text[0].trim()}${text[1].trim()}`;
    if (endpoint === stale) endpoint = undefined;
    if (!endpoint) await sleep(25);
  }

  // Playwright reports a window once it has seen the window's first
  // document come, and some runtime versions now and then leave the move from
  // the placeholder to the start page unreported: attached before that move,
  // Playwright would wait for ever. It attaches once the runtime lists the
  // start page, and reads the window as it stands.
  const cdp = await connectCdp(endpoint);
  try {
    while ((await cdp.pagesAt(LOCAL_ORIGIN + "/")).length === 0) {
      if (ended()) throw new Error("the client ended before its start page appeared");
      if (Date.now() > deadline) throw new Error("no start page in time");
      await sleep(25);
    }
  } finally {
    cdp.close();
  }
  const browser = await chromium.connectOverCDP(endpoint);
  let page;
  while (!page) {
    if (ended()) throw new Error("the client ended before its start page appeared");
    if (Date.now() > deadline) throw new Error("no start page in time");
    page = browser
      .contexts()
      .flatMap((context) => context.pages())
      .find((p) => p.url().startsWith(LOCAL_ORIGIN + "/"));
    if (!page) await sleep(25);
  }
  await page.waitForLoadState("load");
  return { browser, page, endpoint };
}

// The console lines of the page's current document, as { type, text }. The
// list is emptied when a new document replaces the old one, so a late line
// of the old document never counts for the new one.
export async function consoleOfCurrentDocument(page) {
  const lines = [];
  const session = await page.context().newCDPSession(page);
  session.on("Runtime.executionContextsCleared", () => {
    lines.length = 0;
  });
  session.on("Runtime.consoleAPICalled", (event) => {
    const text = consoleText(event);
    lines.push({ type: event.type, text });
  });
  await session.send("Runtime.enable");
  return lines;
}
