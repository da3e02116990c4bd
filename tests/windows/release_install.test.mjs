// The releases that scripts/release made for this run (make_release.mjs),
// installed under Wine and updated through the client's real updater code:
//   1. the setup program 0.2.0 installs silently (/S): the program files, the
//      Start-menu shortcut, the uninstall entry, and a zolvi.exe of version
//      0.2.0 marked nsis;
//   2. a setup program changed by one byte after signing, one signed with
//      another key, and the older release's signed setup program offered as
//      the newer one, are refused by the installed client with the
//      verification texts, and nothing is installed;
//   3. the update loop: the installed 0.2.0 zolvi.exe, on the stand-in
//      runtime its release carries as WebView2Loader.dll, started with
//      arguments that need every escaping rule; its page checks a loopback
//      server that serves the 0.3.0 release as made and asks for the update,
//      and the client downloads and verifies it, hands the setup program over
//      and ends; the setup program replaces the files and starts the new
//      zolvi.exe with the client's arguments, which the recording
//      WebView2Loader.dll of 0.3.0 writes down;
//   4. an update (/UPDATE) gives up on a client that keeps running, past
//      30 s, and changes nothing; the uninstaller (/S) waits for a client
//      that still runs, then leaves no program file, shortcut or uninstall
//      entry, and keeps the profile, which /PURGE removes too; without a
//      switch the setup program is the interactive wizard, and installs
//      where /D= says;
//   5. the same loop with the package: 0.2.0 installed by msiexec, whose
//      zolvi.exe is marked msi, updates the install to 0.3.0, the package
//      waiting for the client that handed it over to end; an older package
//      is then refused, and the package uninstalls.
import { after, afterEach, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";

import { startUpdateServer } from "../servers/update_server.mjs";
import {
  keyFile, packageFile, packagingMarker, PRODUCT_KEY, releaseDir, releasePort, setupFile, splitCommandLine,
  testCaDir, versionResource,
} from "./lib/release.mjs";
import { StandInClient } from "./lib/stand_in.mjs";
import {
  linuxPath, registryValues, startWine, waitFor, windowsTitled, windowsVariable, wine, windowsPath, xdotool,
} from "./lib/wine.mjs";

const CHECK_PATH = "/api/updates/windows/x86_64/0.2.0";
// Arguments that need every escaping rule: a space, a quote, a trailing
// backslash, a slash, and one that needs none.
const CLIENT_ARGS = ["hello world", 'say "hi"', "C:\\My Files\\", "/path/to/x", "--mode=x"];
// Wine's msiexec drops every double quote of a property value on its command
// line (Windows' reads "" inside a quoted value as one quote), so under Wine
// the package loop passes arguments that need no quoting: a trailing
// backslash, a slash, an equals sign.
const PACKAGE_CLIENT_ARGS = ["C:\\dir\\", "/path/to/x", "--mode=x"];

let scratch;
let server;
const clients = new Set();
let record;
let folders;

// Every uninstall entry whose display name is Zolvi, the user's and the
// machine's (Wine's msiexec registers a per-user package under the machine's).
async function zolviEntries() {
  const entries = [];
  for (const hive of ["HKCU", "HKLM"]) {
    const ran = await wine("reg", ["query", `${hive}\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall`, "/s"]);
    let key = null;
    for (const line of ran.stdout.split(/\r?\n/)) {
      if (line.startsWith("HKEY_")) key = line.trim();
      else if (/^\s+DisplayName\s+REG_SZ\s+Zolvi\s*$/.test(line)) entries.push(key);
    }
  }
  return entries;
}

const installed = (name) => path.join(folders.program, name);

function releaseRules(version, changes = {}) {
  const reply = JSON.parse(readFileSync(path.join(releaseDir(version), "latest.json"), "utf8"));
  for (const [key, entry] of Object.entries(changes.platforms ?? {})) Object.assign(reply.platforms[key], entry);
  const base = `/releases/${version}/`;
  return [
    { path: CHECK_PATH, json: reply },
    changes.setupBytes
      ? { path: base + path.basename(setupFile(version)), bodyBase64: changes.setupBytes.toString("base64") }
      : { path: base + path.basename(setupFile(version)), file: setupFile(version) },
    { path: base + path.basename(packageFile(version)), file: packageFile(version) },
  ];
}

function records() {
  if (!existsSync(record)) return [];
  return readFileSync(record, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
}

// Starts the installed zolvi.exe without a record file: the release's loader
// then finds no runtime, and the client waits in its runtime-missing dialog.
// Gives the function that ends it.
async function startWaitingClient() {
  const client = startWine(installed("zolvi.exe"));
  await waitFor("the client's dialog", () => windowsTitled("Error").then((ids) => ids.length > 0), 60000);
  return async () => {
    await wine("taskkill", ["/F", "/IM", "zolvi.exe"]);
    await client.ended;
  };
}

// Waits for a silent uninstall of `folder` to finish: the uninstaller runs on
// from a copy of itself in the temporary folder, and the uninstall entry is
// the last thing it removes.
function uninstallFinished(folder = folders.program) {
  return waitFor("the uninstaller to finish",
    async () => !existsSync(folder) && (await registryValues(PRODUCT_KEY)) === null, 60000);
}

// The user's profile as the user left it, which no install, update or
// uninstall without /PURGE may touch.
function makeProfile() {
  mkdirSync(folders.profile, { recursive: true });
  writeFileSync(path.join(folders.profile, "Local State"), "kept\n");
}

// Starts the installed zolvi.exe (or `executable`) as the user would, with
// `args`, on the stand-in runtime its release carries; its page's document is
// `page`.
async function startInstalled(args, executable = installed("zolvi.exe")) {
  const client = await StandInClient.start({
    executable,
    args,
    env: { SSL_CERT_FILE: windowsPath(path.join(testCaDir(), "ca.pem")), ZOLVI_RECORD_FILE: windowsPath(record) },
  });
  clients.add(client);
  const page = await client.document();
  const [environment] = client.events("environment");
  assert.equal(linuxPath(environment.userDataFolder), folders.profile, "the client's own profile");
  return { client, page };
}

// Runs `script` in the page and plays the host's answers into it until the
// call settles; gives the call's promise.
async function run(client, page, script) {
  const from = client.records.length;
  const settled = page.evaluate(script);
  let done = false;
  settled.then(() => (done = true), () => (done = true));
  await client.play(page);
  for (let next = from; !done; ) {
    await waitFor(`the answer to ${script}`, () => done || client.records.length > next, 120000);
    for (; next < client.records.length; ++next) {
      if (client.records[next].event === "post") page.receive(client.records[next].json);
    }
    await new Promise((resolve) => setImmediate(resolve));
  }
  return settled;
}

// The installed client's page checks and is offered 0.3.0.
async function offerUpdate(client, page) {
  const update = await run(client, page, "ScriptBridge.updater.check().then((u) => (globalThis.update = u))");
  assert.equal(update?.version, "0.3.0", "the release is offered");
}

// The user says yes: download, verification and hand-off, which ends the
// client with 0.
async function acceptUpdate(client, page) {
  page.evaluate("update.downloadAndInstall()").catch(() => {});
  await client.play(page);
  const ended = await client.end();
  assert.equal(ended.code, 0, `the hand-off ends the client with 0: ${ended.stderr}`);
  assert.deepEqual(client.faults(), [], "the host kept the runtime's rules");
}

// Waits for the relaunched client's record and checks that it is the
// installed zolvi.exe, started with exactly the client's arguments.
async function expectRelaunch(args = CLIENT_ARGS) {
  const [relaunch] = await waitFor("the relaunched zolvi.exe", () => records().length && records(), 120000);
  assert.equal(records().length, 1, "one relaunch");
  assert.equal(linuxPath(relaunch.module), installed("zolvi.exe"), "the installed zolvi.exe was started");
  assert.deepEqual(splitCommandLine(relaunch.commandLine).slice(1), args,
    `the relaunched client's arguments, from: ${relaunch.commandLine}`);
}

before(async () => {
  scratch = mkdtempSync(path.join(os.tmpdir(), "zolvi-release-install-"));
  record = path.join(scratch, "relaunch.jsonl");
  const local = linuxPath(await windowsVariable("LOCALAPPDATA"));
  const roaming = linuxPath(await windowsVariable("APPDATA"));
  folders = {
    program: path.join(local, "Programs", "Zolvi"),
    profile: path.join(local, "al.zolvi.app"),
    shortcut: path.join(roaming, "Microsoft", "Windows", "Start Menu", "Programs", "Zolvi.lnk"),
  };
  // What a run that failed half-way left behind.
  if (existsSync(installed("uninstall.exe"))) await wine(installed("uninstall.exe"), ["/S", `_?=${windowsPath(folders.program)}`]);
  for (const version of ["0.3.0", "0.2.0"]) await wine("msiexec", ["/x", windowsPath(packageFile(version)), "/quiet"]);
  rmSync(folders.program, { recursive: true, force: true });
  rmSync(folders.profile, { recursive: true, force: true });
  makeProfile();
  server = await startUpdateServer({ port: releasePort(), rules: releaseRules("0.3.0") });
});

afterEach(async () => {
  // Only clients a failed test left running are still here.
  for (const client of clients) await client.dispose();
  clients.clear();
});

after(async () => {
  await server?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

describe("the setup program under Wine", { concurrency: false }, () => {
  test("installs 0.2.0 silently: files, shortcut, uninstall entry, version 0.2.0 marked nsis", async () => {
    const ran = await wine(setupFile("0.2.0"), ["/S"]);
    assert.equal(ran.code, 0, ran.stderr);
    for (const name of ["zolvi.exe", "WebView2Loader.dll", "uninstall.exe"]) assert.ok(existsSync(installed(name)), name);
    assert.ok(existsSync(folders.shortcut), "the Start-menu shortcut");
    assert.deepEqual(versionResource(installed("zolvi.exe")), { fixed: "0.2.0.0", text: "0.2.0" });
    assert.equal(packagingMarker(installed("zolvi.exe")), "NSS");
    const entry = await registryValues(PRODUCT_KEY);
    assert.ok(entry, "the uninstall entry");
    assert.equal(entry.DisplayName, "Zolvi");
    assert.equal(entry.DisplayVersion, "0.2.0");
    assert.equal(entry.Publisher, "Zolvi");
    assert.match(entry.DisplayIcon, /\\Programs\\Zolvi\\zolvi\.exe,0$/i);
    assert.match(entry.UninstallString, /^"[^"]*\\Programs\\Zolvi\\uninstall\.exe"$/i);
    assert.match(entry.QuietUninstallString, /^"[^"]*\\Programs\\Zolvi\\uninstall\.exe" \/S$/i);
    assert.ok(Number(entry.EstimatedSize) > 0, `EstimatedSize ${entry.EstimatedSize}`);
  });

  const refusals = [
    {
      name: "a setup program changed by one byte after signing",
      changes: () => {
        const bytes = readFileSync(setupFile("0.3.0"));
        bytes[bytes.length >> 1] ^= 0x01;
        return { setupBytes: bytes };
      },
      text: "The signature verification failed",
    },
    {
      name: "a setup program signed with another key",
      changes: () => {
        const copy = path.join(scratch, "other-signed.exe");
        copyFileSync(setupFile("0.3.0"), copy);
        execFileSync("minisign", ["-S", "-s", keyFile("other.key"), "-m", copy], { stdio: "ignore" });
        const signature = readFileSync(`${copy}.minisig`).toString("base64");
        return { platforms: { "windows-x86_64-nsis": { signature } } };
      },
      text: "The signature was created with a different key than the one provided",
    },
    {
      // A rollback: the older release, signed by the release key, offered
      // under the newer version.
      name: "the 0.2.0 setup program offered as 0.3.0",
      changes: () => {
        const older = JSON.parse(readFileSync(path.join(releaseDir("0.2.0"), "latest.json"), "utf8"));
        return {
          setupBytes: readFileSync(setupFile("0.2.0")),
          platforms: { "windows-x86_64-nsis": { signature: older.platforms["windows-x86_64-nsis"].signature } },
        };
      },
      text: "The signature is for version 0.2.0, not 0.3.0",
    },
  ];
  for (const { name, changes, text } of refusals) {
    test(`refuses ${name}, and nothing is installed`, async () => {
      server.setRules(releaseRules("0.3.0", changes()));
      const { client, page } = await startInstalled(CLIENT_ARGS);
      await offerUpdate(client, page);
      await assert.rejects(run(client, page, "update.downloadAndInstall()"),
        (error) => String(error?.message ?? error) === text);
      await client.command({ do: "close" });
      assert.equal((await client.end()).code, 0);
      assert.deepEqual(versionResource(installed("zolvi.exe")), { fixed: "0.2.0.0", text: "0.2.0" });
      assert.deepEqual(records(), [], "no client was started");
    });
  }

  test("updates 0.2.0 to 0.3.0 through the installed client and starts it with the client's arguments", {
    timeout: 240000,
  }, async () => {
    server.setRules(releaseRules("0.3.0"));
    const { client, page } = await startInstalled(CLIENT_ARGS);
    await offerUpdate(client, page);
    await acceptUpdate(client, page);
    await expectRelaunch();
    assert.deepEqual(versionResource(installed("zolvi.exe")), { fixed: "0.3.0.0", text: "0.3.0" });
    assert.equal(packagingMarker(installed("zolvi.exe")), "NSS");
    assert.equal((await registryValues(PRODUCT_KEY))?.DisplayVersion, "0.3.0");
    assert.deepEqual(await zolviEntries(), [PRODUCT_KEY.replace("HKCU", "HKEY_CURRENT_USER")], "one installed Zolvi");
    assert.equal(readFileSync(path.join(folders.profile, "Local State"), "utf8"), "kept\n", "the profile is untouched");
  });

  // An update waits for the client it replaces to end, but not for ever:
  // past 30 s it gives up with status 2 and changes nothing.
  test("an update (/UPDATE) gives up on a client that keeps running, and changes nothing", {
    timeout: 180000,
  }, async () => {
    rmSync(record, { force: true });
    const endClient = await startWaitingClient();
    const before = statSync(installed("zolvi.exe")).mtimeMs;
    const started = Date.now();
    const ran = await wine(setupFile("0.3.0"), ["/S", "/UPDATE"]);
    assert.equal(ran.code, 2, ran.stderr);
    assert.ok(Date.now() - started >= 29000, `gave up after ${Date.now() - started} ms, not 30 s`);
    assert.equal(statSync(installed("zolvi.exe")).mtimeMs, before, "zolvi.exe was not replaced");
    assert.deepEqual(versionResource(installed("zolvi.exe")), { fixed: "0.3.0.0", text: "0.3.0" });
    assert.deepEqual(records(), [], "no client was started");
    await endClient();
  });

  // A client that is still running (the relaunched one may still be ending)
  // keeps zolvi.exe and its loader from being removed, and with them the
  // folder: the silent uninstaller waits for it to end.
  test("uninstalls silently once a running client has ended: no program file, shortcut or entry; the profile stays", {
    timeout: 180000,
  }, async () => {
    const endClient = await startWaitingClient();
    const ran = await wine(installed("uninstall.exe"), ["/S"]);
    assert.equal(ran.code, 0, ran.stderr);
    await new Promise((resolve) => setTimeout(resolve, 3000));
    assert.ok(existsSync(installed("zolvi.exe")), "nothing removed while the client runs");
    await endClient();
    await uninstallFinished();
    assert.equal(existsSync(folders.shortcut), false, "the shortcut is gone");
    assert.equal(await registryValues(PRODUCT_KEY), null, "the uninstall entry is gone");
    assert.equal(readFileSync(path.join(folders.profile, "Local State"), "utf8"), "kept\n", "the profile stays");
  });

  // Without a switch, as a person runs it: the missing runtime is told in a
  // message box, then welcome, folder (where /D= chose), progress, and a
  // finish page whose "Start Zolvi" is ticked. Return is pressed on the
  // newest setup window until the setup program ends (Wine titles the wizard
  // "Zolvi Setup " once its pages show).
  test("installs interactively: notice, welcome, the folder /D= chose, finish starting Zolvi", {
    timeout: 180000,
  }, async () => {
    const chosen = `${await windowsVariable("LOCALAPPDATA")}\\Programs\\ZolviChosen`;
    const setup = startWine(setupFile("0.2.0"), [`/D=${chosen}`]);
    let ended = null;
    setup.ended.then((result) => (ended = result));
    const started = Date.now();
    while (!ended && Date.now() - started < 90000) {
      await new Promise((resolve) => setTimeout(resolve, 1500));
      const [newest] = (await windowsTitled("Zolvi Setup ?")).slice(-1);
      if (!newest || ended) continue;
      await xdotool("windowfocus", "--sync", newest).catch(() => {});
      await xdotool("key", "Return").catch(() => {});
    }
    assert.equal((await setup.ended).code, 0, "the setup program ended");
    for (const name of ["zolvi.exe", "WebView2Loader.dll", "uninstall.exe"]) {
      assert.ok(existsSync(path.join(linuxPath(chosen), name)), name);
    }
    assert.match((await registryValues(PRODUCT_KEY))?.UninstallString ?? "", /\\ZolviChosen\\uninstall\.exe"$/i);
    const stopped = await wine("taskkill", ["/F", "/IM", "zolvi.exe"]);
    assert.equal(stopped.code, 0, "the finish page started Zolvi");
    assert.equal((await wine(path.join(linuxPath(chosen), "uninstall.exe"), ["/S"])).code, 0);
    await uninstallFinished(linuxPath(chosen));
  });

  test("with /PURGE, the uninstaller removes the profile too", { timeout: 180000 }, async () => {
    assert.equal((await wine(setupFile("0.2.0"), ["/S"])).code, 0);
    const ran = await wine(installed("uninstall.exe"), ["/S", "/PURGE"]);
    assert.equal(ran.code, 0, ran.stderr);
    await uninstallFinished();
    assert.equal(existsSync(folders.profile), false, "the profile is gone");
    makeProfile();  // for the package's tests
  });
});

describe("the package under Wine", { concurrency: false }, () => {
  test("installs 0.2.0 quietly, marked msi", async () => {
    const ran = await wine("msiexec", ["/i", windowsPath(packageFile("0.2.0")), "/quiet"]);
    assert.equal(ran.code, 0, ran.stdout + ran.stderr);
    assert.deepEqual(versionResource(installed("zolvi.exe")), { fixed: "0.2.0.0", text: "0.2.0" });
    assert.equal(packagingMarker(installed("zolvi.exe")), "MSI");
    for (const name of ["WebView2Loader.dll", "wait-for-zolvi.exe"]) assert.ok(existsSync(installed(name)), name);
  });

  test("updates 0.2.0 to 0.3.0 through the installed client marked msi and starts it with the client's arguments", {
    timeout: 240000,
  }, async () => {
    rmSync(record, { force: true });
    server.setRules(releaseRules("0.3.0"));
    // msiexec may start replacing files before the client that started it
    // has ended; the package waits for it (wait-for-zolvi.exe), else a file
    // still in use would only be replaced at the next boot.
    const { client, page } = await startInstalled(PACKAGE_CLIENT_ARGS);
    await offerUpdate(client, page);
    await acceptUpdate(client, page);
    await expectRelaunch(PACKAGE_CLIENT_ARGS);
    assert.deepEqual(versionResource(installed("zolvi.exe")), { fixed: "0.3.0.0", text: "0.3.0" });
    assert.equal(packagingMarker(installed("zolvi.exe")), "MSI");
    const entries = await zolviEntries();
    assert.equal(entries.length, 1, `one installed Zolvi: ${entries}`);
    assert.equal((await registryValues(entries[0]))?.DisplayVersion, "0.3.0");
    assert.equal(readFileSync(path.join(folders.profile, "Local State"), "utf8"), "kept\n", "the profile is untouched");
  });

  test("refuses to install an older package over a newer one", async () => {
    const ran = await wine("msiexec", ["/i", windowsPath(packageFile("0.2.0")), "/quiet"]);
    assert.notEqual(ran.code, 0, "the downgrade was refused");
    assert.deepEqual(versionResource(installed("zolvi.exe")), { fixed: "0.3.0.0", text: "0.3.0" });
  });

  test("uninstalls quietly and keeps the profile", async () => {
    const ran = await wine("msiexec", ["/x", windowsPath(packageFile("0.3.0")), "/quiet"]);
    assert.equal(ran.code, 0, ran.stdout + ran.stderr);
    assert.equal(existsSync(installed("zolvi.exe")), false);
    assert.equal(existsSync(folders.shortcut), false, "the shortcut is gone");
    assert.equal(readFileSync(path.join(folders.profile, "Local State"), "utf8"), "kept\n", "the profile stays");
  });
});
