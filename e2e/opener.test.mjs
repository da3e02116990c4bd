// The link opener in the real client: ScriptBridge.opener on the start page
// (addresses in its scope reach the desktop's default handler unchanged,
// everything else is refused with its text), the link hook that sends
// new-window links to the default browser, what a remote page's links do,
// and revealing items through a file manager on a private session bus.
//
// The client runs with a recording xdg-open first on its PATH and a private
// session bus (started here) in DBUS_SESSION_BUS_ADDRESS, on which the
// stand-in file manager of opener/testing serves when a test starts it.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

import { LOCAL_ORIGIN, startClient, testDir } from "./lib/client.mjs";
import { makeRecordingHandlers, startFileManager, startSessionBus } from "./lib/opener_stand_ins.mjs";
import { UPDATE_PORT } from "./lib/settings.mjs";
import { startUpdateServer } from "../tests/servers/update_server.mjs";

const START_PAGE = `${LOCAL_ORIGIN}/`;
const CHECK_PATH = "/api/updates/windows/x86_64/0.2.0";
const notAllowed = (name) => `Command ${name} not allowed by ACL`;

// Pages that links lead to: new windows that the web view opens, and the
// remote platform's page. Loopback only.
function startSiteServer() {
  const server = http.createServer((request, response) => {
    response.setHeader("Content-Type", "text/html");
    response.end(`<!doctype html><title>site</title><p>${request.url.replace(/[<&]/g, "")}</p>`);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` }));
  });
}

let handlers;
let bus;
let site;
let updates;
let client;
let files; // a folder of files to reveal
// Windows the web view opened itself; each test accounts for its own.
const newWindows = [];

before(async () => {
  handlers = makeRecordingHandlers(["xdg-open"]);
  bus = await startSessionBus();
  site = await startSiteServer();
  updates = await startUpdateServer({ port: UPDATE_PORT, rules: [{ path: CHECK_PATH, status: 204 }] });
  client = await startClient({
    env: {
      PATH: `${handlers.bin}:${process.env.PATH}`,
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      SSL_CERT_FILE: path.join(testDir(), "testca", "ca.pem"),
    },
  });
  client.page.context().on("page", (page) => newWindows.push(page));
  files = mkdtempSync(path.join(os.tmpdir(), "zolvi-reveal-"));
  for (const folder of ["one folder", "two"]) mkdirSync(path.join(files, folder));
  for (const file of ["one folder/a.txt", "one folder/b c.txt", "two/d#1.txt"]) {
    writeFileSync(path.join(files, file), "x");
  }
});

after(async () => {
  await client?.close();
  await updates?.stop();
  site?.server.close();
  await bus?.stop();
  handlers?.remove();
  if (files) rmSync(files, { recursive: true, force: true });
});

async function onStartPage() {
  if (client.page.url() !== START_PAGE) await client.page.goto(START_PAGE);
}

// Settles a call of ScriptBridge.opener in the page and reports how.
function settle(page, member, ...args) {
  return page.evaluate(
    ([member, args]) =>
      ScriptBridge.opener[member](...args).then(
        (value) => ({ resolved: value }),
        (failure) => ({ rejected: failure }),
      ),
    [member, args],
  );
}

// The id the page's call layer gives the next callback. Every bridge call
// takes two (one to resolve, one to reject), so the difference between two
// readings tells how many calls the page made in between.
function nextCallbackId(page) {
  return page.evaluate(() => {
    const id = __ZOLVI_INTERNALS__.registerCallback(() => {});
    __ZOLVI_INTERNALS__.unregisterCallback(id);
    return id;
  });
}

describe("ScriptBridge.opener on the start page", () => {
  test("openUrl hands an address in the scope to the default handler unchanged", async () => {
    await onStartPage();
    const urls = [
      "https://example.com/two words/x?q=a b&r=\"c\"#frag ment",
      "http://127.0.0.1:9/?redirect=https://example.com/&x=1;y=$(id)",
      "https://ünicode.example/ä?ö=ü#ß",
      "mailto:someone@example.com?subject=Hello there&body=a%20b",
      "tel:+1 555 0100",
    ];
    for (const url of urls) {
      assert.deepEqual(await settle(client.page, "openUrl", url), { resolved: null }, url);
    }
    const calls = await handlers.takeCalls(urls.length);
    assert.deepEqual(calls.sort(), urls.map((url) => ["xdg-open", url]).sort());
  });

  test("openUrl refuses what the scope does not allow, with the text naming the address and program", async () => {
    await onStartPage();
    const cases = [
      [["ftp://example.com/file"], "Not allowed to open url ftp://example.com/file"],
      [["file:///etc/passwd"], "Not allowed to open url file:///etc/passwd"],
      [["HTTPS://example.com/"], "Not allowed to open url HTTPS://example.com/"],
      [["javascript:alert(1)"], "Not allowed to open url javascript:alert(1)"],
      [["https://example.com/a b", "firefox"], "Not allowed to open url https://example.com/a b with firefox"],
      [["mailto:a@example.com", "thunderbird"], "Not allowed to open url mailto:a@example.com with thunderbird"],
      [["https://example.com/", "inAppBrowser"], "Not allowed to open url https://example.com/ with inAppBrowser"],
    ];
    for (const [args, text] of cases) {
      assert.deepEqual(await settle(client.page, "openUrl", ...args), { rejected: text }, args.join(" with "));
    }
  });

  test("openPath is refused by the bridge, with or without a program", async () => {
    await onStartPage();
    for (const args of [[files], [path.join(files, "two/d#1.txt")], ["/etc/passwd", "gedit"]]) {
      assert.deepEqual(
        await settle(client.page, "openPath", ...args),
        { rejected: notAllowed("plugin:opener|open_path") },
        args.join(" with "),
      );
    }
  });

  test("revealItemInDir refuses paths it cannot show, with their texts", async () => {
    await onStartPage();
    const cases = [
      [[""], "cannot make an empty path absolute"],
      [[path.join(files, "two/d#1.txt"), "a\0b"], "strings passed to WinAPI cannot contain NULs"],
      // A single text is a list of one.
      [path.join(files, "missing.txt"), "path doesn't exist"],
      [[path.join(files, "two/d#1.txt/")], "path doesn't exist"],
      [["/"], "Path doesn't have a parent: /"],
    ];
    for (const [paths, text] of cases) {
      assert.deepEqual(await settle(client.page, "revealItemInDir", paths), { rejected: text }, JSON.stringify(paths));
    }
    assert.deepEqual(await settle(client.page, "revealItemInDir", []), { resolved: null });
  });
});

// Links put into the page by the test, each clicked as a user would (real
// input events), with a listener behind the link hook's recording whether
// the click's default action was cancelled by then.
async function addLinks(page, html) {
  await page.evaluate(
    ([html, siteOrigin]) => {
      window.__clicks ??= [];
      if (!window.__watching) {
        window.__watching = true;
        for (const type of ["click", "auxclick"]) {
          addEventListener(type, (event) => __clicks.push({ type, prevented: event.defaultPrevented }));
        }
      }
      const box = document.createElement("div");
      box.id = "test-links";
      box.innerHTML = html.replaceAll("SITE", siteOrigin);
      document.getElementById("test-links")?.remove();
      document.body.prepend(box);
      // A link inside an open shadow tree, clicked on an element inside it.
      const host = document.createElement("div");
      host.id = "shadow-host";
      host.attachShadow({ mode: "open" }).innerHTML =
        `<a id="in-shadow" target="_blank" href="${siteOrigin}/shadow?x=1"><span id="in-shadow-label">shadow</span></a>`;
      box.append(host);
      window.__stillHere = true;
    },
    [html, site.origin],
  );
}

const LINKS = `
  <a id="blank" target="_blank" href="SITE/blank?q=1&amp;r=2#frag">blank</a>
  <a id="blank-caps" target="_BLANK" href="SITE/caps">caps</a>
  <a id="spaces" target="_blank" href="SITE/two words?x=a b#f g">spaces</a>
  <a id="plain" href="SITE/plain?p=1">plain</a>
  <a id="mail" target="_blank" href="mailto:someone@example.com?subject=Hi">mail</a>
  <a id="phone" target="_blank" href="tel:+15550100">phone</a>
  <a id="alt" target="_blank" href="SITE/alt">alt</a>
  <a id="middle" target="_blank" href="SITE/middle">middle</a>
  <a id="meta" target="_blank" href="SITE/meta">meta</a>
  <a id="script" target="_blank" href="javascript:void(0)">script</a>
  <a id="cancelled" target="_blank" href="SITE/cancelled" onclick="event.preventDefault()">cancelled</a>
`;

// Clicks `selector` and reports how many bridge calls the page made for it
// and what the last listener saw.
async function clickLink(page, selector, options = {}) {
  await page.evaluate(() => (window.__clicks = []));
  const before = await nextCallbackId(page);
  await page.click(selector, options);
  const after = await nextCallbackId(page);
  const clicks = await page.evaluate(() => window.__clicks);
  return { calls: (after - before - 1) / 2, firstId: before, clicks };
}

async function assertStayedOnPage(page, url, why) {
  assert.equal(page.url(), url, `${why}: the window's address`);
  assert.equal(await page.evaluate(() => window.__stillHere), true, `${why}: the same document`);
}

describe("the link hook on the start page", () => {
  test("new-window links with a web, mail or phone address go to the default browser", async () => {
    await onStartPage();
    await addLinks(client.page, LINKS);
    const cases = [
      ["#blank", {}, `${site.origin}/blank?q=1&r=2#frag`],
      ["#blank-caps", {}, `${site.origin}/caps`],
      // The hook hands over the address as the web view parsed it.
      ["#spaces", {}, `${site.origin}/two%20words?x=a%20b#f%20g`],
      ["#plain", { modifiers: ["Control"] }, `${site.origin}/plain?p=1`],
      ["#plain", { modifiers: ["Shift"] }, `${site.origin}/plain?p=1`],
      ["#mail", {}, "mailto:someone@example.com?subject=Hi"],
      ["#phone", {}, "tel:+15550100"],
      ["#in-shadow-label", {}, `${site.origin}/shadow?x=1`],
    ];
    for (const [selector, options, url] of cases) {
      const why = `${selector} ${JSON.stringify(options)}`;
      const click = await clickLink(client.page, selector, options);
      assert.equal(click.calls, 1, `${why}: one call to the opener`);
      assert.deepEqual(click.clicks, [{ type: "click", prevented: true }], why);
      assert.deepEqual(await handlers.takeCalls(1), [["xdg-open", url]], why);
      await assertStayedOnPage(client.page, START_PAGE, why);
    }
    assert.deepEqual(newWindows, [], "no window of the web view's own");
  });

  test("Alt, Meta and the middle button are left to the web view", async () => {
    await onStartPage();
    await addLinks(client.page, LINKS);
    const page = client.page;

    // Alt-click: the web view downloads the link's target.
    const download = page.waitForEvent("download");
    const alt = await clickLink(page, "#alt", { modifiers: ["Alt"] });
    assert.equal((await download).url(), `${site.origin}/alt`);
    await (await download).cancel();
    assert.deepEqual([alt.calls, alt.clicks], [0, [{ type: "click", prevented: false }]], "Alt");

    // Meta-click and the middle button: the web view opens a window of its own.
    for (const [selector, options, type] of [
      ["#meta", { modifiers: ["Meta"] }, "click"],
      ["#middle", { button: "middle" }, "auxclick"],
    ]) {
      const opened = page.context().waitForEvent("page");
      const click = await clickLink(page, selector, options);
      const popup = await opened;
      await popup.waitForURL(`${site.origin}/${selector.slice(1)}`);
      assert.deepEqual([click.calls, click.clicks], [0, [{ type, prevented: false }]], selector);
      assert.equal(newWindows.pop(), popup);
      await popup.close();
    }
    await assertStayedOnPage(page, START_PAGE, "after the web view's own handling");
  });

  test("a javascript: link and a link the page cancelled are left alone", async () => {
    await onStartPage();
    await addLinks(client.page, LINKS);
    const page = client.page;

    // The web view handles the new-window javascript: link itself: it opens
    // an empty window.
    const opened = page.context().waitForEvent("page");
    const script = await clickLink(page, "#script");
    const popup = await opened;
    assert.deepEqual([script.calls, script.clicks], [0, [{ type: "click", prevented: false }]], "javascript:");
    assert.equal(popup.url(), "about:blank");
    assert.equal(newWindows.pop(), popup);
    await popup.close();

    const cancelled = await clickLink(page, "#cancelled");
    assert.deepEqual([cancelled.calls, cancelled.clicks], [0, [{ type: "click", prevented: true }]], "cancelled");
    await assertStayedOnPage(page, START_PAGE, "after links left alone");
  });

  test("a plain link without Ctrl or Shift navigates inside the window", async () => {
    await onStartPage();
    await addLinks(client.page, LINKS);
    await Promise.all([client.page.waitForURL(`${site.origin}/plain?p=1`), client.page.click("#plain")]);
    await onStartPage();
  });
});

describe("the link hook on a remote page", () => {
  test("a new-window link opens nothing: the hook takes the click and the bridge refuses its call", async () => {
    const page = client.page;
    const remotePage = `${site.origin}/platform`;
    await page.goto(remotePage);
    await addLinks(page, LINKS);
    for (const [selector, options] of [
      ["#blank", {}],
      ["#plain", { modifiers: ["Control"] }],
      ["#mail", {}],
      ["#in-shadow-label", {}],
    ]) {
      const why = `${selector} ${JSON.stringify(options)}`;
      const click = await clickLink(page, selector, options);
      assert.equal(click.calls, 1, `${why}: one call to the opener`);
      assert.deepEqual(click.clicks, [{ type: "click", prevented: true }], why);
      // The call's answer arrives (and is dropped by the hook).
      await page.waitForFunction(
        ([resolve, reject]) => !__ZOLVI_INTERNALS__.callbacks.has(resolve) && !__ZOLVI_INTERNALS__.callbacks.has(reject),
        [click.firstId + 1, click.firstId + 2],
      );
      await assertStayedOnPage(page, remotePage, why);
    }
    // What that answer is: the same call made by the page itself.
    assert.deepEqual(await settle(page, "openUrl", `${site.origin}/blank?q=1&r=2#frag`), {
      rejected: notAllowed("plugin:opener|open_url"),
    });
    assert.deepEqual(newWindows, [], "no window of the web view's own");

    // Only what the hook leaves to the web view opens anything: a window of
    // the web view's own, with the remote page's refused bridge in it.
    const opened = page.context().waitForEvent("page");
    await clickLink(page, "#middle", { button: "middle" });
    const popup = await opened;
    await popup.waitForURL(`${site.origin}/middle`);
    assert.deepEqual(await settle(popup, "openUrl", "https://example.com/"), {
      rejected: notAllowed("plugin:opener|open_url"),
    });
    assert.equal(newWindows.pop(), popup);
    await popup.close();
    await onStartPage();
  });
});

describe("revealItemInDir with a file manager on the session bus", () => {
  const item = (name) => path.join(files, name);
  const uri = (escaped) => `file://${files}/${escaped}`;

  test("two files of one folder make one call that selects both", async () => {
    const manager = await startFileManager(bus);
    try {
      await onStartPage();
      assert.deepEqual(await settle(client.page, "revealItemInDir", [item("one folder/a.txt"), item("one folder/b c.txt")]), {
        resolved: null,
      });
      // A single text is one item.
      assert.deepEqual(await settle(client.page, "revealItemInDir", item("two/d#1.txt")), { resolved: null });
      assert.deepEqual(manager.calls(), [
        ["ShowItems", uri("one%20folder/a.txt"), uri("one%20folder/b%20c.txt"), ""],
        ["ShowItems", uri("two/d%231.txt"), ""],
      ]);
    } finally {
      await manager.stop();
    }
  });

  test("files in two folders make one call for each folder", async () => {
    const manager = await startFileManager(bus);
    try {
      await onStartPage();
      const paths = [item("one folder/a.txt"), item("two/d#1.txt"), item("one folder/b c.txt"), item("two")];
      assert.deepEqual(await settle(client.page, "revealItemInDir", paths), { resolved: null });
      assert.deepEqual(manager.calls().sort(), [
        ["ShowItems", uri("one%20folder/a.txt"), uri("one%20folder/b%20c.txt"), ""],
        ["ShowItems", uri("two/d%231.txt"), ""],
        ["ShowItems", uri("two"), ""],
      ].sort());
    } finally {
      await manager.stop();
    }
  });

  test("without the file manager each folder opens with the default handler", async () => {
    assert.equal(bus.hasOwner("org.freedesktop.FileManager1"), false);
    await onStartPage();
    const paths = [item("one folder/a.txt"), item("two/d#1.txt"), item("one folder/b c.txt")];
    assert.deepEqual(await settle(client.page, "revealItemInDir", paths), { resolved: null });
    const calls = await handlers.takeCalls(2);
    assert.deepEqual(calls.sort(), [
      ["xdg-open", item("one folder")],
      ["xdg-open", item("two")],
    ]);
  });

  test("a file manager that never answers holds up no other call of the page", async () => {
    const manager = await startFileManager(bus, { answer: "hold" });
    let stopped = false;
    try {
      await onStartPage();
      await client.page.evaluate((paths) => {
        window.__reveal = "pending";
        ScriptBridge.opener.revealItemInDir(paths).then(
          (value) => (window.__reveal = { resolved: value }),
          (failure) => (window.__reveal = { rejected: failure }),
        );
      }, [item("two/d#1.txt")]);
      assert.deepEqual(await manager.waitForCalls(1), [["ShowItems", uri("two/d%231.txt"), ""]]);

      // The page goes on: other calls are answered, the reveal still waits.
      const marker = `${site.origin}/while-waiting`;
      assert.deepEqual(await settle(client.page, "openUrl", marker), { resolved: null });
      assert.deepEqual(await handlers.takeCalls(1), [["xdg-open", marker]]);
      assert.equal(await client.page.evaluate(() => ScriptBridge.app.getVersion()), "0.2.0");
      assert.equal(await client.page.evaluate(() => window.__reveal), "pending");

      // When the file manager goes away its call ends, and the reveal answers
      // as it does for any refusal of the file manager.
      await manager.stop();
      stopped = true;
      await client.page.waitForFunction(() => window.__reveal !== "pending");
      assert.deepEqual(await client.page.evaluate(() => window.__reveal), { resolved: null });
    } finally {
      if (!stopped) await manager.stop();
    }
  });
});

describe("ending the client", () => {
  // A reveal waits in a task on the host's queue for the file manager, which
  // holds its answer; the client's own call gives up only after D-Bus's 25 s.
  // Closing the window ends the client at once all the same: a task that
  // still runs at the end is cut, not waited for.
  test("closing the window while a task waits on the file manager ends the client at once", { timeout: 60000 }, async () => {
    const manager = await startFileManager(bus, { answer: "hold" });
    let second;
    try {
      second = await startClient({
        env: {
          PATH: `${handlers.bin}:${process.env.PATH}`,
          DBUS_SESSION_BUS_ADDRESS: bus.address,
          SSL_CERT_FILE: path.join(testDir(), "testca", "ca.pem"),
        },
      });
      await second.page.evaluate((paths) => {
        ScriptBridge.opener.revealItemInDir(paths).catch(() => {});
      }, [path.join(files, "two/d#1.txt")]);
      await manager.waitForCalls(1);
      await second.page.close();
      const ended = await Promise.race([
        second.exited,
        new Promise((resolve) => setTimeout(() => resolve("still running"), 15000)),
      ]);
      assert.equal(ended, 0, second.stderr.join("\n"));
    } finally {
      await second?.close();
      await manager.stop();
    }
  });
});

describe("after everything", () => {
  test("nothing else reached the default handler, and the web view opened no other window", async () => {
    await onStartPage();
    const marker = "https://example.com/last";
    assert.deepEqual(await settle(client.page, "openUrl", marker), { resolved: null });
    assert.deepEqual(await handlers.takeCalls(1), [["xdg-open", marker]]);
    assert.deepEqual(newWindows, []);
    assert.deepEqual(
      client.page.context().pages().map((page) => page.url()),
      [START_PAGE],
    );
  });
});
