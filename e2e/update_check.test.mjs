// The update check through the real client: the start page's
// ScriptBridge.updater.check() asks the update server that the test build is
// compiled to use (build-settings.json, trusted through the test CA) and
// resolves to an Update with the release's fields, or rejects with the
// check's text.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";

import { startClient, testDir } from "./lib/client.mjs";
import { startUpdateServer } from "../tests/servers/update_server.mjs";
import { UPDATE_PORT } from "./lib/settings.mjs";

const CHECK_PATH = "/api/updates/windows/x86_64/0.2.0";

// Members out of order and a "v" before the version, as a server may send them.
const REPLY_TEXT =
  '{"version":"v0.3.0","pub_date":"2024-05-01 12:00:00.500z","notes":"Faster sign-in",' +
  '"platforms":{"windows-x86_64":{"url":"https://downloads.example/zolvi-0.3.0.exe","signature":"c2ln"}}}';

let server;
let client;

before(async () => {
  // The start page checks once by itself when it loads: that check finds
  // nothing, so that no confirmation box opens.
  server = await startUpdateServer({ port: UPDATE_PORT, rules: [{ path: CHECK_PATH, status: 204 }] });
  client = await startClient({
    env: { SSL_CERT_FILE: path.join(testDir(), "testca", "ca.pem") },
  });
  while (server.requests.length < 1) await new Promise((resolve) => setTimeout(resolve, 25));
});

after(async () => {
  await client?.close();
  await server?.stop();
});

// Runs ScriptBridge.updater.check(options) in the start page.
function check(options) {
  return client.page.evaluate(async (options) => {
    try {
      const update = await ScriptBridge.updater.check(options);
      if (update === null) return { resolved: null };
      return {
        resolved: {
          isUpdate: update instanceof ScriptBridge.updater.Update,
          rid: update.rid,
          available: update.available,
          currentVersion: update.currentVersion,
          version: update.version,
          date: update.date,
          body: update.body,
          rawJson: update.rawJson,
          rawJsonKeys: Object.keys(update.rawJson),
        },
      };
    } catch (failure) {
      return { rejected: failure };
    }
  }, options);
}

describe("update check from the start page", () => {
  test("the start page's own check asked the shipped path with the updater's headers", () => {
    const [first] = server.requests;
    assert.equal(first.method, "GET");
    assert.equal(first.url, CHECK_PATH);
    assert.equal(first.headers.accept, "application/json");
    assert.equal(first.headers["user-agent"], "zolvi-updater/0.2.0");
  });

  test("a newer release resolves to an Update with the release's fields", async () => {
    server.setRules([{ path: CHECK_PATH, body: REPLY_TEXT, contentType: "application/json" }]);
    const first = await check();
    const second = await check();
    assert.ok(first.resolved, JSON.stringify(first));
    const update = first.resolved;
    assert.equal(update.isUpdate, true);
    assert.equal(typeof update.rid, "number");
    assert.equal(update.available, true);
    assert.equal(update.currentVersion, "0.2.0");
    assert.equal(update.version, "0.3.0");
    assert.equal(update.date, "2024-05-01T12:00:00.5Z");
    assert.equal(update.body, "Faster sign-in");
    assert.deepEqual(update.rawJson, JSON.parse(REPLY_TEXT));
    assert.deepEqual(update.rawJsonKeys, ["notes", "platforms", "pub_date", "version"]);
    // Each check keeps its own handle.
    assert.notEqual(second.resolved.rid, update.rid);
  });

  test("the caller's options reach the server, and no update resolves to null", async () => {
    server.setRules([{ path: "/api/updates/beta/x86_64/0.2.0", status: 204 }]);
    const before = server.requests.length;
    const result = await check({ target: "beta", headers: { "X-Channel": "beta", Accept: "application/x-zolvi" } });
    assert.deepEqual(result, { resolved: null });
    const request = server.requests[before];
    assert.equal(request.url, "/api/updates/beta/x86_64/0.2.0");
    assert.equal(request.headers["x-channel"], "beta");
    assert.equal(request.headers.accept, "application/x-zolvi");
  });

  test("a failed check rejects with the check's text", async () => {
    server.setRules([{ path: CHECK_PATH, status: 404 }]);
    assert.deepEqual(await check(), { rejected: "Could not fetch a valid release JSON from the remote" });
  });
});
