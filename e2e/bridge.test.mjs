// The script bridge in the real client: ScriptBridge in every page, what the
// start page may call and what it is refused, resources, channels, calls with
// a wrong invocation key, and pages that are not local (a loopback platform
// page, frames without an address of their own, a page rewriting its address)
// being refused everything.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { LOCAL_ORIGIN, startClient, testDir } from "./lib/client.mjs";
import { startUpdateServer } from "../tests/servers/update_server.mjs";
import { UPDATE_PORT } from "./lib/settings.mjs";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
// The function the shell calls in a page to hand it an answer or a channel
// message: the tests hand messages to pages through the very same function.
// What the host runs in a page to hand it a message, and the receiver it names.
const DELIVER = readFileSync(path.join(ROOT, "platform/linux/js/deliver.js"), "utf8");
const WRONG_KEY_LINE = "dropped a bridge call with a wrong invocation key";

const notAllowed = (name) => `Command ${name} not allowed by ACL`;

// The update server the test build asks (every start page checks once when
// it loads; "no update" keeps it from asking the user anything).
const CHECK_PATH = "/api/updates/windows/x86_64/0.2.0";
const NO_UPDATE = [{ path: CHECK_PATH, status: 204 }];
const RELEASE = {
  version: "0.3.0",
  platforms: { "windows-x86_64": { url: "https://downloads.example/zolvi-0.3.0.exe", signature: "c2ln" } },
};
// A header only the remote page's check would send.
const REMOTE_MARK = "x-from-remote-page";

// Settles a call made in `target` (a page or a frame) and reports how.
async function settle(target, name, args) {
  return target.evaluate(
    async ([name, args]) => {
      try {
        return { resolved: await ScriptBridge.core.invoke(name, args) };
      } catch (failure) {
        return { rejected: failure instanceof Error ? `Error: ${failure.message}` : failure };
      }
    },
    [name, args],
  );
}

// A loopback server for the remote platform's pages, bounded to this file's run.
function startRemoteServer() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    response.setHeader("Content-Type", "text/html");
    if (url.pathname === "/frame-host") {
      response.end(`<!doctype html><title>remote</title><iframe id="f" src="${url.searchParams.get("src")}"></iframe>`);
    } else {
      response.end("<!doctype html><title>platform</title><p>remote platform</p>");
    }
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` }));
  });
}

let client;
let remote;
let updates;

before(async () => {
  remote = await startRemoteServer();
  updates = await startUpdateServer({ port: UPDATE_PORT, rules: NO_UPDATE });
  client = await startClient({ env: { SSL_CERT_FILE: path.join(testDir(), "testca", "ca.pem") } });
});

after(async () => {
  await client?.close();
  // Whatever else happened, the remote page's check never reached the updater.
  assert.deepEqual(updates?.requests.filter((request) => REMOTE_MARK in request.headers), []);
  await updates?.stop();
  remote?.server.close();
});

async function backToStartPage() {
  if (client.page.url() !== `${LOCAL_ORIGIN}/`) await client.page.goto(`${LOCAL_ORIGIN}/`);
}

describe("the start page", () => {
  test("has ScriptBridge with its members from its first load", async () => {
    const shape = await client.page.evaluate(() => ({
      core: Object.keys(ScriptBridge.core).sort(),
      updater: Object.keys(ScriptBridge.updater).sort(),
      opener: Object.keys(ScriptBridge.opener).sort(),
      members: Object.keys(ScriptBridge).sort(),
      labels: [__ZOLVI_INTERNALS__.windowLabel, __ZOLVI_INTERNALS__.webviewLabel],
    }));
    assert.deepEqual(shape.core, ["Channel", "Resource", "invoke", "registerCallback", "unregisterCallback"]);
    assert.deepEqual(shape.updater, ["Update", "check"]);
    assert.deepEqual(shape.opener, ["openPath", "openUrl", "revealItemInDir"]);
    assert.deepEqual(shape.members, [
      "app", "core", "event", "image", "menu", "opener", "path", "tray", "updater", "webview", "window",
    ]);
    assert.deepEqual(shape.labels, ["main", "main"]);
  });

  test("answers and refusals", async () => {
    await backToStartPage();
    const cases = [
      ["plugin:app|version", {}, { resolved: "0.2.0" }],
      ["plugin:app|name", undefined, { resolved: "Zolvi" }],
      ["plugin:app|bundle_type", {}, { resolved: "nsis" }],
      ["nosuch", {}, { rejected: "Command nosuch not found" }],
      ["plugin:menu|new", {}, { rejected: "Command new not found" }],
      ["plugin:window|scale_factor", {}, { rejected: "Command scale_factor not found" }],
      ["plugin:app|no_such_op", {}, { rejected: notAllowed("plugin:app|no_such_op") }],
      ["plugin:window|set_size", {}, { rejected: notAllowed("plugin:window|set_size") }],
      ["plugin:opener|open_path", { path: "/tmp" }, { rejected: notAllowed("plugin:opener|open_path") }],
      [
        "plugin:resources|close",
        { rid: "1" },
        { rejected: "invalid argument `rid` of plugin:resources|close: expected an unsigned 32-bit integer, got a text" },
      ],
      ["plugin:resources|close", {}, { rejected: "missing argument `rid` of plugin:resources|close" }],
    ];
    for (const [name, args, expected] of cases) {
      assert.deepEqual(await settle(client.page, name, args), expected, name);
    }
    const wrappers = await client.page.evaluate(async () => {
      const refusal = (promise) => promise.then((v) => ({ resolved: v }), (e) => ({ rejected: e }));
      return {
        version: await ScriptBridge.app.getVersion(),
        identifier: await ScriptBridge.app.getIdentifier(),
        openPath: await refusal(ScriptBridge.opener.openPath("/etc/passwd")),
      };
    });
    assert.deepEqual(wrappers, {
      version: "0.2.0",
      identifier: "al.zolvi.app",
      openPath: { rejected: notAllowed("plugin:opener|open_path") },
    });
  });

  test("a resource id closed twice is invalid", async () => {
    await backToStartPage();
    const outcome = await client.page.evaluate(async () => {
      const refusal = (promise) => promise.then((v) => ({ resolved: v }), (e) => ({ rejected: e }));
      const image = await ScriptBridge.image.Image.new([1, 2, 3, 4, 5, 6, 7, 8], 2, 1);
      const size = await image.size();
      const rgba = Array.from(await image.rgba());
      const first = await refusal(image.close());
      const second = await refusal(image.close());
      const afterClose = await refusal(image.size());
      return { rid: image.rid, size, rgba, first, second, afterClose };
    });
    const invalid = `The resource id ${outcome.rid} is invalid.`;
    assert.deepEqual(outcome.size, { width: 2, height: 1 });
    assert.deepEqual(outcome.rgba, [1, 2, 3, 4, 5, 6, 7, 8]);
    assert.deepEqual(outcome.first, { resolved: null });
    assert.deepEqual(outcome.second, { rejected: invalid });
    assert.deepEqual(outcome.afterClose, { rejected: invalid });
  });

  test("a resource id of another kind is invalid", async () => {
    await backToStartPage();
    updates.setRules([{ path: CHECK_PATH, json: RELEASE }]);
    const outcome = await client.page.evaluate(async () => {
      const refusal = (promise) => promise.then((v) => ({ resolved: v }), (e) => ({ rejected: e }));
      const update = await ScriptBridge.updater.check();
      // A release handle is not an image.
      const asImage = await refusal(ScriptBridge.core.invoke("plugin:image|size", { rid: update.rid }));
      const closed = await refusal(update.close());
      const closedAgain = await refusal(update.close());
      return { rid: update.rid, version: update.version, asImage, closed, closedAgain };
    });
    updates.setRules(NO_UPDATE);
    const invalid = `The resource id ${outcome.rid} is invalid.`;
    assert.equal(outcome.version, "0.3.0");
    assert.deepEqual(outcome.asImage, { rejected: invalid });
    assert.deepEqual(outcome.closed, { resolved: undefined });
    assert.deepEqual(outcome.closedAgain, { rejected: invalid });
  });

  test("an update installs only after its download, and closing it releases its handle", async () => {
    await backToStartPage();
    const outcome = await client.page.evaluate(async () => {
      const refusal = (promise) => promise.then((v) => ({ resolved: v }), (e) => ({ rejected: e }));
      const held = await ScriptBridge.image.Image.new([0, 0, 0, 0], 1, 1);
      const update = new ScriptBridge.updater.Update({
        rid: held.rid, currentVersion: "0.2.0", version: "0.3.0", date: null, body: "notes", rawJson: {},
      });
      const install = await refusal(update.install());
      const close = await refusal(update.close());
      const again = await refusal(held.size());
      return { rid: held.rid, available: update.available, version: update.version, install, close, again };
    });
    assert.equal(outcome.available, true);
    assert.equal(outcome.version, "0.3.0");
    assert.deepEqual(outcome.install, { rejected: "Update.install called before Update.download" });
    assert.deepEqual(outcome.close, { resolved: undefined });
    assert.deepEqual(outcome.again, { rejected: `The resource id ${outcome.rid} is invalid.` });
  });

  test("a call with a wrong invocation key gets no answer and one line on standard error", async () => {
    await backToStartPage();
    const linesBefore = client.stderr.filter((line) => line.includes(WRONG_KEY_LINE)).length;
    const state = await client.page.evaluate(async () => {
      const internals = __ZOLVI_INTERNALS__;
      let settled = "pending";
      const callback = internals.registerCallback(() => (settled = "resolved"), true);
      const error = internals.registerCallback(() => (settled = "rejected"), true);
      __zolviBridge(
        JSON.stringify({ cmd: "plugin:app|version", callback, error, payload: {}, key: "not-the-key" }),
      );
      // Calls are handled in order: once a later call is answered, the shell
      // has seen the first one. Then give a straggler plenty of time.
      const later = await ScriptBridge.core.invoke("plugin:app|version");
      await new Promise((resolve) => setTimeout(resolve, 1500));
      return { settled, later, key: internals.key };
    });
    assert.equal(state.settled, "pending");
    assert.equal(state.later, "0.2.0");
    const lines = client.stderr.filter((line) => line.includes(WRONG_KEY_LINE));
    assert.equal(lines.length - linesBefore, 1);
    assert.ok(!client.stderr.some((line) => line.includes("not-the-key") || line.includes(state.key)));
  });

  test("a channel delivers messages in index order and then unregisters", async () => {
    await backToStartPage();
    const result = await client.page.evaluate(async (script) => {
      const deliver = (message) => eval(`(${script})`)("__zolviReceive", message);
      const seen = [];
      const channel = new ScriptBridge.core.Channel((message) => seen.push(message));
      const send = (payload) => deliver({ id: channel.id, json: JSON.stringify(payload) });
      send({ index: 1, message: "one" });
      const afterEarly = [...seen];
      send({ index: 0, message: "zero" });
      send({ index: 2, message: "two" });
      const registeredBeforeEnd = __ZOLVI_INTERNALS__.callbacks.has(channel.id);
      send({ end: 3 });
      const registeredAfterEnd = __ZOLVI_INTERNALS__.callbacks.has(channel.id);
      send({ index: 3, message: "late" });
      return { afterEarly, seen, registeredBeforeEnd, registeredAfterEnd, reference: JSON.stringify({ c: channel }) };
    }, DELIVER);
    assert.deepEqual(result.afterEarly, []);
    assert.deepEqual(result.seen, ["zero", "one", "two"]);
    assert.equal(result.registeredBeforeEnd, true);
    assert.equal(result.registeredAfterEnd, false);
    assert.match(result.reference, /^\{"c":"__CHANNEL__:\d+"\}$/);
  });

  test("a channel skips a large message the shell no longer holds and goes on in order", async () => {
    await backToStartPage();
    const result = await client.page.evaluate(async (script) => {
      const deliver = (message) => eval(`(${script})`)("__zolviReceive", message);
      const seen = [];
      let done;
      const finished = new Promise((resolve) => (done = resolve));
      const channel = new ScriptBridge.core.Channel((message) => {
        seen.push(message);
        if (message === "two") done();
      });
      const send = (payload) => deliver({ id: channel.id, json: JSON.stringify(payload) });
      send({ index: 0, message: "zero" });
      send({ index: 1, fetch: true }); // fetched from the shell, which has nothing for it
      send({ index: 2, message: "two" });
      send({ end: 3 });
      const heldWhileFetching = [...seen];
      await finished;
      return { heldWhileFetching, seen, registered: __ZOLVI_INTERNALS__.callbacks.has(channel.id) };
    }, DELIVER);
    assert.deepEqual(result.heldWhileFetching, ["zero"]);
    assert.deepEqual(result.seen, ["zero", "two"]);
    assert.equal(result.registered, false);
  });
});

describe("pages that are not local", () => {
  // Operations of every kind: provided, granted but not provided, plug-ins.
  const OPERATIONS = [
    "plugin:app|version",
    "plugin:app|name",
    "plugin:updater|check",
    "plugin:updater|download_and_install",
    "plugin:opener|open_url",
    "plugin:opener|open_path",
    "plugin:resources|close",
    "plugin:image|new",
    "plugin:menu|new",
    "plugin:window|scale_factor",
  ];

  async function assertRefusedEverything(target, where) {
    for (const name of OPERATIONS) {
      assert.deepEqual(await settle(target, name, {}), { rejected: notAllowed(name) }, `${where}: ${name}`);
    }
    assert.deepEqual(await settle(target, "nosuch", {}), { rejected: "Command nosuch not found" }, where);
  }

  test("the remote platform page has ScriptBridge and is refused every operation", async () => {
    await client.page.goto(`${remote.origin}/platform`);
    assert.equal(await client.page.evaluate(() => typeof ScriptBridge.updater.check), "function");
    await assertRefusedEverything(client.page, "remote page");
    const check = await client.page.evaluate(
      (mark) =>
        ScriptBridge.updater
          .check({ headers: { [mark]: "1" } })
          .then((v) => ({ resolved: v }), (e) => ({ rejected: e })),
      REMOTE_MARK,
    );
    assert.deepEqual(check, { rejected: notAllowed("plugin:updater|check") });
  });

  test("a remote page cannot take the local address with history.pushState", async () => {
    await client.page.goto(`${remote.origin}/platform`);
    const attempt = await client.page.evaluate(() => {
      try {
        history.pushState({}, "", "http://zolvi.localhost/");
        return "rewritten";
      } catch (failure) {
        return failure.name;
      }
    });
    assert.equal(attempt, "SecurityError");
    // Its own addresses it may take; it stays remote.
    await client.page.evaluate(() => history.pushState({}, "", "/zolvi.localhost/index.html"));
    await assertRefusedEverything(client.page, "remote page after pushState");
  });

  test("the start page stays local after rewriting its own address", async () => {
    await client.page.goto(`${LOCAL_ORIGIN}/`);
    await client.page.evaluate(() => history.pushState({}, "", "/elsewhere?x=1#y"));
    assert.deepEqual(await settle(client.page, "plugin:app|version", {}), { resolved: "0.2.0" });
  });

  test("frames inside the start page without a local address of their own are refused", async () => {
    await client.page.goto(`${LOCAL_ORIGIN}/`);
    await client.page.evaluate(async (remoteOrigin) => {
      const frames = [
        ["blank", (f) => {}],
        ["srcdoc", (f) => (f.srcdoc = "<p>srcdoc</p>")],
        ["data", (f) => (f.src = "data:text/html,<p>data</p>")],
        ["remote", (f) => (f.src = `${remoteOrigin}/platform`)],
      ];
      await Promise.all(
        frames.map(([name, setUp]) => {
          const frame = document.createElement("iframe");
          frame.name = name;
          const loaded = new Promise((resolve) => frame.addEventListener("load", resolve, { once: true }));
          setUp(frame);
          document.body.append(frame);
          return name === "blank" ? Promise.resolve() : loaded;
        }),
      );
    }, remote.origin);
    for (const name of ["srcdoc", "data", "remote"]) {
      const frame = client.page.frame({ name });
      assert.ok(frame, `frame ${name}`);
      assert.equal(await frame.evaluate(() => typeof ScriptBridge), "object", `frame ${name} has ScriptBridge`);
      await assertRefusedEverything(frame, `${name} frame`);
    }
    // The empty frame shares the start page's origin, but its address is
    // about:blank: calls made through its own bridge are refused.
    const blank = await client.page.evaluate(() =>
      document
        .querySelector("iframe[name=blank]")
        .contentWindow.ScriptBridge.core.invoke("plugin:app|version")
        .then((v) => ({ resolved: v }), (e) => ({ rejected: e })),
    );
    assert.deepEqual(blank, { rejected: notAllowed("plugin:app|version") });
    // The start page itself is still local.
    assert.deepEqual(await settle(client.page, "plugin:app|version", {}), { resolved: "0.2.0" });
  });

  test("a remote page framing the start page cannot reach into it, and the framed start page stays local", async () => {
    await client.page.goto(`${remote.origin}/frame-host?src=${encodeURIComponent(`${LOCAL_ORIGIN}/`)}`);
    const framed = client.page.frames().find((frame) => frame.url().startsWith(LOCAL_ORIGIN));
    assert.ok(framed, "the start page in a frame");
    await framed.waitForLoadState("load");
    const reach = await client.page.evaluate(() => {
      try {
        return typeof document.getElementById("f").contentWindow.ScriptBridge.core;
      } catch (failure) {
        return failure.name;
      }
    });
    assert.equal(reach, "SecurityError");
    await assertRefusedEverything(client.page, "framing page");
    assert.deepEqual(await settle(framed, "plugin:app|version", {}), { resolved: "0.2.0" });
  });

  test("after the remote page, a new start page is local again", async () => {
    await client.page.goto(`${remote.origin}/platform`);
    await client.page.goto(`${LOCAL_ORIGIN}/`);
    assert.deepEqual(await settle(client.page, "plugin:app|version", {}), { resolved: "0.2.0" });
  });
});

describe("ending the client", () => {
  test("closing the window while an operation waits on the network ends the client at once", { timeout: 60000 }, async () => {
    // The start page's own check will wait for an answer that never comes in
    // the test's time.
    updates.setRules([{ path: CHECK_PATH, status: 204, delayMs: 10 * 60 * 1000 }]);
    const before = updates.requests.length;
    const second = await startClient({ env: { SSL_CERT_FILE: path.join(testDir(), "testca", "ca.pem") } });
    try {
      while (updates.requests.length === before) await new Promise((resolve) => setTimeout(resolve, 25));
      await second.page.close();
      assert.equal(await second.exited, 0);
    } finally {
      await second.close();
      updates.setRules(NO_UPDATE);
    }
  });
});
