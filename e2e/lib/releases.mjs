// What the browser tests of the update share: temporary folders removed at
// the end, releases signed with the test build's key, and waiting for a
// condition.
import { mkdirSync, mkdtempSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";

import { signRelease } from "../../tests/lib/sign_release.mjs";
import { testDir } from "./client.mjs";

const made = [];

// A new folder in the system's temporary folder, removed by removeTempDirs().
export function tempDir(prefix) {
  const dir = mkdtempSync(path.join(os.tmpdir(), prefix));
  made.push(dir);
  return dir;
}

export function removeTempDirs() {
  for (const dir of made.splice(0)) rmSync(dir, { recursive: true, force: true });
}

// The Base64 of a minisign signature of `bytes`, made with the test build's
// release key, as the release pipeline would publish it for release 0.3.0 at
// an address ending in /Zolvi-0.3.0-setup.exe.
export function sign(bytes) {
  const file = path.join(tempDir("zolvi-sign-"), "Zolvi-0.3.0-setup.exe");
  writeFileSync(file, bytes);
  return signRelease(file, { key: path.join(testDir(), "keys", "release.key"), version: "0.3.0" });
}

// Resolves once `condition` holds; fails naming `what` after `limitMs`.
export async function waitUntil(condition, what, limitMs = 60000) {
  const deadline = Date.now() + limitMs;
  while (Date.now() < deadline) {
    if (await condition()) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`gave up waiting: ${what}`);
}

// Leaves in the temporary folder `temp` the folder `name` as an update's
// hand-off leaves it: the installer, and `files` in a folder beside it.
// `old`: last changed two hours ago, past the hour after which a start of the
// client may remove it.
export function leaveUpdaterFolder(
  temp,
  name,
  { installerName = "Zolvi-0.3.0-installer.exe", installer = "MZ", files = ["file"], old = true } = {},
) {
  const folder = path.join(temp, name);
  mkdirSync(path.join(folder, "data"), { recursive: true });
  writeFileSync(path.join(folder, installerName), installer);
  for (const file of files) writeFileSync(path.join(folder, "data", file), "x");
  if (old) {
    const twoHoursAgo = new Date(Date.now() - 2 * 3600 * 1000);
    utimesSync(folder, twoHoursAgo, twoHoursAgo);
  }
  return folder;
}
