// Many update checks waiting on a server that never answers, through the
// real client: a check with a time limit and a cheap call still answer while
// they wait, and closing the window ends the client with status 0 and its
// runtime with it. Prints the client's figures with the checks in flight:
// threads, resident memory, how long the two calls took and how long the
// client took to end.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";

import { startClient, testDir } from "./lib/client.mjs";
import { descendants, processFigures, stillRunning } from "./lib/processes.mjs";
import { waitUntil } from "./lib/releases.mjs";
import { startUpdateServer } from "../tests/servers/update_server.mjs";
import { UPDATE_PORT } from "./lib/settings.mjs";

const CHECK_PATH = "/api/updates/windows/x86_64/0.2.0";
const CHECK_URL = `https://127.0.0.1:${UPDATE_PORT}${CHECK_PATH}`;
const WAITING = 300;
const MiB = 1024;  // in KiB, the unit of /proc's figures

describe("update checks under load", () => {
  let updates;
  let client;

  before(async () => {
    // Every check is accepted and never answered while the test runs.
    updates = await startUpdateServer({
      port: UPDATE_PORT,
      maxRequests: 10 * WAITING,
      rules: [{ path: CHECK_PATH, status: 204, delayMs: 10 * 60 * 1000 }],
    });
    client = await startClient({ env: { SSL_CERT_FILE: path.join(testDir(), "testca", "ca.pem") } });
  });

  after(async () => {
    await client?.close();
    await updates?.stop();
  });

  test(`${WAITING} waiting checks delay neither a timed check nor a cheap call, and closing ends the client`, { timeout: 180000 }, async () => {
    await waitUntil(() => updates.requests.length >= 1, "the start page's own check");
    const idle = processFigures(client.proc.pid);

    await client.page.evaluate((count) => {
      window.waiting = { settled: 0 };
      for (let i = 0; i < count; i++) {
        ScriptBridge.updater.check().finally(() => window.waiting.settled++);
      }
    }, WAITING);
    await waitUntil(() => updates.requests.length >= WAITING + 1, `the server to see all ${WAITING} checks`);
    const loaded = processFigures(client.proc.pid);

    const answers = await client.page.evaluate(async () => {
      const timed = performance.now();
      const failure = await ScriptBridge.updater.check({ timeout: 500 }).then(
        () => "resolved",
        (text) => text,
      );
      const timedMs = performance.now() - timed;
      const cheap = performance.now();
      const version = await ScriptBridge.core.invoke("plugin:app|version");
      const cheapMs = performance.now() - cheap;
      return { failure, timedMs, version, cheapMs, settledMeanwhile: window.waiting.settled };
    });
    console.log(
      `${WAITING} checks waiting: ${loaded.threads} threads (${idle.threads} idle), resident ` +
        `${Math.round(loaded.rssKiB / MiB)} MiB (${Math.round(idle.rssKiB / MiB)} MiB idle); the check with ` +
        `timeout 500 answered after ${Math.round(answers.timedMs)} ms, plugin:app|version after ` +
        `${answers.cheapMs.toFixed(1)} ms`,
    );
    assert.equal(answers.failure, `error sending request for url (${CHECK_URL})`);
    assert.equal(answers.version, "0.2.0");
    // Both answered while every waiting check still waited.
    assert.equal(answers.settledMeanwhile, 0);

    const runtime = descendants(client.proc.pid);
    const closing = Date.now();
    await client.page.close();
    assert.equal(await client.exited, 0, client.stderr.join("\n"));
    const endedAfterMs = Date.now() - closing;
    await waitUntil(() => stillRunning(runtime).length === 0, "the runtime to end", 10000);
    console.log(`window closed with ${WAITING} checks waiting: the client ended after ${endedAfterMs} ms`);
    assert.ok(!client.stderr.some((line) => /signal|abort|terminate called/i.test(line)), client.stderr.join("\n"));
  });
});
