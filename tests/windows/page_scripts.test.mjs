// The scripts the WebView2 backend puts into every document, exactly as it
// builds them (page_scripts_probe.exe prints them), run in order in Node
// against a stand-in chrome.webview: none throws, the binding exists, and a
// bridge call reaches postMessage as the message the host reads; an answer
// addressed to the document settles the call, one for another document is
// dropped.
import { before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { StandInDocument } from "./lib/page.mjs";
import { program, wine } from "./lib/wine.mjs";

let scripts;

before(async () => {
  const printed = await wine(program("page_scripts_probe.exe"));
  assert.equal(printed.code, 0, printed.stderr);
  scripts = JSON.parse(printed.stdout);
});

describe("the scripts added to every document on Windows", () => {
  test("run in order without throwing and define the bridge's binding", () => {
    const page = new StandInDocument().run(scripts);
    assert.equal(typeof page.global.__zolviBridge, "function", "the shim defined the binding");
    assert.equal(typeof page.global.ScriptBridge, "object", "the bridge script ran after the shim");
  });

  test("a bridge call reaches postMessage and its answer settles it", async () => {
    const page = new StandInDocument().run(scripts);
    const version = page.evaluate("ScriptBridge.app.getVersion()");
    assert.equal(page.posted.length, 1, "one web message per call");
    const message = JSON.parse(page.posted[0]);
    assert.deepEqual(Object.keys(message).sort(), ["binding", "document", "payload"]);
    assert.equal(message.binding, "__zolviBridge");
    assert.match(message.document, /^[0-9a-f]{32}$/);
    const call = JSON.parse(message.payload);
    assert.equal(call.cmd, "plugin:app|version");

    const answer = (document, json) =>
      JSON.stringify({ document, receiver: "__zolviReceive", message: { id: call.callback, json } });
    page.receive(answer("0".repeat(32), '"another document\'s answer"'));
    page.receive(answer(message.document, '"0.2.0"'));
    assert.equal(await version, "0.2.0");
  });
});
