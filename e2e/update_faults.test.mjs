// A hostile update server and the faults of a running update, through the
// real client: a package without end, a server that cuts the body, the
// runtime killed while a download runs, the window closed while one runs.
// Each ends with its text or its exit status, leaves no installer and no
// updater folder in the client's temporary folder, and the client either
// goes on answering or ends by its usual rules with no runtime left.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import path from "node:path";
import { randomBytes } from "node:crypto";

import { startClient, testDir } from "./lib/client.mjs";
import { descendants, killBrowserTwice, processFigures, stillRunning } from "./lib/processes.mjs";
import { removeTempDirs, sign, tempDir, waitUntil } from "./lib/releases.mjs";
import { startUpdateServer } from "../tests/servers/update_server.mjs";
import { UPDATE_PORT } from "./lib/settings.mjs";

const TEST_TIME_LIMIT_MS = 180000;
const CHECK_PATH = "/api/updates/windows/x86_64/0.2.0";
const DOWNLOAD_PATH = "/download/Zolvi-0.3.0-setup.exe";
const DOWNLOAD_URL = `https://127.0.0.1:${UPDATE_PORT}${DOWNLOAD_PATH}`;
const INSTALLER = Buffer.concat([Buffer.from("MZ"), randomBytes(400 * 1024)]);
const BODY_ERROR = `request or response body error for url (${DOWNLOAD_URL})`;

const RELEASE = { version: "0.3.0", url: DOWNLOAD_URL, signature: sign(INSTALLER) };

const MiB = 1024;  // in KiB, the unit of /proc's figures

describe("a hostile update server and the faults of an update", () => {
  let updates;
  const clients = [];

  before(async () => {
    updates = await startUpdateServer({ port: UPDATE_PORT, rules: [{ path: CHECK_PATH, status: 204 }] });
  });

  after(async () => {
    for (const client of clients) await client.close().catch(() => {});
    await updates.stop();
    removeTempDirs();
  });

  // A client with a temporary folder of its own, its start page's own check
  // answered (204), and the server then offering RELEASE with `download` as
  // the package's rule.
  async function clientOffering(download) {
    updates.setRules([{ path: CHECK_PATH, status: 204 }]);
    updates.requests.length = 0;
    const temp = tempDir("zolvi-faults-temp-");
    const client = await startClient({
      env: { SSL_CERT_FILE: path.join(testDir(), "testca", "ca.pem"), TMPDIR: temp },
    });
    clients.push(client);
    client.temp = temp;
    await waitUntil(() => updates.requests.length > 0, "the start page's check");
    updates.setRules([{ path: CHECK_PATH, json: RELEASE }, { path: DOWNLOAD_PATH, ...download }]);
    return client;
  }

  // Starts `method` ("download" or "downloadAndInstall") of a fresh check's
  // Update in the page; resolves to what it settled with.
  function updateThrough(client, method) {
    return client.page.evaluate(async (method) => {
      const update = await ScriptBridge.updater.check();
      try {
        return { resolved: await update[method]() };
      } catch (failure) {
        return { rejected: String(failure) };
      }
    }, method);
  }

  const version = (client) => client.page.evaluate(() => ScriptBridge.core.invoke("plugin:app|version"));
  const updaterFolders = (client) => readdirSync(client.temp).filter((name) => name.startsWith("Zolvi-"));

  // The package's memory goes back to the system when its buffer is freed,
  // which on a busy machine can come a moment after the page has its
  // failure: the resident figure is read once it has fallen below the bound
  // (a client that kept the package never gets there), or at the limit.
  test("a package without end stops at the ceiling, is freed, and the client goes on", {
    timeout: TEST_TIME_LIMIT_MS,
  }, async () => {
    const client = await clientOffering({ endless: true });
    const idle = processFigures(client.proc.pid);
    const outcome = await updateThrough(client, "download");
    const bound = idle.rssKiB + 64 * MiB;
    let afterwards = processFigures(client.proc.pid);
    const freedAt = Date.now();
    await waitUntil(() => (afterwards = processFigures(client.proc.pid)).rssKiB < bound, "the package's memory to be freed", 30000).catch(() => {});
    console.log(
      `endless package: resident ${Math.round(idle.rssKiB / MiB)} MiB before, peak ` +
        `${Math.round(afterwards.peakRssKiB / MiB)} MiB, ${Math.round(afterwards.rssKiB / MiB)} MiB after ` +
        `(read ${Date.now() - freedAt} ms after the failure)`,
    );
    assert.deepEqual(outcome, { rejected: BODY_ERROR });
    // It held most of the ceiling (512 MiB) at its peak and gave it back.
    assert.ok(afterwards.peakRssKiB > 256 * MiB, `peak ${afterwards.peakRssKiB} KiB`);
    assert.ok(afterwards.rssKiB < bound, `resident ${afterwards.rssKiB} KiB after`);
    assert.equal(await version(client), "0.2.0");
  });

  test("a server that cuts the body leaves no installer and the client goes on", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const client = await clientOffering({ bodyBase64: INSTALLER.toString("base64"), closeAfterBytes: 100000 });
    assert.deepEqual(await updateThrough(client, "downloadAndInstall"), { rejected: BODY_ERROR });
    assert.deepEqual(updaterFolders(client), []);
    assert.equal(await version(client), "0.2.0");
    assert.equal(client.proc.exitCode, null);
  });

  // Ends the client's runtime or its window while a downloadAndInstall waits
  // halfway, and returns how the client ended and what stayed behind.
  async function interruptDownload(interrupt) {
    const client = await clientOffering({ bodyBase64: INSTALLER.toString("base64"), holdAfterBytes: 100000 });
    const settled = updateThrough(client, "downloadAndInstall").catch(() => "the page went away");
    await waitUntil(() => updates.heldCount === 1, "the download to reach the server");
    const runtime = descendants(client.proc.pid);
    assert.ok(runtime.length > 1, "the runtime's browser and its helpers run");
    const started = Date.now();
    await interrupt(client);
    const code = await client.exited;
    const endedAfterMs = Date.now() - started;
    await settled;
    await waitUntil(() => stillRunning(runtime).length === 0, "the runtime to end", 10000);
    updates.releaseHeld();
    return { code, endedAfterMs, folders: updaterFolders(client), stderr: client.stderr };
  }

  // The client once ended with a segmentation fault (139) here on some runs:
  // the progress window's GTK thread still ran while the exit handlers
  // unloaded the libraries it was in. The client now ends at once after its
  // own teardown when that thread was started.
  test("the window closed while a download runs ends the client with 0 and nothing placed", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const ended = await interruptDownload((client) => client.page.close());
    console.log(`window closed during a download: the client ended after ${ended.endedAfterMs} ms`);
    assert.equal(ended.code, 0, ended.stderr.join("\n"));
    assert.deepEqual(ended.folders, []);
  });

  // The client once ended with a segmentation fault (139) here on some runs:
  // the teardown after the loop ran while the transfer thread still used
  // what it tore down. It now ends at once after a failed loop.
  test("the runtime killed while a download runs ends the client by its rules with nothing placed", {
    timeout: TEST_TIME_LIMIT_MS,
  }, async () => {
    // The browser itself (the client's own child), then the one the client
    // starts in its place, before its start page has loaded.
    const ended = await interruptDownload((client) => killBrowserTwice(client.proc.pid));
    console.log(`runtime killed during a download: the client ended after ${ended.endedAfterMs} ms`);
    // A runtime that ends again before the new start page has loaded is a
    // failure of the client's run, as it is with no download running.
    assert.equal(ended.code, 101, ended.stderr.join("\n"));
    assert.deepEqual(ended.stderr.filter(Boolean), [
      "error while running application: the web view runtime ended unexpectedly (signal 9 (SIGKILL))",
    ]);
    assert.deepEqual(ended.folders, []);
  });
});
