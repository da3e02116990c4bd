// Script bridge benchmark: awaited "plugin:app|version" calls made by the
// start page through the real client (page → binding → client → answer into
// the page), next to a bare DevTools Runtime.evaluate round trip to the same
// page, measured in the same run.
//
//   ZOLVI_TEST_DIR=build-test node bench/bridge_bench.mjs [calls]
//
// Goals: the bridge's median round trip at most 2 times the bare one, and at
// least 5,000 awaited calls per second. Prints figures; asserts nothing.
// (The page's clock is coarsened to about 0.1 ms, so per-call page figures
// are rounded that much; calls per second come from the total time.)

import { startClient } from "../e2e/lib/client.mjs";

const calls = Number(process.argv[2] ?? 10000);
const warmUp = 1000;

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
  const session = await page.context().newCDPSession(page);
  await bridgeRound(page, warmUp);
  await bareRound(session, warmUp);

  // Two rounds each, interleaved, so that drift on a shared machine hits both.
  const bridge = { times: [], total: 0 };
  const bare = { times: [], total: 0 };
  for (let round = 0; round < 2; round++) {
    for (const [into, run] of [
      [bridge, () => bridgeRound(page, calls / 2)],
      [bare, () => bareRound(session, calls / 2)],
    ]) {
      const result = await run();
      into.times.push(...result.times);
      into.total += result.total;
    }
  }

  console.log(`${calls} awaited calls each, ${(await session.send("Browser.getVersion")).product}`);
  const b = describe("bridge: plugin:app|version", bridge.times, bridge.total);
  const r = describe("bare: DevTools Runtime.evaluate", bare.times, bare.total);
  console.log(`median ratio bridge / bare: ${(b.median / r.median).toFixed(2)} (goal <= 2)`);
  console.log(`bridge calls per second: ${Math.round(b.perSecond)} (goal >= 5000)`);
} finally {
  await client.close();
}
