// What the window does on its own, whatever page it shows: the page cannot be
// zoomed with Ctrl and the keyboard or the wheel, a file dropped on the
// window does not replace the page, and the runtime's own diagnostics stay
// out of the client's standard error, in runtime.log of the profile.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";

import { LOCAL_ORIGIN, shownClientWindows, startClient } from "./lib/client.mjs";

const hasDisplay = !!process.env.DISPLAY;
const hasTool = (name) => spawnSync("sh", ["-c", `command -v ${name}`]).status === 0;

describe("the window's own behaviour", { skip: !hasDisplay }, () => {
  let client;

  before(async () => {
    client = await startClient({ headless: false });
  });
  after(async () => {
    await client?.close();
  });

  const zoom = () => client.page.evaluate(() => window.devicePixelRatio);
  // Keys and the wheel as the X server sends them: the runtime's own zoom
  // shortcuts answer only real input, not events sent through DevTools.
  const windowId = () => shownClientWindows().at(-1);
  const settle = () => client.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));

  test("Ctrl with plus, minus, zero or the wheel does not zoom the page", { skip: !hasTool("xdotool") }, async () => {
    const before = await zoom();
    const window = windowId();
    execFileSync("xdotool", ["windowfocus", "--sync", window]);
    for (const keys of ["ctrl+plus", "ctrl+equal", "ctrl+minus", "ctrl+0"]) {
      execFileSync("xdotool", ["key", "--clearmodifiers", keys]);
      await settle();
      assert.equal(await zoom(), before, keys);
    }
    execFileSync("xdotool", ["mousemove", "--window", window, "300", "300"]);
    execFileSync("xdotool", ["keydown", "ctrl", "click", "4", "click", "4", "click", "5", "keyup", "ctrl"]);
    await settle();
    assert.equal(await zoom(), before, "Ctrl and the wheel");
    // The keys still reach the page's own fields.
    await client.page.locator("#username").fill("");
    await client.page.locator("#username").focus();
    execFileSync("xdotool", ["key", "--clearmodifiers", "0"]);
    await settle();
    assert.equal(await client.page.locator("#username").inputValue(), "0");
  });

  test("a file dropped on the window is not delivered to the page", async () => {
    const seen = await client.page.evaluate(() => {
      const received = [];
      for (const type of ["dragenter", "dragover", "drop"]) {
        document.addEventListener(type, () => received.push(type));
      }
      const files = new DataTransfer();
      files.items.add(new File(["dropped"], "note.txt", { type: "text/plain" }));
      const text = new DataTransfer();
      text.setData("text/plain", "just text");
      const outcome = {};
      for (const [name, data] of [["files", files], ["text", text]]) {
        const drop = new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true });
        document.body.dispatchEvent(drop);
        outcome[name] = { cancelled: drop.defaultPrevented, received: received.splice(0) };
      }
      return outcome;
    });
    // Files stop at the window, with their default action (opening them in
    // place of the page) cancelled; other drags reach the page as before.
    assert.deepEqual(seen.files, { cancelled: true, received: [] });
    assert.deepEqual(seen.text, { cancelled: false, received: ["drop"] });
    assert.equal(new URL(client.page.url()).origin, LOCAL_ORIGIN);
  });

  test("the runtime's diagnostics go to runtime.log in the profile, not to the terminal", async () => {
    const log = path.join(client.profileDir, "runtime.log");
    assert.ok(existsSync(log), "runtime.log exists");
    // Chromium's own lines look like "[pid:tid:date/time:LEVEL:file(line)]".
    const runtimeLines = client.stderr.filter((line) => /^\[\d+:\d+:\d+\/\d+\.\d+:/.test(line));
    assert.deepEqual(runtimeLines, []);
    assert.ok(readFileSync(log, "utf8").length <= 1024 * 1024 + 100);
  });
});
