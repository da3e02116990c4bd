// An update that is cut off or runs out of disk under Wine, with the setup
// programs scripts/release made for this run (make_release.mjs), installed
// into folders of this test's own:
//   1. the update from 0.2.0 to 0.3.0 (/S /UPDATE) killed outright at points
//      spread over its run: each time every program file is byte for byte
//      the old release's or the new one's, the uninstall entry names the
//      version of the zolvi.exe in place (a cut between zolvi.exe's rename
//      and the entry's version leaves that to the client's next start), the
//      next update goes through, and the uninstaller takes away what a cut
//      left beside the installed files;
//   2. a full disk (a small file system mounted as a Wine drive; root only):
//      too little room for the new files beside the old ones ends the update
//      before anything is written, with a message that nothing was changed;
//      a disk that fills while they are written (no file can be made any
//      more) ends it the same way, the files written so far removed again;
//   3. the package upgrade killed at points of its run: Wine's Windows
//      Installer keeps no rollback, so what each cut left is printed, and the
//      package run again must give a whole 0.3.0.
// Prints how many cuts left the old release and how many the new.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync,
} from "node:fs";
import os from "node:os";
import path from "node:path";

import { packageFile, PRODUCT_KEY, setupFile, versionResource } from "./lib/release.mjs";
import {
  linuxPath, prefixOfItsOwn, program, registryValues, setting, startWine, waitFor, windowsPath, windowsTitled,
  windowsVariable, wine, xdotool,
} from "./lib/wine.mjs";

// What the setup program and the package install into their folder.
const PROGRAM_FILES = ["zolvi.exe", "WebView2Loader.dll", "uninstall.exe"];
const PACKAGE_FILES = ["zolvi.exe", "WebView2Loader.dll", "wait-for-zolvi.exe"];
// The cuts, spread evenly over the time one update takes.
const CUTS = 48;
const PACKAGE_CUTS = 24;

let scratch;

// The program files of the install in `folder` (a Linux path): each one's
// bytes, or null when it is missing.
function programFiles(folder, names = PROGRAM_FILES) {
  return Object.fromEntries(names.map((name) => {
    const file = path.join(folder, name);
    return [name, existsSync(file) ? readFileSync(file) : null];
  }));
}

// Which release each program file in `folder` is, "0.2.0" or "0.3.0", or
// "missing", or "torn" (the bytes of neither).
function releaseOfEach(folder, releases, names = PROGRAM_FILES) {
  const files = programFiles(folder, names);
  return Object.fromEntries(names.map((name) => {
    if (!files[name]) return [name, "missing"];
    const found = Object.entries(releases).find(([, bytes]) => files[name].equals(bytes[name]));
    return [name, found ? found[0] : "torn"];
  }));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The files a setup program left beside the installed ones while it wrote.
const stagedFiles = (folder) => readdirSync(folder).filter((name) => name.endsWith(".new"));

// Starts the update to 0.3.0 with `at` (the /D= switch) and kills it once it
// has written new files beside the installed ones in `folder`.
async function cutOnceStaged(folder, at) {
  const update = startWine(setupFile("0.3.0"), ["/S", "/UPDATE", at]);
  await waitFor("the new files beside the old ones", () => stagedFiles(folder).length > 0, 60000);
  update.child.kill("SIGKILL");
  await update.ended;
  assert.ok(stagedFiles(folder).length > 0, "the cut left new files beside the old ones");
}

async function setup(version, args) {
  const ran = await wine(setupFile(version), args);
  return ran.code;
}

// The version the uninstall entry names.
async function entryVersion() {
  return (await registryValues(PRODUCT_KEY))?.DisplayVersion ?? null;
}

// Installs 0.3.0, then 0.2.0 over it, with `at` (the /D= switch) into
// `folder`, and gives the program files of each as installed there.
async function installBothReleases(folder, at) {
  assert.equal(await setup("0.3.0", ["/S", at]), 0);
  const newer = programFiles(folder);
  assert.equal(await setup("0.2.0", ["/S", at]), 0);
  return { "0.2.0": programFiles(folder), "0.3.0": newer };
}

// Every program file in `folder` is `version`'s, and nothing is left beside them.
function assertInstalled(folder, releases, version) {
  assert.deepEqual(releaseOfEach(folder, releases), Object.fromEntries(PROGRAM_FILES.map((name) => [name, version])));
  assert.deepEqual(stagedFiles(folder), []);
}

async function uninstall(folder) {
  if (existsSync(path.join(folder, "uninstall.exe"))) {
    await wine(path.join(folder, "uninstall.exe"), ["/S", `_?=${windowsPathOf(folder)}`]);
  }
  rmSync(folder, { recursive: true, force: true });
}

// A folder on C: (the prefix's drive_c) or on a drive the test mapped, as
// Windows names it.
let drives = {};
function windowsPathOf(folder) {
  for (const [letter, root] of Object.entries(drives)) {
    if (folder === root || folder.startsWith(root + path.sep)) {
      return `${letter.toUpperCase()}:${folder.slice(root.length).replaceAll("/", "\\") || "\\"}`;
    }
  }
  const driveC = path.join(setting("WINEPREFIX"), "drive_c");
  assert.ok(folder.startsWith(driveC + path.sep), folder);
  return "C:" + folder.slice(driveC.length).replaceAll("/", "\\");
}

before(async () => {
  scratch = mkdtempSync(path.join(os.tmpdir(), "zolvi-update-faults-"));
});

after(async () => {
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

describe("an update that is cut off", { concurrency: false }, () => {
  let folder;

  before(async () => {
    folder = path.join(linuxPath(await windowsVariable("LOCALAPPDATA")), "Programs", "ZolviCuts");
    await uninstall(folder);
  });

  after(async () => {
    await uninstall(folder);
  });

  test(`an update killed at ${CUTS} points of its run leaves the old release or the new, whole, and an entry that says which`, {
    timeout: 900000,
  }, async () => {
    const at = `/D=${windowsPathOf(folder)}`;
    const releases = await installBothReleases(folder, at);
    for (const name of PROGRAM_FILES) {
      assert.ok(!releases["0.2.0"][name].equals(releases["0.3.0"][name]), `${name} differs between the releases`);
    }

    // How long one update takes, start to end.
    const started = Date.now();
    assert.equal(await setup("0.3.0", ["/S", "/UPDATE", at]), 0);
    const runMs = Date.now() - started;
    assertInstalled(folder, releases, "0.3.0");

    const outcomes = { "0.2.0": 0, "0.3.0": 0 };
    let staged = 0;
    let corrected = 0;
    for (let cut = 0; cut < CUTS; cut++) {
      if (releaseOfEach(folder, releases)["zolvi.exe"] !== "0.2.0") assert.equal(await setup("0.2.0", ["/S", at]), 0);
      const update = startWine(setupFile("0.3.0"), ["/S", "/UPDATE", at]);
      const afterMs = Math.round((runMs * (cut + 0.5)) / CUTS);
      await sleep(afterMs);
      update.child.kill("SIGKILL");
      await update.ended;

      const found = releaseOfEach(folder, releases);
      const what = `the update killed after ${afterMs} ms of ${runMs}: ${JSON.stringify(found)}`;
      for (const name of PROGRAM_FILES) assert.ok(found[name].startsWith("0."), `${name} is whole: ${what}`);
      const client = found["zolvi.exe"];
      assert.deepEqual(versionResource(path.join(folder, "zolvi.exe")).text, client, what);
      // The entry names the version of the zolvi.exe in place; a cut between
      // zolvi.exe's rename and the entry's version leaves it naming 0.2.0
      // until the client starts.
      if ((await entryVersion()) !== client) {
        assert.equal(client, "0.3.0", `the uninstall entry: ${what}`);
        await startClientUntilEntryNames(folder, client);
        corrected++;
      }
      outcomes[client]++;
      if (stagedFiles(folder).length) staged++;
    }
    console.log(`${CUTS} cuts over an update of ${runMs} ms: ${outcomes["0.2.0"]} left 0.2.0, ` +
      `${outcomes["0.3.0"]} left 0.3.0, none torn; ${staged} left new files beside the old ones; ` +
      `${corrected} left the entry to the client's start`);
    // Spread over the run, so that some came while the new files were written.
    assert.ok(staged + outcomes["0.3.0"] > 0, `no cut came after the writing began: ${JSON.stringify(outcomes)}`);

    // The next update after a cut goes through, and takes away what the cut left.
    if (releaseOfEach(folder, releases)["zolvi.exe"] !== "0.2.0") assert.equal(await setup("0.2.0", ["/S", at]), 0);
    await cutOnceStaged(folder, at);
    assert.equal(await setup("0.3.0", ["/S", "/UPDATE", at]), 0);
    assertInstalled(folder, releases, "0.3.0");
    assert.equal(await entryVersion(), "0.3.0");

    // The entry as such a cut leaves it, made by hand: the client's start
    // puts it right.
    assert.equal((await wine("reg", ["add", PRODUCT_KEY, "/v", "DisplayVersion", "/d", "0.2.0", "/f"])).code, 0);
    await startClientUntilEntryNames(folder, "0.3.0");

    // The uninstaller takes away what a cut left, too.
    await cutOnceStaged(folder, at);
    await wine(path.join(folder, "uninstall.exe"), ["/S", `_?=${windowsPathOf(folder)}`]);
    assert.deepEqual(stagedFiles(folder), [], "the uninstaller removed what the cut left");
    assert.equal(existsSync(path.join(folder, "zolvi.exe")), false);
  });
});

// Starts the installed zolvi.exe in `folder` until the uninstall entry names
// `version`, then ends it. The release's loader finds no runtime there, and
// the client waits in its runtime-missing dialog meanwhile.
async function startClientUntilEntryNames(folder, version) {
  const client = startWine(path.join(folder, "zolvi.exe"));
  try {
    await waitFor(`the client to write ${version} into the uninstall entry`,
      async () => (await entryVersion()) === version, 60000);
  } finally {
    client.child.kill("SIGKILL");
    await client.ended;
  }
}

// A file system of its own, mounted at a folder of the scratch folder and
// mapped as the Wine drive `letter`; gives its Linux root.
function mountDrive(letter, options) {
  const root = path.join(scratch, `drive-${letter}`);
  mkdirSync(root);
  execFileSync("mount", ["-t", "tmpfs", "-o", options, "tmpfs", root]);
  const link = path.join(setting("WINEPREFIX"), "dosdevices", `${letter}:`);
  rmSync(link, { force: true });
  symlinkSync(root, link);
  drives[letter] = root;
  return root;
}

function unmountDrive(letter) {
  const root = drives[letter];
  if (!root) return;
  rmSync(path.join(setting("WINEPREFIX"), "dosdevices", `${letter}:`), { force: true });
  try {
    execFileSync("umount", ["-l", root]);
  } catch {}
  delete drives[letter];
}

// Fills the file system at `root` until `leftBytes` remain free.
function fillUntil(root, leftBytes) {
  const free = Number(execFileSync("df", ["--output=avail", "-B1", root], { encoding: "utf8" }).split("\n")[1]);
  writeFileSync(path.join(root, "filler"), Buffer.alloc(Math.max(0, free - leftBytes)));
}

// Takes every inode the file system at `root` has but `left`.
function takeInodes(root, left) {
  const folder = path.join(root, "inodes");
  mkdirSync(folder);
  const made = [];
  for (;;) {
    const file = path.join(folder, String(made.length));
    try {
      writeFileSync(file, "");
    } catch {
      break;
    }
    made.push(file);
  }
  for (const file of made.slice(made.length - left)) rmSync(file);
}

// A message box of the setup program: its text, from its controls.
async function setupMessage() {
  const probed = await waitFor("the setup program's message", async () => {
    const ran = await wine(program("dialog_probe.exe"), ["Zolvi Setup"]);
    if (ran.code !== 0) return null;
    const dialog = JSON.parse(ran.stdout);
    const text = dialog.controls.map((control) => control.text).find((text) => /Nothing was/.test(text));
    return text ? { dialog, text } : null;
  }, 90000);
  return probed.text;
}

// Why the small file systems cannot be had here, or null when they can.
function cannotMount() {
  if (process.getuid?.() !== 0) return "needs root to mount a small file system as the install folder's drive";
  const probe = mkdtempSync(path.join(os.tmpdir(), "zolvi-mount-probe-"));
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=1m", "tmpfs", probe], { stdio: "pipe" });
    execFileSync("umount", [probe]);
    return null;
  } catch (error) {
    return `cannot mount a small file system here: ${String(error.stderr ?? error.message).trim()}`;
  } finally {
    rmSync(probe, { recursive: true, force: true });
  }
}

describe("an update on a full disk", { concurrency: false, skip: cannotMount() ?? false }, () => {
  after(() => {
    for (const letter of Object.keys(drives)) unmountDrive(letter);
  });

  test("with too little room for the new files beside the old ones: a message, nothing changed, and then the update once there is room", {
    timeout: 300000,
  }, async () => {
    const root = mountDrive("q", "size=32m");
    const folder = path.join(root, "Zolvi");
    const at = `/D=${windowsPathOf(folder)}`;
    const releases = await installBothReleases(folder, at);
    // Room for half of the new release.
    const newBytes = Object.values(releases["0.3.0"]).reduce((sum, bytes) => sum + bytes.length, 0);
    fillUntil(root, Math.floor(newBytes / 2));

    // Passive, as the client starts it: the message shows.
    const update = startWine(setupFile("0.3.0"), ["/P", "/UPDATE", at]);
    try {
      const text = await setupMessage();
      assert.match(text, /^There is not enough free space on the disk of Q:\\Zolvi for Zolvi 0\.3\.0: it needs \d+ MB\./);
      assert.match(text, /Nothing was changed: the installed Zolvi is as it was and still starts\./);
      const [box] = (await windowsTitled("Zolvi Setup")).slice(-1);
      await xdotool("windowfocus", "--sync", box).catch(() => {});
      await xdotool("key", "Return");
      assert.equal((await update.ended).code, 3);
    } finally {
      update.child.kill("SIGKILL");
    }
    assertInstalled(folder, releases, "0.2.0");
    assert.equal(await entryVersion(), "0.2.0");

    rmSync(path.join(root, "filler"));
    assert.equal(await setup("0.3.0", ["/S", "/UPDATE", at]), 0);
    assertInstalled(folder, releases, "0.3.0");
    await uninstall(folder);
    unmountDrive("q");
  });

  test("that fills while the new files are written: nothing changed, what was written removed again", {
    timeout: 300000,
  }, async () => {
    const root = mountDrive("r", "size=32m,nr_inodes=64");
    const folder = path.join(root, "Zolvi");
    const at = `/D=${windowsPathOf(folder)}`;
    const releases = await installBothReleases(folder, at);
    // Room enough, but one more file only: the new zolvi.exe is written
    // beside the old one, and the next new file cannot be made.
    takeInodes(root, 1);

    const ran = await wine(setupFile("0.3.0"), ["/S", "/UPDATE", at]);
    assert.equal(ran.code, 3, ran.stderr);
    assertInstalled(folder, releases, "0.2.0");  // the new zolvi.exe written beside the old one is gone
    assert.equal(await entryVersion(), "0.2.0");

    rmSync(path.join(root, "inodes"), { recursive: true });
    assert.equal(await setup("0.3.0", ["/S", "/UPDATE", at]), 0);
    assertInstalled(folder, releases, "0.3.0");
    await uninstall(folder);
    unmountDrive("r");
  });
});

// Windows Installer replaces a package's files with a rollback: what it
// replaces it keeps aside, and an installation that fails or is cut off is
// rolled back (at the latest when Windows Installer next runs), so the old
// release stays whole. Wine's Windows Installer overwrites each file in place
// and keeps no rollback, so that part cannot be shown here. What can: a cut
// upgrade is mended by running the package again, which is what a user (or
// Windows Installer's own rollback) leaves to do. Prints what each cut left
// under Wine.
describe("the package cut off under Wine", { concurrency: false }, () => {
  let folder;
  // What a cut leaves registered (Wine has no rollback to take it away)
  // stays in a prefix of this test's own.
  let own;
  const inOwnPrefix = () => ({ env: { WINEPREFIX: own.prefix } });
  const releases = {};
  const packageOf = (version) => windowsPath(packageFile(version));

  before(async () => {
    folder = path.join(linuxPath(await windowsVariable("LOCALAPPDATA")), "Programs", "ZolviCutsPackage");
    own = prefixOfItsOwn();
  });

  async function msiexec(args) {
    return (await wine("msiexec", args, inOwnPrefix())).code;
  }

  // The Unix processes of this prefix's Windows Installer: `wine msiexec`
  // runs start.exe, which runs msiexec.exe as a process of its own, and
  // Wine's RemoveExistingProducts removes the release an upgrade replaces in
  // another msiexec. Killing the process the test started would leave both
  // running on, racing the next run.
  function installerProcesses() {
    const prefix = `WINEPREFIX=${own.prefix}`;
    return readdirSync("/proc").filter((entry) => /^\d+$/.test(entry)).filter((pid) => {
      try {
        return /msiexec/i.test(readFileSync(`/proc/${pid}/cmdline`, "latin1")) &&
          readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes(prefix);
      } catch {
        return false;  // ended meanwhile
      }
    }).map(Number);
  }

  // Cuts the upgrade off: every process of the installer killed, also one
  // that the upgrade started while the others were being killed (the old
  // release's removal, which then waits for ever on the upgrade that is gone).
  async function cut(upgrade) {
    const killedAll = () => {
      const left = installerProcesses();
      for (const pid of left) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {}
      }
      return left.length === 0;
    };
    killedAll();
    await upgrade.ended;
    await waitFor("the cut installer's processes to end", killedAll);
  }

  async function removePackages() {
    for (const version of ["0.3.0", "0.2.0"]) await msiexec(["/x", packageOf(version), "/quiet"]);
    rmSync(folder, { recursive: true, force: true });
  }

  after(async () => {
    await removePackages();
    own.end();
  });

  test(`the package upgrade killed at ${PACKAGE_CUTS} points, then run again, leaves a whole 0.3.0`, {
    timeout: 600000,
  }, async () => {
    const into = `INSTALLDIR=${windowsPathOf(folder)}\\`;
    const install = (version) => msiexec(["/i", packageOf(version), "/quiet", into]);
    await removePackages();
    assert.equal(await install("0.3.0"), 0);
    releases["0.3.0"] = programFiles(folder, PACKAGE_FILES);
    await removePackages();
    assert.equal(await install("0.2.0"), 0);
    releases["0.2.0"] = programFiles(folder, PACKAGE_FILES);
    const started = Date.now();
    assert.equal(await install("0.3.0"), 0);
    const runMs = Date.now() - started;

    const outcomes = {};
    for (let at = 0; at < PACKAGE_CUTS; at++) {
      await removePackages();
      assert.equal(await install("0.2.0"), 0);
      const upgrade = startWine("msiexec", ["/i", packageOf("0.3.0"), "/quiet", into], inOwnPrefix());
      await sleep(Math.round((runMs * (at + 0.5)) / PACKAGE_CUTS));
      await cut(upgrade);
      const left = releaseOfEach(folder, releases, PACKAGE_FILES)["zolvi.exe"];
      outcomes[left] = (outcomes[left] ?? 0) + 1;

      assert.equal(await install("0.3.0"), 0, `the package run again after a cut that left ${left}`);
      assert.deepEqual(Object.values(releaseOfEach(folder, releases, PACKAGE_FILES)), PACKAGE_FILES.map(() => "0.3.0"));
    }
    console.log(`the package: ${PACKAGE_CUTS} cuts over an upgrade of ${runMs} ms under Wine left zolvi.exe ` +
      Object.entries(outcomes).map(([what, count]) => `${what} ${count} times`).join(", ") +
      "; each run again gave a whole 0.3.0");
  });
});
