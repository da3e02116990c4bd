// Start-up benchmark: the time from starting the client to its start page's
// DOMContentLoaded, next to the same runtime started bare on the same page
// file, in the same run: with warm profiles (a profile used before, as at a
// user's every start), then cold (a new profile each round on both sides, as
// at a first start); and the client process's own peak memory (VmHWM of the
// zolvi process, not of its runtime). Then the client alone, warm, with a
// temporary folder that earlier updates left full of updater folders (which
// the client removes beside its start) against an empty one.
//
//   ZOLVI_TEST_DIR=build-test node bench/startup_bench.mjs [rounds]
//
// Goals: client time at most 1.05 times the bare runtime's, warm and cold;
// peak memory under 15 MiB; leftover updater folders add nothing to the
// start (how long their removal takes after the load, and the peak memory
// once they are gone, are shown beside).
// Prints figures; asserts nothing.

import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

import { spawnClient, testBrowserArgs, testDir } from "../e2e/lib/client.mjs";
import { leaveUpdaterFolder } from "../e2e/lib/releases.mjs";
import { chromium } from "../e2e/node_modules/playwright-core/index.mjs";

// Fifteen by default: a start of the bare runtime alone varies by 15 % from
// one round to the next here, so the median of fewer rounds moves by more
// than the 5 % the goal allows.
const rounds = Number(process.argv[2] ?? 15);
const RUNTIME = "/usr/bin/chromium";
const pageFile = path.join(testDir(), "page-staging", "index.html");
if (!existsSync(pageFile)) throw new Error(`no staged start page at ${pageFile}`);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitForPort(profileDir, isRunning) {
  const file = path.join(profileDir, "DevToolsActivePort");
  for (;;) {
    if (!isRunning()) throw new Error("the process ended before it listened");
    if (existsSync(file)) {
      const [port, wsPath] = readFileSync(file, "utf8").split("\n");
      if (wsPath) return `ws://127.0.0.1:${port.trim()}${wsPath.trim()}`;
    }
    await sleep(5);
  }
}

// Waits for a page whose address starts with `prefix` to pass
// DOMContentLoaded; returns the wall-clock time (ms since the epoch) at which
// it did, as the page itself recorded it.
async function domContentLoadedAt(endpoint, prefix) {
  const browser = await chromium.connectOverCDP(endpoint);
  try {
    for (;;) {
      const page = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith(prefix));
      if (page) {
        await page.waitForLoadState("domcontentloaded");
        return await page.evaluate(() => {
          const [nav] = performance.getEntriesByType("navigation");
          return performance.timeOrigin + nav.domContentLoadedEventEnd;
        });
      }
      await sleep(5);
    }
  } finally {
    await browser.close().catch(() => {});
  }
}

function peakMemoryKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]);
}

async function ended(proc) {
  if (proc.exitCode !== null || proc.signalCode !== null) return;
  await new Promise((r) => proc.once("exit", r));
}

// `atLoad` runs (and is waited for) once the start page has loaded, before
// the client is ended; `memory` is the peak at the load, `memoryAtEnd` the
// peak once `atLoad` is done.
async function clientRound(profileDir, { env = {}, atLoad = () => {} } = {}) {
  rmSync(path.join(profileDir, "DevToolsActivePort"), { force: true });
  const started = Date.now();
  const { proc, exited } = spawnClient({
    profileDir,
    env: { WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: testBrowserArgs().join(" "), ...env },
  });
  let running = true;
  exited.then(() => (running = false));
  const endpoint = await waitForPort(profileDir, () => running);
  const loaded = await domContentLoadedAt(endpoint, "http://zolvi.localhost/");
  const memory = peakMemoryKiB(proc.pid);
  await atLoad();
  const memoryAtEnd = peakMemoryKiB(proc.pid);
  proc.kill("SIGTERM");
  await exited;
  return { ms: loaded - started, memory, memoryAtEnd };
}

async function bareRound(profileDir) {
  rmSync(path.join(profileDir, "DevToolsActivePort"), { force: true });
  const url = pathToFileURL(pageFile).href;
  const args = [
    `--user-data-dir=${profileDir}`,
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    ...testBrowserArgs(),
    url,
  ];
  const started = Date.now();
  const proc = spawn(RUNTIME, args, { stdio: "ignore" });
  const endpoint = await waitForPort(profileDir, () => proc.exitCode === null && proc.signalCode === null);
  const loaded = await domContentLoadedAt(endpoint, url);
  proc.kill("SIGTERM");
  await ended(proc);
  return { ms: loaded - started };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const newProfile = (side) => mkdtempSync(path.join(os.tmpdir(), `zolvi-bench-${side}-`));
// Whether a process still names `dir` on its command line: the runtime's
// helper processes outlive its main process for a moment and write to it.
function profileInUse(dir) {
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(dir)) return true;
    } catch {
      // The process ended while it was read.
    }
  }
  return false;
}

async function dropProfile(dir) {
  for (let i = 0; i < 200 && profileInUse(dir); i++) await sleep(50);
  rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
const fmt = (values) => values.map((v) => v.toFixed(0)).join(" ");

function report(kind, client, bare) {
  console.log(`start to DOMContentLoaded, ${kind}, ${rounds} rounds (ms)`);
  console.log(`  client        median ${median(client).toFixed(0)}   [${fmt(client)}]`);
  console.log(`  bare runtime  median ${median(bare).toFixed(0)}   [${fmt(bare)}]`);
  console.log(`  ratio client / bare: ${(median(client) / median(bare)).toFixed(3)}  (goal <= 1.05)`);
}

const memory = [];
const clientProfile = newProfile("client");
const bareProfile = newProfile("bare");
try {
  // One round each to warm the profiles and the disk cache.
  await clientRound(clientProfile);
  await bareRound(bareProfile);
  const client = [];
  const bare = [];
  for (let i = 0; i < rounds; i++) {
    const c = await clientRound(clientProfile);
    client.push(c.ms);
    memory.push(c.memory);
    bare.push((await bareRound(bareProfile)).ms);
  }
  report("warm profile", client, bare);
} finally {
  await dropProfile(clientProfile);
  await dropProfile(bareProfile);
}

// Cold: each side makes its profile from nothing in every round.
{
  const client = [];
  const bare = [];
  for (let i = 0; i < rounds; i++) {
    for (const [side, round, times] of [
      ["client", clientRound, client],
      ["bare", bareRound, bare],
    ]) {
      const profile = newProfile(side);
      try {
        const r = await round(profile);
        times.push(r.ms);
        if (r.memory) memory.push(r.memory);
      } finally {
        await dropProfile(profile);
      }
    }
  }
  report("new profile each round", client, bare);
}
// Leftovers: a temporary folder holding what 20 earlier updates left (each
// folder two hours old, a 4 MiB installer and a few files), made anew before
// every round, against an empty temporary folder, rounds alternating.
{
  const LEFTOVERS = 20;
  const installer = Buffer.alloc(4 << 20, 0x5a);
  const leftoverTemp = () => {
    const temp = mkdtempSync(path.join(os.tmpdir(), "zolvi-bench-temp-"));
    const files = Array.from({ length: 10 }, (_, f) => `file-${f}`);
    for (let i = 0; i < LEFTOVERS; i++) {
      leaveUpdaterFolder(temp, `Zolvi-0.${i}.0-updater-Bench${String.fromCharCode(65 + i)}`, {
        installerName: `Zolvi-0.${i}.0-installer.exe`,
        installer,
        files,
      });
    }
    return temp;
  };
  const left = (temp) => readdirSync(temp).filter((name) => name.startsWith("Zolvi-")).length;
  const profile = newProfile("client");
  const withLeftovers = [];
  const empty = [];
  const goneAtLoad = [];
  const goneAfterMs = [];
  const peakOnceGone = [];
  // Waits up to 10 s for the folders to go; gives how long they took after the load.
  const untilGone = async (temp) => {
    const since = Date.now();
    while (left(temp) > 0 && Date.now() - since < 10000) await sleep(10);
    return left(temp) === 0 ? Date.now() - since : NaN;
  };
  try {
    await clientRound(profile);
    for (let i = 0; i < rounds; i++) {
      const temp = leftoverTemp();
      try {
        const round = await clientRound(profile, {
          env: { TMPDIR: temp },
          atLoad: async () => {
            goneAtLoad.push(LEFTOVERS - left(temp));
            goneAfterMs.push(await untilGone(temp));
          },
        });
        withLeftovers.push(round.ms);
        peakOnceGone.push(round.memoryAtEnd);
      } finally {
        rmSync(temp, { recursive: true, force: true });
      }
      const none = mkdtempSync(path.join(os.tmpdir(), "zolvi-bench-temp-"));
      try {
        empty.push((await clientRound(profile, { env: { TMPDIR: none } })).ms);
      } finally {
        rmSync(none, { recursive: true, force: true });
      }
    }
  } finally {
    await dropProfile(profile);
  }
  console.log(`start to DOMContentLoaded, warm profile, ${LEFTOVERS} leftover updater folders, ${rounds} rounds (ms)`);
  console.log(`  client, leftovers      median ${median(withLeftovers).toFixed(0)}   [${fmt(withLeftovers)}]`);
  console.log(`  client, empty folder   median ${median(empty).toFixed(0)}   [${fmt(empty)}]`);
  console.log(`  ratio leftovers / empty: ${(median(withLeftovers) / median(empty)).toFixed(3)}  (goal <= 1.05)`);
  console.log(`  folders removed by DOMContentLoaded: median ${median(goneAtLoad)} of ${LEFTOVERS} [${goneAtLoad.join(" ")}]; ` +
    `all ${LEFTOVERS} gone after it: median ${median(goneAfterMs)} ms [${fmt(goneAfterMs)}]`);
  console.log(`  client process peak memory once they are gone: median ${(median(peakOnceGone) / 1024).toFixed(2)} MiB`);
}
console.log(
  `client process peak memory (VmHWM): median ${(median(memory) / 1024).toFixed(2)} MiB, max ${(
    Math.max(...memory) / 1024
  ).toFixed(2)} MiB  (goal < 15 MiB)`,
);
