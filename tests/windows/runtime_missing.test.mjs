// zolvi.exe under Wine, where no WebView2 runtime exists: the start shows the
// runtime-missing task dialog with its exact texts, its link goes to the
// system's handler for https addresses (a recording program registered in
// the prefix) while the dialog stays, and after OK the process ends with
// status 101 and the start-up's text on standard error. Twice: once with no
// WebView2Loader.dll beside the executable (which standard error names too),
// once with a loader that finds no runtime.
import { after, afterEach, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";

import {
  buildDir, pixelsOfColour, program, screenshot, startWine, waitFor, wine, windowGeometry, windowsPath,
  windowsTitled, xdotool,
} from "./lib/wine.mjs";

const DOWNLOAD_PAGE = "https://developer.microsoft.com/en-us/microsoft-edge/webview2/";
const CONTENT =
  "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from " +
  `<a href="${DOWNLOAD_PAGE}">${DOWNLOAD_PAGE}</a>` +
  "\n\nYou may have it installed on another user account, but it is not available for this one.\n";
// Standard error is a text stream on Windows: lines end with CR LF.
const FAILURE = "Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed\r\n";
// The colour Wine draws a task dialog's links in.
const LINK_COLOUR = "3096FA";

let scratch;
// Clients of tests that failed half-way, ended by afterEach().
const running = new Set();

before(async () => {
  scratch = mkdtempSync(path.join(os.tmpdir(), "zolvi-wine-dialog-"));
  // The handler of https addresses, as a browser would register itself.
  const handler = `"${windowsPath(program("recording_program.exe"))}" "%1"`;
  const added = await wine("reg", ["add", "HKCR\\https\\shell\\open\\command", "/ve", "/d", handler, "/f"]);
  assert.equal(added.code, 0, added.stderr);
});

afterEach(async () => {
  for (const client of running) {
    client.child.kill();
    await client.ended;
  }
  running.clear();
});

after(() => {
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function describeDialog() {
  const probed = await wine(program("dialog_probe.exe"), ["Error"]);
  return probed.code === 0 ? JSON.parse(probed.stdout) : null;
}

// Starts `exe`, checks the dialog it shows, follows its link, presses OK and
// gives how the process ended.
async function startAndDismiss(exe, name) {
  const record = path.join(scratch, `${name}-links.jsonl`);
  const client = startWine(exe, [], { env: { ZOLVI_RECORD_FILE: windowsPath(record) } });
  running.add(client);
  const shown = await waitFor("the dialog's window", () => windowsTitled("Error").then((ids) => ids.length && ids));
  assert.equal(shown.length, 1, "exactly one dialog");
  const [window] = shown;

  const dialog = await describeDialog();
  assert.ok(dialog, "a top-level window titled Error");
  assert.deepEqual([dialog.class, dialog.title], ["#32770", "Error"], "a dialog titled Error");
  const controls = dialog.controls.filter((control) => control.visible);
  assert.deepEqual(controls.map((control) => control.class), ["Static", "SysLink", "Button"]);
  assert.ok(controls[0].icon, "the error icon");
  assert.equal(controls[1].text, CONTENT);
  assert.deepEqual([controls[2].text, controls[2].id], ["OK", 1], "one OK button");
  await screenshot(`runtime-missing-${name}`);

  // A click on the link: the address goes to the https handler, and the
  // dialog stays.
  const geometry = await windowGeometry(window);
  const [link] = await pixelsOfColour(geometry, LINK_COLOUR);
  assert.ok(link, "the link is drawn");
  // A synthetic click can be lost on a busy machine; another click follows
  // when the first reached nothing (the dialog stays open for it).
  let opened = null;
  for (let attempt = 1; !opened; ++attempt) {
    await xdotool("mousemove", String(link[0]), String(link[1]), "click", "1");
    const guardMs = attempt < 3 ? 15000 : 60000;
    try {
      opened = await waitFor("the link's handler", () => existsSync(record) && readFileSync(record, "utf8"), guardMs);
    } catch (error) {
      if (attempt >= 3) throw error;
    }
  }
  const [line] = opened.trim().split("\n").map((text) => JSON.parse(text));
  assert.equal(line.commandLine, `"${windowsPath(program("recording_program.exe"))}" "${DOWNLOAD_PAGE}"`);
  assert.ok(await describeDialog(), "the dialog is still open after the link");

  // OK, with the mouse, as a user would.
  const [left, top, right, bottom] = controls[2].rect;
  await xdotool("mousemove", String((left + right) >> 1), String((top + bottom) >> 1), "click", "1");
  const ended = await client.ended;
  running.delete(client);
  assert.equal(await describeDialog(), null, "no window is left");
  return ended;
}

describe("zolvi.exe without a WebView2 runtime", { concurrency: false }, () => {
  test("without a loader beside it: the dialog, then 101, and standard error names the loader", async () => {
    const exe = path.join(buildDir(), "zolvi.exe");
    assert.ok(!existsSync(path.join(buildDir(), "WebView2Loader.dll")), "no loader beside the build's zolvi.exe");
    const ended = await startAndDismiss(exe, "no-loader");
    assert.equal(ended.code, 101);
    const loader = windowsPath(path.join(buildDir(), "WebView2Loader.dll")).replaceAll("\\", "\\\\");
    assert.match(ended.stderr, new RegExp(`^cannot load the WebView2 loader ${loader}: .+ \\(os error 126\\)\\r\\n`));
    assert.ok(ended.stderr.endsWith(`\r\n${FAILURE}`), ended.stderr);
    assert.equal(ended.stderr.split("\r\n").length, 3, ended.stderr);
  });

  test("with a loader that finds no runtime: the dialog, then 101 with the start-up's text alone", async () => {
    copyFileSync(path.join(buildDir(), "zolvi.exe"), path.join(scratch, "zolvi.exe"));
    copyFileSync(program("stand_in/WebView2Loader.dll"), path.join(scratch, "WebView2Loader.dll"));
    const ended = await startAndDismiss(path.join(scratch, "zolvi.exe"), "no-runtime");
    assert.equal(ended.code, 101);
    assert.equal(ended.stderr, FAILURE);
  });
});
