// What the real client does when a process of its runtime fails
// (platform/runtime_failure.h): a page whose renderer ended is reloaded,
// once until a page has loaded again; a browser process that ended is
// replaced by a new runtime on the start page. The processes are killed as
// a crash would end them.

import { after, describe, test } from "node:test";
import assert from "node:assert/strict";

import { connectCdp } from "./lib/cdp.mjs";
import { LOCAL_ORIGIN, startClient } from "./lib/client.mjs";
import { browserOf, killAll, renderersBelow } from "./lib/processes.mjs";
import { waitUntil } from "./lib/releases.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The value of `fn` in the window's document, or undefined when it gives
// none within `limitMs` (a renderer that is gone answers nothing).
async function answerOf(cdp, session, fn, limitMs = 1000) {
  const asked = cdp.evaluate(session, fn).catch(() => undefined);
  return Promise.race([asked, sleep(limitMs).then(() => undefined)]);
}

// A document of the client's with its bridge: it answers a call.
const bridgeAnswers = () => ScriptBridge.core.invoke("plugin:app|version");

// A mark in the current document, which a new document does not have.
const mark = () => (window.zolviBefore = true);
const marked = () => window.zolviBefore === true;

describe("the runtime's processes failing", () => {
  const clients = [];
  after(async () => {
    for (const client of clients) await client.close().catch(() => {});
  });

  async function started() {
    const client = await startClient();
    clients.push(client);
    const cdp = await connectCdp(client.endpoint);
    const [window] = await cdp.pagesAt(LOCAL_ORIGIN + "/");
    const session = await cdp.attach(window);
    const crashes = [];
    cdp.on("Inspector.targetCrashed", (params, from) => from === session && crashes.push(Date.now()));
    await cdp.send("Inspector.enable", {}, session);
    return { client, cdp, session, crashes };
  }

  test("a page whose renderer ends is reloaded with its bridge, and again after it has loaded", async () => {
    const { client, cdp, session, crashes } = await started();
    for (const round of [1, 2]) {
      assert.equal(await answerOf(cdp, session, bridgeAnswers), "0.2.0");
      await cdp.evaluate(session, mark);
      const killed = Date.now();
      killAll(renderersBelow(client.proc.pid));
      await waitUntil(() => crashes.length === round, `the window's renderer to end (${round})`, 20000);
      await waitUntil(
        async () => (await answerOf(cdp, session, marked)) === false,
        `a new document in the window (${round})`,
        20000,
      );
      assert.equal(await answerOf(cdp, session, () => location.href), `${LOCAL_ORIGIN}/`);
      assert.equal(await answerOf(cdp, session, bridgeAnswers, 5000), "0.2.0", "the reloaded page has its bridge");
      console.log(`renderer killed (${round}): the reloaded page answered after ${Date.now() - killed} ms`);
    }
    assert.equal(client.proc.exitCode, null, "the client runs on");
    cdp.close();
  });

  // Every renderer that appears is killed until none has for a while: the
  // reload's renderer ends before its page has loaded, and the page is not
  // reloaded again (the runtime's error page stays).
  test("a page whose renderer ends again before the reload has loaded is left on the error page", async () => {
    const { client, cdp, session, crashes } = await started();
    const seen = new Set();
    const since = Date.now();
    let quietSince = since;
    killAll(renderersBelow(client.proc.pid));
    while (Date.now() - quietSince < 1500 && Date.now() - since < 10000) {
      const renderers = renderersBelow(client.proc.pid);
      for (const { pid, started } of renderers) {
        if (!seen.has(`${pid}/${started}`)) quietSince = Date.now();
        seen.add(`${pid}/${started}`);
      }
      killAll(renderers);
      await sleep(2);
    }
    assert.ok(Date.now() - quietSince >= 1500, "the runtime stops starting renderers for the window");
    assert.ok(crashes.length >= 2, `the reload's renderer ended too (${crashes.length} ends)`);
    await sleep(3000);
    assert.equal(await answerOf(cdp, session, () => location.href, 2000), undefined, "no document answers");
    assert.deepEqual(renderersBelow(client.proc.pid), [], "no renderer was started again");
    assert.equal(client.proc.exitCode, null, "the client runs on");
    cdp.close();
  });

  test("a browser process that ends is replaced by a new runtime on the start page, again after it has loaded", async () => {
    const client = await startClient();
    clients.push(client);
    for (const round of [1, 2]) {
      const browser = browserOf(client.proc.pid);
      assert.ok(browser, `the browser process runs (${round})`);
      const killed = Date.now();
      process.kill(browser, "SIGKILL");
      await client.reattach();
      console.log(`browser killed (${round}): the new runtime's start page loaded after ${Date.now() - killed} ms`);
      assert.notEqual(browserOf(client.proc.pid), browser, "a new browser process");
      assert.equal(client.page.url(), `${LOCAL_ORIGIN}/`);
      assert.equal(await client.page.evaluate(bridgeAnswers), "0.2.0", "the new start page has its bridge");
    }
    assert.equal(client.proc.exitCode, null, "the client runs on");
    assert.deepEqual(client.stderr.filter(Boolean), [], "nothing on standard error");
  });
});
