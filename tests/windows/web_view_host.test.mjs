// zolvi.exe under Wine on the stand-in WebView2 runtime (stand_in_runtime/):
// what the host asks of the runtime at start, how it answers the local
// origin, the bridge as a page drives it (the added scripts run in Node, and
// their posts are played to the host), navigation, new windows (one of the
// local origin in a web view the host sets up), the update prompt's
// hand-off to a setup program, a failed runtime and closing. Every run also checks the runtime's rules from the
// host's side: no call on another thread or on a released object, and every
// object released by the end.
import { afterEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

import { signRelease } from "../lib/sign_release.mjs";
import { startUpdateServer } from "../servers/update_server.mjs";
import { StandInDocument } from "./lib/page.mjs";
import { LOCAL_ORIGIN, StandInClient } from "./lib/stand_in.mjs";
import {
  buildDir, buildSetting, linuxPath, prefixOfItsOwn, program, screenshot, setting, staged, waitFor, windowsPath,
  windowsTitled, wine, xdotool,
} from "./lib/wine.mjs";

const ENVIRONMENT_ARGUMENTS = "--zolvi-test-argument";

// The page's answers as the host posts them: the envelope for the calling
// document, its message the call layer's {id, json}.
function envelope(post) {
  return JSON.parse(post.json);
}

// Starts a call in `page` and plays it; gives the promise, the messages the
// page posted and the host's answers to them.
async function call(client, page, script) {
  const settled = page.evaluate(script);
  settled.catch(() => {});
  const sent = page.posted.map((json) => JSON.parse(json));
  const answers = await client.play(page);
  return { settled, sent, answers };
}

// A proxy on the loopback that holds every connection until the test lets
// it go: `run` gets its address and the held sockets.
async function withHoldingProxy(run) {
  const held = [];
  const proxy = net.createServer((socket) => {
    // A client that ends while held may reset its connection.
    socket.on("error", () => {});
    held.push(socket);
  });
  await new Promise((resolve) => proxy.listen(0, "127.0.0.1", resolve));
  try {
    await run(`http://127.0.0.1:${proxy.address().port}`, held);
  } finally {
    proxy.close();
  }
}

// An update check of `page` through the holding proxy, once it is held there.
async function heldCheck(client, page, proxyUrl, held) {
  const before = held.length;
  const check = await call(client, page, `ScriptBridge.updater.check({ proxy: ${JSON.stringify(proxyUrl)} })`);
  assert.deepEqual(check.answers, [], "no answer while the proxy holds the check");
  await waitFor("the check to reach the proxy", () => held.length > before);
  return check;
}

// Closes the window and checks what every run must end with: status 0 and
// no fault of the host's against the runtime's rules.
async function closeCleanly(client) {
  await client.command({ do: "close" });
  const ended = await client.end();
  assert.equal(ended.code, 0, ended.stderr);
  assert.deepEqual(client.faults(), [], "the host kept the runtime's rules");
  return ended;
}

const startedClients = new Set();

async function start(options) {
  const client = await StandInClient.start(options);
  startedClients.add(client);
  return client;
}

afterEach(async () => {
  // Only clients a failed test left behind are still here.
  for (const client of startedClients) await client.dispose();
  startedClients.clear();
});

describe("zolvi.exe on the stand-in runtime", { concurrency: false }, () => {
  test("starts with the client's options, window and settings, and the page's scripts before its navigation", async () => {
    const client = await start({ env: { WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: ENVIRONMENT_ARGUMENTS } });
    await client.addedScripts();
    const [environment] = client.events("environment");
    assert.equal(environment.userDataFolder, windowsPath(client.profile), "the profile folder");
    assert.equal(environment.arguments, "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection");
    assert.equal(environment.environmentArguments, ENVIRONMENT_ARGUMENTS, "the loader sees the variable");

    const settings = Object.fromEntries(client.events("setting").map((s) => [s.name, s.value]));
    assert.deepEqual(settings, {
      IsScriptEnabled: true,
      IsWebMessageEnabled: true,
      AreDefaultScriptDialogsEnabled: true,
      IsZoomControlEnabled: false,
      AllowExternalDrop: false,
    });
    assert.deepEqual(client.events("filter").map((f) => f.uri), [`${LOCAL_ORIGIN}/*`]);
    assert.equal(client.events("filter")[0].sourceKinds, -1, "ICoreWebView2_22's filter, for every source");
    const navigated = client.records.findIndex((r) => r.event === "navigate");
    const before = client.records.slice(0, navigated);
    for (const name of ["WebResourceRequested", "WebMessageReceived", "ContentLoading", "ProcessFailed"])
      assert.ok(before.some((r) => r.event === "handler" && r.name === name), `${name} is handled before the start page`);
    assert.equal(client.events("navigate")[0].uri, `${LOCAL_ORIGIN}/`);

    // Focused at creation: the web view has the keyboard focus without a click.
    const [focus] = client.events("focus");
    assert.ok(focus, "the host moved the focus into the web view");
    assert.equal(focus.windowFocused, true, "while its window had the focus");
    // Back in the window after another had the focus: the web view has it
    // again (WM_SETFOCUS forwarded).
    const refocused = (await client.command({ do: "focus-away-and-back" })).filter((r) => r.event === "focus");
    assert.equal(refocused.length, 1, "the focus goes into the web view again");
    assert.equal(refocused[0].windowFocused, true);

    // The configured client size, the web view filling it, and the minimum
    // size kept when the window is made smaller.
    const [window] = (await client.command({ do: "window" })).filter((r) => r.event === "window");
    assert.deepEqual(window.client, [1400, 900]);
    const bounds = client.events("bounds").at(-1);
    assert.deepEqual(bounds.bounds, bounds.client, "the controller's bounds are the client area");
    const resized = await client.command({ do: "resize", width: 300, height: 200 });
    const [small] = resized.filter((r) => r.event === "window");
    assert.deepEqual(small.client, [1100, 700], "the minimum client size");
    const after = resized.filter((r) => r.event === "bounds").at(-1);
    assert.ok(after, "the bounds follow a resize");
    assert.deepEqual(after.bounds, [0, 0, 1100, 700]);

    await closeCleanly(client);
  });

  test("answers the local origin's assets from the asset table, each stream read to its end", async () => {
    const client = await start();
    await client.addedScripts();
    const cases = [
      { path: "/", file: "index.html", type: "text/html" },
      { path: "/styles.css", file: "styles.css", type: "text/css" },
      { path: "/main.js", file: "main.js", type: "text/javascript" },
      { path: "/zolvi-logo.svg", file: "zolvi-logo.svg", type: "image/svg+xml" },
      { path: "/assets/gear-shield.svg", file: "assets/gear-shield.svg", type: "image/svg+xml" },
      // A missing file is the start page, as the page's own routes are.
      { path: "/no/such/file", file: "index.html", type: "text/html" },
    ];
    for (const row of cases) {
      const made = await client.command({ do: "request", uri: `${LOCAL_ORIGIN}${row.path}` });
      const [response] = made.filter((r) => r.event === "response");
      assert.ok(response && !response.network, `${row.path} is answered by the host`);
      assert.equal(response.status, 200, row.path);
      assert.equal(response.reason, "OK", row.path);
      const headers = Object.fromEntries(
        response.headers.split("\r\n").map((line) => [line.slice(0, line.indexOf(":")).toLowerCase(), line.slice(line.indexOf(":") + 2)]),
      );
      assert.equal(headers["content-type"], row.type, row.path);
      assert.equal(headers["access-control-allow-origin"], LOCAL_ORIGIN, row.path);
      assert.ok(Buffer.from(response.body, "base64").equals(staged(row.file)), `${row.path}: the bytes of ${row.file}`);
    }
    const [other] = (await client.command({ do: "request", uri: "https://platform.example/" })).filter(
      (r) => r.event === "response",
    );
    assert.equal(other.network, true, "another origin is left to the network");

    await closeCleanly(client);
    assert.deepEqual(client.leaked(), [], "every object the runtime made is released");
  });

  test("answers bridge calls on the calling frame, refuses with an answer, and drops a wrong key", async () => {
    const client = await start();
    const page = await client.document();
    assert.equal(typeof page.global.ScriptBridge, "object", "the added scripts set up the bridge");

    // The version, answered on the main frame to this document.
    const version = await call(client, page, "ScriptBridge.app.getVersion()");
    assert.equal(version.answers.length, 1, "one answer");
    assert.equal(version.answers[0].frame, "main");
    page.receive(version.answers[0].json);
    assert.match(await version.settled, /^\d+\.\d+\.\d+/);

    // An operation no grant allows: an answer all the same, and a rejection.
    const refused = await call(client, page, 'ScriptBridge.core.invoke("plugin:nothing|here")');
    assert.equal(refused.answers.length, 1, "a refused call is answered");
    page.receive(refused.answers[0].json);
    await assert.rejects(refused.settled);

    // A call with another key: dropped without an answer.
    page.evaluate("ScriptBridge.app.getName()").catch(() => {});
    const [posted] = page.posted.splice(0);
    const message = JSON.parse(posted);
    const payload = JSON.parse(message.payload);
    payload.key = "0".repeat(String(payload.key).length || 32);
    const wrong = await client.command({
      do: "message",
      frame: "main",
      source: `${LOCAL_ORIGIN}/`,
      json: JSON.stringify({ ...message, payload: JSON.stringify(payload) }),
    });
    assert.deepEqual(wrong.filter((r) => r.event === "post"), [], "no answer to a wrong key");

    // An iframe of the local origin: its calls are answered on its own frame.
    await client.command({ do: "frame-created", frame: "inner" });
    const inner = await client.document({ frame: "inner" });
    const fromFrame = await call(client, inner, "ScriptBridge.app.getVersion()");
    assert.deepEqual(fromFrame.answers.map((a) => a.frame), ["inner"]);
    assert.equal(envelope(fromFrame.answers[0]).document, fromFrame.sent[0].document, "addressed to the frame's document");
    inner.receive(fromFrame.answers[0].json);
    assert.match(await fromFrame.settled, /^\d+\.\d+\.\d+/);

    // The frame's document navigated away: the old document's calls get no
    // answer in the new one.
    const navigated = client.records.length;
    await client.command({ do: "navigate", uri: `${LOCAL_ORIGIN}/`, commits: true });
    const next = await client.document({ from: navigated });
    const again = await call(client, next, "ScriptBridge.app.getVersion()");
    assert.equal(again.answers.length, 1);
    assert.notEqual(envelope(again.answers[0]).document, envelope(version.answers[0]).document, "the new document");

    const ended = await closeCleanly(client);
    const dropped = ended.stderr.split("\n").filter((line) => line.includes("wrong invocation key"));
    assert.equal(dropped.length, 1, `one line on standard error: ${ended.stderr}`);
  });

  // A call from a document its frame has replaced (a message still on its
  // way) starts no context of its own and is answered nowhere.
  test("answers no call from a document its frame no longer shows", async () => {
    const client = await start();
    const old = await client.document();
    assert.equal((await call(client, old, "ScriptBridge.app.getVersion()")).answers.length, 1, "answered while shown");
    const from = client.records.length;
    await client.command({ do: "navigate", uri: `${LOCAL_ORIGIN}/`, commits: true });
    const next = await client.document({ from });
    const late = await call(client, old, "ScriptBridge.app.getVersion()");
    assert.deepEqual(late.answers, [], "nothing for the replaced document");
    assert.equal((await call(client, next, "ScriptBridge.app.getVersion()")).answers.length, 1, "the new one is");
    await closeCleanly(client);
  });

  // An iframe of the local origin in a remote page: a runtime with
  // ICoreWebView2_22 sends its requests to the host, which serves it, and
  // its calls are judged by the local origin; an older runtime's filter
  // never sees them, the frame's document comes from the network, and it
  // gets no local rights.
  const runtimes = [
    { name: "with ICoreWebView2_22", env: {}, served: true },
    { name: "without it", env: { ZOLVI_STAND_IN_NO_SOURCE_KINDS: "1" }, served: false },
  ];
  test("never grants the local origin's rights to a frame's document the host did not serve", async () => {
    for (const row of runtimes) {
      const client = await start({ env: row.env });
      await client.document();
      const remote = "https://platform.example/";
      let from = client.records.length;
      await client.command({ do: "navigate", uri: remote });
      await client.next("the remote page", (r) => r.event === "navigation-completed" && r.frame === "main", { from });
      await client.command({ do: "frame-created", frame: "inner" });
      from = client.records.length;
      await client.command({ do: "navigate", frame: "inner", uri: `${LOCAL_ORIGIN}/` });
      const document = await client.next(`${row.name}: the frame's document`,
        (r) => r.event === "response" && r.frame === "inner", { from });
      assert.equal(document.network === undefined, row.served, `${row.name}: served by the host: ${row.served}`);
      await client.next("the frame's commit", (r) => r.event === "navigation-completed" && r.frame === "inner",
        { from });

      const inner = await client.document({ frame: "inner" });
      const version = await call(client, inner, "ScriptBridge.app.getVersion()");
      assert.equal(version.answers.length, 1, `${row.name}: answered`);
      inner.receive(version.answers[0].json);
      if (row.served) {
        assert.match(await version.settled, /^\d+\.\d+\.\d+/, `${row.name}: a local document's call`);
      } else {
        await assert.rejects(version.settled, `${row.name}: refused, as a remote page's call`);
      }
      await closeCleanly(client);
    }
  });

  test("carries a channel's messages to the calling frame as JSON, beside the call's answer", async () => {
    const client = await start();
    await client.document();
    await client.command({ do: "frame-created", frame: "inner" });
    const inner = await client.document({ frame: "inner" });
    // A download for a release the page never got: the call opens its
    // channel, is refused, and the channel ends with no message before it.
    const from = client.records.length;
    const download = await call(
      client,
      inner,
      `globalThis.seen = [];
       globalThis.channel = new ScriptBridge.core.Channel((message) => seen.push(message));
       ScriptBridge.core.invoke("plugin:updater|download", { rid: 4242, onEvent: channel })`,
    );
    const channelId = inner.evaluate("channel.id");
    await client.next("the channel's end marker", (r) => r.event === "post" && envelope(r).message?.id === channelId, {
      from,
    });
    const posts = client.records.slice(from).filter((r) => r.event === "post");
    assert.deepEqual(posts.map((p) => p.frame), ["inner", "inner"], "the answer and the channel, on the calling frame");
    for (const post of posts) {
      const sent = envelope(post);
      assert.equal(sent.document, download.sent[0].document, "addressed to the calling document");
      assert.equal(typeof sent.message.json, "string", "the message is JSON text");
    }
    const marker = posts.map(envelope).find((sent) => sent.message.id === channelId);
    assert.deepEqual(JSON.parse(marker.message.json), { end: 0 }, "the channel's end marker");
    for (const post of posts) inner.receive(post.json);
    await assert.rejects(download.settled, "the call is refused");
    assert.equal(inner.evaluate("JSON.stringify(seen)"), "[]", "no message before the end");

    await closeCleanly(client);
  });

  const withholds = "withholds an old document's answer once its frame commits a new document, and answers the new one";
  test(withholds, { timeout: 120000 }, async () => {
    // The proxy holds the old document's update check until the test lets
    // it fail.
    await withHoldingProxy(async (proxyUrl, held) => {
      const client = await start();
      await heldCheck(client, await client.document(), proxyUrl, held);

      const navigated = client.records.length;
      await client.command({ do: "navigate", uri: `${LOCAL_ORIGIN}/`, commits: true });
      const next = await client.document({ from: navigated });
      // An iframe of the new document holds a check of its own on the same
      // proxy; it leaves the top-level document's context alone.
      await client.command({ do: "frame-created", frame: "inner" });
      const inner = await client.document({ frame: "inner" });
      const from = client.records.length;
      const innerCheck = await heldCheck(client, inner, proxyUrl, held);
      // Both checks fail the same way, the old document's first: once the
      // iframe's answer is in, the old one's is due, and the new document's
      // call comes after, on the top-level frame. Its answer is the only one
      // that frame gets, up to the end.
      for (const socket of held.splice(0)) socket.destroy();
      const innerAnswer = await client.next("the iframe's answer", (r) => r.event === "post" && r.frame === "inner", {
        from,
      });
      assert.equal(envelope(innerAnswer).document, innerCheck.sent[0].document);
      const version = await call(client, next, "ScriptBridge.app.getVersion()");
      const posts = client.records.slice(from).filter((r) => r.event === "post" && r.frame === "main");
      assert.equal(posts.length, 1, `one answer, the new document's: ${JSON.stringify(posts)}`);
      assert.equal(envelope(posts[0]).document, version.sent[0].document, "addressed to the new document");
      next.receive(posts[0].json);
      assert.match(await version.settled, /^\d+\.\d+\.\d+/);

      await closeCleanly(client);
      const topLevel = client.records.slice(from).filter((r) => r.event === "post" && r.frame === "main");
      assert.equal(topLevel.length, 1, "nothing for the old check, up to the end");
    });
  });

  // A frame's commit of a new document ends the old document's context at
  // once: its late answers are never posted into the new document, where
  // any script could read them, whether the navigation then completes with
  // success or not (an error page, an HTTP error, a stopped load), and while
  // it has not completed yet. A probe iframe's check, held on the same proxy
  // and made after the old document's, is answered after it: once its
  // answer is in, the old one's is due.
  const commits = [
    { name: "a new document, before its NavigationCompleted", navigate: { holdAtCommit: true } },
    { name: "the runtime's error page", navigate: { errorPage: true } },
    { name: "an HTTP error status", navigate: { uri: "https://platform.example/missing", status: 404 } },
    { name: "a load stopped after its commit", navigate: { holdAtCommit: true }, finish: { stopped: true } },
    { name: "an iframe's new document, before its NavigationCompleted", frame: "inner",
      navigate: { holdAtCommit: true } },
  ];
  test("posts nothing into a committed document for the one it replaced", { timeout: 240000 }, async () => {
    for (const row of commits) {
      await withHoldingProxy(async (proxyUrl, held) => {
        const client = await start();
        const top = await client.document();
        let old = top;
        if (row.frame) {
          await client.command({ do: "frame-created", frame: row.frame });
          old = await client.document({ frame: row.frame });
        }
        const check = await heldCheck(client, old, proxyUrl, held);
        const oldDocument = check.sent[0].document;
        const frame = row.frame ?? "main";

        const from = client.records.length;
        await client.command({ do: "navigate", uri: `${LOCAL_ORIGIN}/next`, frame: row.frame, ...row.navigate });
        await client.next(`${row.name}: the commit`, (r) => r.event === "content-loading" && r.frame === frame, { from });
        if (!row.navigate.holdAtCommit) {
          await client.next(`${row.name}: the end`, (r) => r.event === "navigation-completed" && r.frame === frame,
            { from });
        }
        await client.command({ do: "frame-created", frame: "probe" });
        const probe = await client.document({ frame: "probe" });
        const probeCheck = await heldCheck(client, probe, proxyUrl, held);
        for (const socket of held.splice(0)) socket.destroy();
        const probed = await client.next(`${row.name}: the probe's answer`,
          (r) => r.event === "post" && r.frame === "probe", { from });
        assert.equal(envelope(probed).document, probeCheck.sent[0].document);
        const leaked = () => client.records.slice(from)
          .filter((r) => r.event === "post" && r.frame === frame && envelope(r).document === oldDocument);
        assert.deepEqual(leaked(), [], `${row.name}: nothing for the replaced document`);
        if (row.navigate.holdAtCommit) {
          await client.command({ do: "finish-navigation", ...row.finish });
          await client.next(`${row.name}: the end`, (r) => r.event === "navigation-completed" && r.frame === frame,
            { from });
        }
        // The new document is answered, before and after its navigation ends.
        const next = await client.document({ frame: row.frame ?? "main", source: `${LOCAL_ORIGIN}/next` });
        const version = await call(client, next, "ScriptBridge.app.getVersion()");
        assert.equal(version.answers.length, 1, `${row.name}: the new document is answered`);
        assert.equal(envelope(version.answers[0]).document, version.sent[0].document);
        await closeCleanly(client);
        assert.deepEqual(leaked(), [], `${row.name}: nothing for the replaced document, up to the end`);
      });
    }
  });

  test("keeps a document's pending answers when its navigation never commits", async () => {
    // The proxy holds the update check until the test lets it fail.
    await withHoldingProxy(async (proxyUrl, held) => {
      const client = await start();
      const page = await client.document();
      const check = await heldCheck(client, page, proxyUrl, held);

      // A download (or a 204): the navigation starts and ends, the document stays.
      const from = client.records.length;
      await client.command({ do: "navigate", uri: `${LOCAL_ORIGIN}/download.zip`, commits: false });
      for (const socket of held) socket.destroy();
      const answer = await client.next("the check's answer", (r) => r.event === "post", { from });
      assert.equal(answer.frame, "main");
      page.receive(answer.json);
      await assert.rejects(check.settled, "the check settles with its failure");

      await closeCleanly(client);
    });
  });

  test("leaves a page's new windows to the runtime, and serves one of the local origin in a web view of its own", {
    timeout: 120000,
  }, async () => {
    const client = await start();
    const scripts = await client.addedScripts();
    const first = client.events("navigate")[0].view;
    for (const uri of ["https://platform.example/help", "about:blank"]) {
      const [made] = (await client.command({ do: "new-window", uri })).filter((r) => r.event === "new-window");
      assert.deepEqual({ handled: made.handled, newWindow: made.newWindow }, { handled: false, newWindow: null }, uri);
    }

    // The local origin, asked for by a page on its own (no user gesture):
    // refused, as Chromium's pop-up blocker refuses it on Linux.
    const unasked = client.records.length;
    const [blocked] = (await client.command({ do: "new-window", uri: `${LOCAL_ORIGIN}/?popup`, userInitiated: false }))
      .filter((r) => r.event === "new-window");
    assert.deepEqual({ handled: blocked.handled, newWindow: blocked.newWindow }, { handled: true, newWindow: null });
    assert.deepEqual(client.records.slice(unasked).filter((r) => r.event === "controller-asked"), [], "no window");

    // From a user's gesture: the request waits for a web view the host set
    // up as the first, then the runtime shows the page in it.
    const uri = `${LOCAL_ORIGIN}/?second`;
    const from = client.records.length;
    await client.command({ do: "new-window", uri });
    const made = await client.next("the new window's answer", (r) => r.event === "new-window", { from });
    assert.equal(made.handled, false, "not dropped");
    assert.ok(made.newWindow && made.newWindow !== first, `a web view of its own: ${made.newWindow}`);
    const second = made.newWindow;
    const before = client.records.slice(from, client.records.indexOf(made));
    const of = (event) => before.filter((r) => r.event === event && r.view === second);
    assert.deepEqual(of("script").map((r) => r.text), scripts, "the same scripts, in order, before the hand-over");
    for (const name of ["WebMessageReceived", "ContentLoading", "NewWindowRequested"])
      assert.ok(of("handler").some((r) => r.name === name), `${name} is handled before the hand-over`);
    // What answers the local origin comes after NewWindow is set, which
    // replaces the contents it would have applied to.
    const set = before.findIndex((r) => r.event === "new-window-set" && r.view === second);
    assert.ok(set >= 0, "handed over");
    const after = before.slice(set);
    assert.deepEqual(after.filter((r) => r.event === "filter" && r.view === second).map((r) => r.uri),
      [`${LOCAL_ORIGIN}/*`], "the local origin's filter, after the hand-over");
    assert.ok(after.some((r) => r.event === "handler" && r.name === "WebResourceRequested" && r.view === second),
      "and its handler");
    assert.deepEqual(of("navigate"), [], "the runtime, not the host, gives it its page");
    const page = await client.next("the new window's first document",
      (r) => r.event === "response" && r.view === second && r.uri === uri, { from });
    assert.equal(page.network, undefined, "the new window's first document is served by the host");
    assert.equal(Buffer.from(page.body, "base64").equals(staged("index.html")), true, "the start page");
    await client.next("the new window's page", (r) => r.event === "navigation" && r.uri === uri, { from });

    // Its requests and its bridge: served like the first window's.
    const [response] = (await client.command({ do: "request", view: second, uri: `${LOCAL_ORIGIN}/main.js` })).filter(
      (r) => r.event === "response",
    );
    assert.equal(response.network, undefined, "answered by the host");
    assert.equal(response.status, 200);
    const document = new StandInDocument().run(scripts);
    const version = document.evaluate("ScriptBridge.app.getVersion()");
    const [posted] = document.posted.splice(0);
    const answers = (await client.command({ do: "message", view: second, source: uri, json: posted })).filter(
      (r) => r.event === "post",
    );
    assert.deepEqual(answers.map((a) => a.view), [second], "answered in the new window");
    document.receive(answers[0].json);
    assert.match(await version, /^\d+\.\d+\.\d+/);

    // Its page closes it (window.close()); the first window stays open, and
    // closing that one ends the client.
    await client.command({ do: "window-close-requested", view: second });
    await client.next("the new window's controller to close", (r) => r.event === "close");
    const again = await call(client, await client.document(), "ScriptBridge.app.getVersion()");
    assert.equal(again.answers.length, 1, "the first window still answers");
    await closeCleanly(client);
    assert.deepEqual(client.leaked(), [], "every object the runtime made is released");
  });

  // Opens a window of the local origin from the first, from a user's
  // gesture; gives the new-window command's records from its start.
  async function openSecond(client, extra = {}) {
    const from = client.records.length;
    await client.command({ do: "new-window", uri: `${LOCAL_ORIGIN}/?second`, ...extra });
    return from;
  }

  // The web view the host made for the new window, once it has asked for
  // its scripts.
  async function secondView(client, from) {
    const first = client.events("navigate")[0].view;
    const script = await client.next("the new window's scripts", (r) => r.event === "script" && r.view !== first,
      { from });
    return script.view;
  }

  // Ends the client by closing its first window, and checks it ends with 0
  // on its own, with no fault.
  async function closesWithZero(client, what) {
    await client.command({ do: "close" });
    const ended = await Promise.race([
      client.end(),
      new Promise((resolve) => setTimeout(() => resolve({ code: "still running after 30 s" }), 30000)),
    ]);
    assert.equal(ended.code, 0, `${what}: ${ended.stderr ?? ""}`);
    assert.deepEqual(client.faults(), [], `${what}: the host kept the runtime's rules`);
  }

  test("a secondary window that cannot be set up is refused and goes; the client runs on", {
    timeout: 240000,
  }, async () => {
    const cases = [
      {
        name: "its scripts fail",
        open: async (client) => {
          await client.command({ do: "hold-scripts" });
          const from = await openSecond(client);
          await secondView(client, from);
          await client.command({ do: "release-scripts", result: -2147467259 /* E_FAIL */ });
          return from;
        },
      },
      {
        name: "put_NewWindow fails",
        open: (client) => openSecond(client, { newWindowResult: -2147024809 /* E_INVALIDARG */ }),
      },
      {
        name: "its window is closed while its scripts are added",
        open: async (client) => {
          await client.command({ do: "hold-scripts" });
          const from = await openSecond(client);
          const second = await secondView(client, from);
          await client.command({ do: "close", view: second });
          await client.next("its controller's close", (r) => r.event === "close" && r.view === second, { from });
          await client.command({ do: "release-scripts" });
          return from;
        },
      },
    ];
    for (const row of cases) {
      const client = await start();
      await client.addedScripts();
      const from = await row.open(client);
      const made = await client.next(`${row.name}: the request's answer`, (r) => r.event === "new-window", { from });
      assert.deepEqual({ handled: made.handled, newWindow: made.newWindow }, { handled: true, newWindow: null },
        `${row.name}: refused`);
      const second = (await secondView(client, from));
      await client.next(`${row.name}: its window goes`, (r) => r.event === "close" && r.view === second, { from });
      const again = await call(client, await client.document(), "ScriptBridge.app.getVersion()");
      assert.equal(again.answers.length, 1, `${row.name}: the first window still answers`);
      await closesWithZero(client, row.name);
    }
  });

  // The runtime still owes the host a completion when the host tears down:
  // a new window's controller, its window closed while the runtime made it,
  // then the first window closed. The stand-in delivers it inside the
  // thread's last CoUninitialize, which runs the thread's pending messages:
  // the host's handler must do nothing there (the backend it would act on
  // is gone), and the page's request is refused all the same, once the
  // runtime lets go of the handler.
  test("a completion the runtime delivers inside the teardown's CoUninitialize finds the host gone", async () => {
    const client = await start();
    await client.addedScripts();
    await client.command({ do: "hold-controllers" });
    const from = await openSecond(client);
    await client.next("the new window's controller, held", (r) => r.event === "controller-held", { from });
    await client.command({ do: "close-held-window" });
    await closesWithZero(client, "a completion inside CoUninitialize");
    const uninitialize = client.records.findIndex((r) => r.event === "uninitialize");
    assert.ok(uninitialize >= 0, "the stand-in saw the teardown's CoUninitialize");
    const late = client.records.slice(uninitialize);
    assert.ok(late.some((r) => r.event === "controller-created"), "the held controller came inside it");
    const made = late.find((r) => r.event === "new-window");
    assert.deepEqual({ handled: made?.handled, newWindow: made?.newWindow }, { handled: true, newWindow: null },
      "the page's request is refused");
  });

  test("closing the first window while its scripts are added ends the client with 0", async () => {
    const client = await start({ env: { ZOLVI_STAND_IN_HOLD_SCRIPTS: "1" } });
    await client.next("the first script", (r) => r.event === "script");
    // The held script completes after the Close, failed, as the closed
    // view's methods do: that is the close, not a start-up failure.
    await client.command({ do: "close" });
    const ended = await client.end();
    assert.ok(client.events("script-completed").some((r) => r.result < 0), "the script failed after the Close");
    assert.equal(ended.code, 0, ended.stderr);
    assert.deepEqual(client.faults(), []);
  });

  test("a closing window's handlers that its Close runs find it closed", async () => {
    const client = await start();
    const from = await openSecond(client);
    const made = await client.next("the new window", (r) => r.event === "new-window", { from });
    const second = made.newWindow;
    const page = new StandInDocument().run(await client.addedScripts());
    page.evaluate("ScriptBridge.app.getVersion()").catch(() => {});
    const [posted] = page.posted.splice(0);
    // Its page asks to close it and calls the bridge, and its renderer
    // fails, just before the user closes it: Close delivers them.
    await client.command({
      do: "close",
      view: second,
      pending: [
        { do: "window-close-requested" },
        { do: "message", source: `${LOCAL_ORIGIN}/?second`, json: posted },
        { do: "process-failed", kind: 1 },
        { do: "new-window", uri: `${LOCAL_ORIGIN}/?third` },
      ],
    });
    await client.next("its close", (r) => r.event === "close" && r.view === second);
    const again = await call(client, await client.document(), "ScriptBridge.app.getVersion()");
    assert.equal(again.answers.length, 1, "the first window still answers");
    await closesWithZero(client, "re-entrant close");
  });

  test("hands the verified installer of the page's downloadAndInstall to the shell, and ends with 0 once it is up", {
    timeout: 240000,
  }, async () => {
    // The test build checks for updates at https://localhost:<port>/... and
    // trusts the key pair scripts/build-windows made beside it.
    const endpoint = new URL(buildSetting("ZOLVI_UPDATE_ENDPOINT").replaceAll(/\{\{\w+\}\}/g, "x"));
    const scratch = mkdtempSync(path.join(os.tmpdir(), "zolvi-wine-update-"));
    const record = path.join(scratch, "installer.jsonl");
    // A windowed setup program that takes a while to unpack and check itself
    // before it records how it was started and waits for input.
    const installer = program("recording_setup.exe");
    const signature = signRelease(installer, {
      key: path.join(buildDir(), "keys", "release.key"), name: "zolvi-9.0.0-setup.exe", version: "9.0.0",
      signatureFile: path.join(scratch, "setup.minisig"),
    });
    const server = await startUpdateServer({
      port: Number(endpoint.port),
      rules: [
        {
          path: "/api/updates/*",
          json: {
            version: "9.0.0",
            notes: "The stand-in's release",
            url: `https://localhost:${endpoint.port}/download/zolvi-9.0.0-setup.exe`,
            signature,
          },
        },
        { path: "/download/zolvi-9.0.0-setup.exe", file: installer },
      ],
    });
    try {
      const args = ["--mode=x", "two words"];
      const client = await start({
        args,
        env: {
          SSL_CERT_FILE: windowsPath(path.join(setting("ZOLVI_TEST_DIR"), "testca", "ca.pem")),
          ZOLVI_RECORD_FILE: windowsPath(record),
          ZOLVI_RECORD_READY_AFTER_MS: "1500",
        },
      });
      const page = await client.document();
      let from = client.records.length;
      const check = await call(client, page, "ScriptBridge.updater.check().then((u) => (globalThis.update = u))");
      const checked = await client.next("the check's answer", (r) => r.event === "post", { from });
      page.receive(checked.json);
      const update = await check.settled;
      assert.equal(update?.version, "9.0.0", "the release is offered");

      // The client records when it ends; the installer must be up by then.
      let recordedAtExit = null;
      const ended = client.ended.then((result) => {
        recordedAtExit = existsSync(record) ? readFileSync(record, "utf8") : "";
        return result;
      });
      from = client.records.length;
      const install = await call(client, page, "update.downloadAndInstall()");
      assert.equal(install.sent.length, 1, "one call");
      const { code, stderr } = await ended;
      assert.equal(code, 0, `the hand-off ends the client with 0: ${stderr}`);
      assert.ok(recordedAtExit, "the installer had started and recorded before the client ended");
      const [started] = recordedAtExit.trim().split("\n").map((line) => JSON.parse(line));
      assert.match(path.win32.basename(started.module), /^Zolvi-9\.0\.0-installer\.exe$/);
      assert.ok(readFileSync(linuxPath(started.module)).equals(readFileSync(installer)), "the verified bytes");
      assert.equal(started.commandLine, `"${started.module}" /P /R /UPDATE /ARGS --mode=x "two words"`);
      assert.deepEqual(client.faults(), [], "the host kept the runtime's rules");
      assert.deepEqual(server.requests.map((r) => r.url.split("/")[1]), ["api", "download"]);
    } finally {
      await server.stop();
      rmSync(scratch, { recursive: true, force: true });
    }
  });

  // What the client does for each of ProcessFailed's kinds is decided in
  // platform/runtime_failure.h; here the Windows host carries it out.
  test("gets a new web view on the start page when the runtime's browser process ends, and 101 when it ends again first", {
    timeout: 120000,
  }, async () => {
    const client = await start();
    const scripts = await client.addedScripts();
    const first = client.events("navigate")[0].view;
    const from = await openSecond(client);
    const second = (await client.next("the second window", (r) => r.event === "new-window", { from })).newWindow;

    const failed = client.records.length;
    await client.command({ do: "process-failed", kind: 0 });
    const environments = () => client.records.slice(failed).filter((r) => r.event === "environment");
    const restarted = await client.next("the new web view's start page",
      (r) => r.event === "navigate" && r.view !== first && r.view !== second, { from: failed });
    assert.equal(environments().length, 1, "a new environment");
    assert.equal(restarted.uri, `${LOCAL_ORIGIN}/`);
    const page = await client.next("the start page served", (r) => r.event === "response" && r.view === restarted.view,
      { from: failed });
    assert.equal(page.network, undefined, "served by the host");
    const document = new StandInDocument().run(scripts);
    const version = document.evaluate("ScriptBridge.app.getVersion()");
    const [posted] = document.posted.splice(0);
    const answers = (await client.command({ do: "message", view: restarted.view, source: `${LOCAL_ORIGIN}/`, json: posted }))
      .filter((r) => r.event === "post");
    assert.deepEqual(answers.map((a) => a.view), [restarted.view], "the new web view answers");
    document.receive(answers[0].json);
    assert.match(await version, /^\d+\.\d+\.\d+/);
    // The runtime ends again before its new web view has shown a page.
    await client.next("the start page loaded", (r) => r.event === "navigation-completed" && r.view === restarted.view,
      { from: failed });
    await client.command({ do: "hold-scripts" });
    const again = client.records.length;
    await client.command({ do: "process-failed", kind: 0 });
    await client.next("the third web view's scripts", (r) => r.event === "script" && r.view !== restarted.view,
      { from: again });
    await client.command({ do: "process-failed", kind: 0 });
    const ended = await client.end();
    assert.equal(ended.code, 101);
    assert.match(ended.stderr, /the web view runtime ended unexpectedly/);
    assert.deepEqual(client.faults(), []);
  });

  test("reloads a page whose renderer ended, and leaves a frame's renderer and other processes to the runtime", async () => {
    const client = await start();
    await client.addedScripts();
    await client.next("the start page loaded", (r) => r.event === "navigation-completed");
    await client.command({ do: "frame-created", frame: "inner" });
    for (const kind of [3, 4, 6, 9]) {
      const made = await client.command({ do: "process-failed", kind, frame: "inner" });
      assert.deepEqual(made.filter((r) => r.event === "reload"), [], `kind ${kind}: no reload`);
    }
    const from = client.records.length;
    await client.command({ do: "process-failed", kind: 1 });
    const reload = await client.next("the reload", (r) => r.event === "reload", { from });
    assert.equal(reload.uri, `${LOCAL_ORIGIN}/`);
    await client.next("the reloaded page", (r) => r.event === "navigation-completed" && r.success, { from });
    assert.equal(client.records.slice(from).filter((r) => r.event === "reload").length, 1, "once");
    const again = await call(client, await client.document(), "ScriptBridge.app.getVersion()");
    assert.equal(again.answers.length, 1, "the reloaded page answers");
    await closeCleanly(client);
  });

  test("asks once whether to wait for a page that stops responding or reload it", { timeout: 120000 }, async () => {
    const client = await start();
    await client.addedScripts();
    await client.next("the start page loaded", (r) => r.event === "navigation-completed");
    const from = client.records.length;
    await client.command({ do: "process-failed", kind: 2 });
    await waitFor("the question", async () => (await windowsTitled("Page unresponsive")).length > 0);
    // The runtime keeps reporting the hang; the question stays the only one.
    await waitFor("three reports", () =>
      client.records.slice(from).filter((r) => r.event === "process-failed" && r.kind === 2).length >= 3);
    assert.equal((await windowsTitled("Page unresponsive")).length, 1, "one question");
    const probed = await wine(program("dialog_probe.exe"), ["Page unresponsive"]);
    assert.equal(probed.code, 0, probed.stderr);
    const buttons = JSON.parse(probed.stdout).controls.filter((c) => c.visible && c.class === "Button");
    assert.deepEqual(buttons.map((b) => b.text), ["Wait", "Reload"]);
    await screenshot("page-unresponsive");
    const [left, top, right, bottom] = buttons[1].rect;
    await xdotool("mousemove", String((left + right) >> 1), String((top + bottom) >> 1), "click", "1");
    const reload = await client.next("the reload", (r) => r.event === "reload", { from });
    assert.equal(reload.uri, `${LOCAL_ORIGIN}/`);
    await closeCleanly(client);
  });

  // The failures the reference lists for creating the environment (no
  // runtime, a profile folder in use with other options, one that cannot be
  // written) and the controller: a start-up failure, status 101 and the
  // reason on standard error.
  test("ends with 101 and the reason when the runtime cannot create the environment or the web view", {
    timeout: 120000,
  }, async () => {
    const cases = [
      { setting: "ZOLVI_STAND_IN_ENVIRONMENT_RESULT", result: "0x80070002", line: /cannot create the web view environment: / },
      { setting: "ZOLVI_STAND_IN_ENVIRONMENT_RESULT", result: "0x8007139f", line: /cannot create the web view environment: / },
      { setting: "ZOLVI_STAND_IN_ENVIRONMENT_RESULT", result: "0x80070005", line: /cannot create the web view environment: / },
      { setting: "ZOLVI_STAND_IN_CONTROLLER_RESULT", result: "0x8007139f", line: /cannot create the web view: / },
      { setting: "ZOLVI_STAND_IN_CONTROLLER_RESULT", result: "0x80004004", line: /cannot create the web view: / },
    ];
    for (const row of cases) {
      const client = await start({ env: { [row.setting]: row.result } });
      const ended = await client.end();
      assert.equal(ended.code, 101, `${row.setting}=${row.result}: ${ended.stderr}`);
      assert.match(ended.stderr, row.line, `${row.setting}=${row.result}`);
      assert.deepEqual(client.faults(), [], `${row.setting}=${row.result}`);
    }
  });

  // The user's shell folders put the local application-data folder on a
  // drive that is not there (a removed disk, a network drive no longer
  // mapped): SHGetKnownFolderPath fails, and the client's line gives the
  // system's reason, not a number.
  test("ends with 101 and the system's text when the local application-data folder cannot be found", async () => {
    const folder = mkdtempSync(path.join(os.tmpdir(), "zolvi-wine-no-app-data-"));
    copyFileSync(path.join(buildDir(), "zolvi.exe"), path.join(folder, "zolvi.exe"));
    copyFileSync(program("stand_in_runtime/WebView2Loader.dll"), path.join(folder, "WebView2Loader.dll"));
    const own = prefixOfItsOwn((user) => {
      const local = String.raw`"Local AppData"=str(2):"%USERPROFILE%\\AppData\\Local"`;
      assert.ok(user.includes(local), "the prefix's user names the local application-data folder");
      return user.replace(local, String.raw`"Local AppData"=str(2):"Q:\\AppData\\Local"`);
    });
    try {
      // No folder of its own: the profile goes in the local application data.
      const ended = await wine(path.join(folder, "zolvi.exe"), [], {
        env: { WINEPREFIX: own.prefix, WEBVIEW2_USER_DATA_FOLDER: "" },
      });
      assert.equal(ended.code, 101, ended.stderr);
      assert.equal(ended.stderr, "Failed to setup app: runtime error: the local application-data folder is " +
        "unknown: Path not found. (HRESULT 0x80070003)\r\n");
    } finally {
      own.end();
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test("closing the window ends the client with 0 and every object released", async () => {
    const client = await start();
    const page = await client.document();
    const version = await call(client, page, "ScriptBridge.app.getVersion()");
    assert.equal(version.answers.length, 1);
    await closeCleanly(client);
    assert.equal(client.events("close").length, 1, "the controller was closed");
    assert.deepEqual(client.leaked(), [], "every object the runtime made is released");
  });

  test("closing the window while the web view is being made ends the client with 0", async () => {
    const client = await start({ env: { ZOLVI_STAND_IN_HOLD_CONTROLLER: "1" } });
    await client.next("the host to ask for the controller", (r) => r.event === "controller-asked");
    await client.command({ do: "close-then-controller" });
    const ended = await client.end();
    assert.equal(ended.code, 0, ended.stderr);
    assert.deepEqual(client.faults(), []);
  });
});
