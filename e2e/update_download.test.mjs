// Downloading a release through the real client: the start page's
// ScriptBridge.updater.check() finds a release on the loopback update server
// the test build is compiled to use, and the Update it resolves to downloads
// the package from that server with progress messages, verified against the
// build's compiled-in public key. The package is signed here, at test time,
// by the minisign tool with the test build's secret key
// ($ZOLVI_TEST_DIR/keys/release.key). It is no installer, so the installer
// hand-off refuses it and the client keeps running.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";

import { startClient, testDir } from "./lib/client.mjs";
import { signRelease } from "../tests/lib/sign_release.mjs";
import { startUpdateServer } from "../tests/servers/update_server.mjs";
import { UPDATE_PORT } from "./lib/settings.mjs";

const CHECK_PATH = "/api/updates/windows/x86_64/0.2.0";
const PACKAGE_PATH = "/releases/zolvi-0.3.0-setup.exe";

let server;
let client;
let scratch;
let signed = 0;

// A package of `size` bytes that is no installer of any kind.
function makePackage(size) {
  const bytes = randomBytes(size);
  bytes.write("ZZ", 0);
  return bytes;
}

// The Base64 of the signature file that `minisign -S` writes for `bytes`,
// with the trusted comment scripts/release gives the release offered here
// (or `comment`).
function sign(bytes, { legacy = false, comment } = {}) {
  const file = path.join(scratch, `package-${++signed}`);
  writeFileSync(file, bytes);
  return signRelease(file, {
    key: path.join(testDir(), "keys", "release.key"), name: path.basename(PACKAGE_PATH), version: "0.3.0", comment, legacy,
  });
}

// The update server offers `served` as release 0.3.0, signed by `signature`.
function offer(served, signature) {
  server.setRules([
    {
      path: CHECK_PATH,
      json: {
        version: "0.3.0",
        platforms: { "windows-x86_64": { url: server.origin + PACKAGE_PATH, signature } },
      },
    },
    { path: PACKAGE_PATH, bodyBase64: served.toString("base64"), contentType: "application/octet-stream" },
  ]);
}

before(async () => {
  scratch = mkdtempSync(path.join(os.tmpdir(), "zolvi-download-"));
  // The start page checks once by itself when it loads: that check finds
  // nothing, so that no confirmation box opens.
  server = await startUpdateServer({ port: UPDATE_PORT, rules: [{ path: CHECK_PATH, status: 204 }] });
  client = await startClient({ env: { SSL_CERT_FILE: path.join(testDir(), "testca", "ca.pem") } });
  while (server.requests.length < 1) await new Promise((resolve) => setTimeout(resolve, 25));
});

after(async () => {
  await client?.close();
  await server?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// In the start page: check, download with a progress callback, then install
// twice (the first failure must leave the downloaded bytes usable), and close.
// `headerPairs` become the options' `headers` as a Headers object.
function downloadThenInstall({ headerPairs, ...rest } = {}) {
  return client.page.evaluate(async ({ headerPairs, rest }) => {
    const options = headerPairs ? { ...rest, headers: new Headers(headerPairs) } : rest;
    const settle = (promise) =>
      promise.then(
        (value) => ({ resolved: value ?? null }),
        (failure) => ({ rejected: failure }),
      );
    const update = await ScriptBridge.updater.check();
    const events = [];
    const download = await settle(update.download((event) => events.push({ event, keys: Object.keys(event) }), options));
    const install = await settle(update.install());
    const installAgain = await settle(update.install());
    await update.close();
    return { events, download, install, installAgain };
  }, { headerPairs, rest });
}

describe("update download from the start page", () => {
  test("download reports every chunk, then install hands the verified bytes on", async () => {
    const bytes = makePackage(700 * 1024 + 3);
    offer(bytes, sign(bytes));
    const before = server.requests.length;
    const result = await downloadThenInstall();

    assert.deepEqual(result.download, { resolved: null }, JSON.stringify(result.download));
    const { events } = result;
    assert.ok(events.length >= 3, `${events.length} messages`);
    assert.deepEqual(events[0], {
      event: { event: "Started", data: { contentLength: bytes.length } },
      keys: ["event", "data"],
    });
    assert.deepEqual(events.at(-1), { event: { event: "Finished" }, keys: ["event"] });
    const progress = events.slice(1, -1);
    for (const { event, keys } of progress) {
      assert.equal(event.event, "Progress");
      assert.deepEqual(keys, ["event", "data"]);
      assert.ok(Number.isInteger(event.data.chunkLength) && event.data.chunkLength > 0, JSON.stringify(event));
    }
    const total = progress.reduce((sum, { event }) => sum + event.data.chunkLength, 0);
    assert.equal(total, bytes.length);

    // The hand-off cannot use a package that is no installer: the install
    // fails with its text, and the bytes stay for another attempt.
    assert.equal(typeof result.install.rejected, "string", JSON.stringify(result.install));
    assert.doesNotMatch(result.install.rejected, /^The resource id/);
    assert.deepEqual(result.installAgain, result.install);

    const download = server.requests.slice(before).find((r) => r.url === PACKAGE_PATH);
    assert.equal(download.headers.accept, "application/octet-stream");
    assert.equal(download.headers["user-agent"], "zolvi-updater/0.2.0");
  });

  test("the download's options reach the server, names lower-cased", async () => {
    const bytes = makePackage(1000);
    offer(bytes, sign(bytes, { legacy: true }));
    const before = server.requests.length;
    const result = await downloadThenInstall({
      headerPairs: [
        ["X-Zolvi-Channel", "beta"],
        ["Accept", "application/x-zolvi"],
      ],
      timeout: 60000,
    });
    assert.deepEqual(result.download, { resolved: null }, JSON.stringify(result.download));
    const download = server.requests.slice(before).find((r) => r.url === PACKAGE_PATH);
    assert.equal(download.headers["x-zolvi-channel"], "beta");
    assert.equal(download.headers.accept, "application/x-zolvi");
    assert.ok(download.rawHeaders.includes("x-zolvi-channel"), JSON.stringify(download.rawHeaders));
  });

  test("a package that does not match its signature is refused after Finished", async () => {
    const bytes = makePackage(50000);
    const signature = sign(bytes);
    bytes[25000] ^= 1;
    offer(bytes, signature);
    const result = await downloadThenInstall();
    assert.deepEqual(result.download, { rejected: "The signature verification failed" });
    assert.deepEqual(result.events.at(-1).event, { event: "Finished" });
    // Nothing was kept, so the Update has nothing to install.
    assert.deepEqual(result.install, { rejected: "Update.install called before Update.download" });
  });

  // A server that offers an older signed release as the new one: the
  // signature names the version it was made for.
  test("a package signed for another release is refused after Finished, and nothing is kept", async () => {
    const bytes = makePackage(20000);
    for (const [comment, text] of [
      ["file:zolvi-0.1.0-setup.exe version:0.1.0", "The signature is for version 0.1.0, not 0.3.0"],
      ["file:zolvi-0.3.0.msi version:0.3.0", "The signature is for the file zolvi-0.3.0.msi, not zolvi-0.3.0-setup.exe"],
      ["Zolvi 0.3.0", "The signature does not name the release's version"],
    ]) {
      offer(bytes, sign(bytes, { comment }));
      const result = await downloadThenInstall();
      assert.deepEqual(result.download, { rejected: text }, comment);
      assert.deepEqual(result.events.at(-1).event, { event: "Finished" }, comment);
      assert.deepEqual(result.install, { rejected: "Update.install called before Update.download" }, comment);
    }
  });

  test("install before download fails in the page and calls nothing", async () => {
    const bytes = makePackage(1000);
    offer(bytes, sign(bytes));
    const result = await client.page.evaluate(async () => {
      const text = async (promise) => promise.then(() => "resolved", (failure) => failure);
      const update = await ScriptBridge.updater.check();
      // An Update whose id the shell does not know: a call that reached the
      // shell would fail with the resource-id text instead.
      const unknown = new ScriptBridge.updater.Update({ rid: 4000000000 });
      return [await text(update.install()), await text(unknown.install())];
    });
    assert.deepEqual(result, [
      "Update.install called before Update.download",
      "Update.install called before Update.download",
    ]);
  });

  test("two downloads of one release give two usable payloads, each closed on its own", async () => {
    const bytes = makePackage(30000);
    offer(bytes, sign(bytes));
    const result = await client.page.evaluate(async () => {
      const { invoke, Channel, Resource } = ScriptBridge.core;
      const text = async (promise) => promise.then((value) => ({ resolved: value }), (failure) => failure);
      const update = await ScriptBridge.updater.check();
      const [first, second] = await Promise.all([
        invoke("plugin:updater|download", { rid: update.rid, onEvent: new Channel() }),
        invoke("plugin:updater|download", { rid: update.rid, onEvent: new Channel() }),
      ]);
      const install = (bytesRid) => text(invoke("plugin:updater|install", { updateRid: update.rid, bytesRid }));
      const installs = [await install(first), await install(second)];
      await new Resource(first).close();
      return { first, second, installs, afterClose: await install(first), other: await install(second) };
    });
    assert.notEqual(result.first, result.second);
    for (const outcome of [...result.installs, result.other]) {
      assert.equal(typeof outcome, "string");
      assert.doesNotMatch(outcome, /^The resource id/);
    }
    assert.equal(result.afterClose, `The resource id ${result.first} is invalid.`);
  });

  test("downloadAndInstall without a callback fails with the hand-off's text", async () => {
    const bytes = makePackage(1000);
    offer(bytes, sign(bytes));
    const result = await client.page.evaluate(async () => {
      const update = await ScriptBridge.updater.check();
      return update.downloadAndInstall().then(() => "resolved", (failure) => failure);
    });
    assert.equal(typeof result, "string");
    assert.doesNotMatch(result, /^The resource id/);
    assert.notEqual(result, "resolved");
  });

  test("a missing release answers with the status text and no progress", async () => {
    const bytes = makePackage(1000);
    offer(bytes, sign(bytes));
    server.setRules([
      {
        path: CHECK_PATH,
        json: {
          version: "0.3.0",
          platforms: { "windows-x86_64": { url: server.origin + "/releases/gone.exe", signature: sign(bytes) } },
        },
      },
    ]);
    const result = await client.page.evaluate(async () => {
      const update = await ScriptBridge.updater.check();
      const events = [];
      const failure = await update.download((event) => events.push(event)).then(() => null, (text) => text);
      return { failure, events };
    });
    assert.deepEqual(result, { failure: "`Download request failed with status: 404 Not Found`", events: [] });
  });
});
