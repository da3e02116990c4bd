// Script bridge benchmark: awaited "plugin:app|version" calls made by the
// start page through the real client (page → binding → client → answer into
// the page), next to a bare DevTools Runtime.evaluate round trip to the same
// page over a plain WebSocket of the runtime's debugging port, measured in
// the same run.
//
//   ZOLVI_TEST_DIR=build-test node bench/bridge_bench.mjs [calls]
//
// Goals: the bridge's median round trip at most 2 times the bare one, and at
// least 5,000 awaited calls per second. Prints figures; asserts nothing.
// (The page's clock is coarsened to about 0.1 ms, so per-call page figures
// are rounded that much; calls per second come from the total time.)

import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

import { LOCAL_ORIGIN, startClient } from "../e2e/lib/client.mjs";

// The WebSocket client that playwright-core carries.
const { ws: WebSocket } = createRequire(new URL("../e2e/", import.meta.url))("playwright-core/lib/utilsBundle");

const calls = Number(process.argv[2] ?? 10000);
const warmUp = 1000;

// CPU time the client process has used so far, in ms (user + system).
function cpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100;
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];
}

function describe(label, times, totalMs) {
  const sorted = [...times].sort((a, b) => a - b);
  const median = percentile(sorted, 50);
  const p99 = percentile(sorted, 99);
  console.log(
    `${label.padEnd(34)} median ${(median * 1000).toFixed(0).padStart(5)} µs   p99 ${(p99 * 1000)
      .toFixed(0)
      .padStart(5)} µs   ${Math.round((times.length / totalMs) * 1000)
      .toString()
      .padStart(6)} calls/s`,
  );
  return { median, p99, perSecond: (times.length / totalMs) * 1000 };
}

async function bridgeRound(page, n) {
  return page.evaluate(async (n) => {
    const invoke = ScriptBridge.core.invoke;
    const times = new Float64Array(n);
    const start = performance.now();
    for (let i = 0; i < n; i++) {
      const t0 = performance.now();
      await invoke("plugin:app|version");
      times[i] = performance.now() - t0;
    }
    return { times: Array.from(times), total: performance.now() - start };
  }, n);
}

// A DevTools connection to the start page's target, with nothing in between.
async function connectBare(profileDir) {
  const port = readFileSync(path.join(profileDir, "DevToolsActivePort"), "utf8").split("\n")[0].trim();
  const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const target = targets.find((t) => t.type === "page" && t.url.startsWith(LOCAL_ORIGIN));
  const socket = new WebSocket(target.webSocketDebuggerUrl, { perMessageDeflate: false });
  await new Promise((resolve, reject) => socket.once("open", resolve).once("error", reject));
  let nextId = 1;
  const waiting = new Map();
  socket.on("message", (data) => {
    const reply = JSON.parse(data.toString());
    waiting.get(reply.id)?.(reply);
    waiting.delete(reply.id);
  });
  const send = (method, params) =>
    new Promise((resolve) => {
      const id = nextId++;
      waiting.set(id, resolve);
      socket.send(JSON.stringify({ id, method, params }));
    });
  return { send, close: () => socket.close() };
}

async function bareRound(session, n) {
  const times = new Float64Array(n);
  const start = process.hrtime.bigint();
  for (let i = 0; i < n; i++) {
    const t0 = process.hrtime.bigint();
    await session.send("Runtime.evaluate", { expression: "0", returnByValue: true });
    times[i] = Number(process.hrtime.bigint() - t0) / 1e6;
  }
  return { times: Array.from(times), total: Number(process.hrtime.bigint() - start) / 1e6 };
}

const client = await startClient();
try {
  const { page } = client;
  await page.waitForFunction(() => typeof ScriptBridge === "object");
  const session = await connectBare(client.profileDir);
  await bridgeRound(page, warmUp);
  await bareRound(session, warmUp);

  // Two rounds each, interleaved, so that drift on a shared machine hits both.
  const bridge = { times: [], total: 0 };
  const bare = { times: [], total: 0 };
  let clientCpu = 0;
  for (let round = 0; round < 2; round++) {
    const cpuBefore = cpuMs(client.proc.pid);
    const result = await bridgeRound(page, calls / 2);
    clientCpu += cpuMs(client.proc.pid) - cpuBefore;
    bridge.times.push(...result.times);
    bridge.total += result.total;
    const bareResult = await bareRound(session, calls / 2);
    bare.times.push(...bareResult.times);
    bare.total += bareResult.total;
  }

  session.close();
  console.log(`${calls} awaited calls each, ${await page.evaluate(() => navigator.userAgent.match(/Chrome\/[\d.]+/)[0])}`);
  const b = describe("bridge: plugin:app|version", bridge.times, bridge.total);
  const r = describe("bare: DevTools Runtime.evaluate", bare.times, bare.total);
  console.log(`median ratio bridge / bare: ${(b.median / r.median).toFixed(2)} (goal <= 2)`);
  console.log(`bridge calls per second: ${Math.round(b.perSecond)} (goal >= 5000)`);
  console.log(`client process CPU per bridge call: ${((clientCpu / calls) * 1000).toFixed(0)} µs (clock ticks of 10 ms)`);
} finally {
  await client.close();
}
