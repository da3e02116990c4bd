// The link opener under Wine: an https address goes through ShellExecuteExW
// to the handler the prefix registers for https (a recording program, as a
// browser would register itself), unchanged; revealing two files of one
// folder opens that folder once in Wine's file manager, with both there.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";

import { program, screenshot, waitFor, wine, windowsPath, windowsTitled, xdotool } from "./lib/wine.mjs";

let scratch;

before(async () => {
  scratch = mkdtempSync(path.join(os.tmpdir(), "zolvi-wine-opener-"));
  const handler = `"${windowsPath(program("recording_program.exe"))}" "%1"`;
  const added = await wine("reg", ["add", "HKCR\\https\\shell\\open\\command", "/ve", "/d", handler, "/f"]);
  assert.equal(added.code, 0, added.stderr);
});

after(() => {
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

describe("the link opener under Wine", { concurrency: false }, () => {
  test("opens an https address with the registered handler", async () => {
    const record = path.join(scratch, "https.jsonl");
    const address = "https://platform.example/path?q=a%20b&x=y#part";
    const ran = await wine(program("opener_probe.exe"), ["open-url", address], {
      env: { ZOLVI_RECORD_FILE: windowsPath(record) },
    });
    assert.deepEqual([ran.code, ran.stdout.trim()], [0, "ok"], ran.stderr);
    const line = await waitFor("the handler's record", () => existsSync(record) && readFileSync(record, "utf8"));
    const recorded = JSON.parse(line.trim().split("\n")[0]);
    assert.equal(recorded.commandLine, `"${windowsPath(program("recording_program.exe"))}" "${address}"`);
  });

  test("refuses an address outside the scope without starting anything", async () => {
    const record = path.join(scratch, "ftp.jsonl");
    const ran = await wine(program("opener_probe.exe"), ["open-url", "ftp://files.example/x"], {
      env: { ZOLVI_RECORD_FILE: windowsPath(record) },
    });
    assert.deepEqual([ran.code, ran.stdout.trim()], [1, "Not allowed to open url ftp://files.example/x"]);
    assert.ok(!existsSync(record));
  });

  test("reveals two files of one folder in one file manager window", async () => {
    const name = `zolvi-reveal-${process.pid}`;
    const folder = path.join(scratch, name);
    mkdirSync(folder);
    writeFileSync(path.join(folder, "release-notes.txt"), "notes");
    writeFileSync(path.join(folder, "setup.log"), "log");
    assert.deepEqual(await windowsTitled(name), []);
    const ran = await wine(program("opener_probe.exe"), [
      "reveal", windowsPath(path.join(folder, "release-notes.txt")), windowsPath(path.join(folder, "setup.log")),
    ]);
    assert.deepEqual([ran.code, ran.stdout.trim()], [0, "ok"], ran.stderr);
    const shown = await waitFor("the file manager's window", () => windowsTitled(name).then((ids) => ids.length && ids));
    await screenshot("reveal-two-files");
    assert.equal(shown.length, 1, "one window for the one folder");
    await xdotool("windowclose", shown[0]);
  });

  test("refuses to reveal a path that does not exist", async () => {
    const ran = await wine(program("opener_probe.exe"), ["reveal", windowsPath(path.join(scratch, "missing.txt"))]);
    assert.deepEqual([ran.code, ran.stdout.trim()], [1, "path doesn't exist"]);
  });
});
