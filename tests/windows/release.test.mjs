// What scripts/release makes (the releases make_release.mjs made for this
// run): the four artefacts and latest.json, signatures that minisign accepts,
// a release reply that the client's own reader resolves for a setup-program
// client and for a package client, and Authenticode signatures that
// osslsigncode verifies against the test CA and refuses once a byte changed.
// Then the command's refusals of bad input: one line, a non-zero status and
// no output folder.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";

import {
  keyFile, packageFile, releaseBuildDir, releaseDir, releasePasswords, releasePort, releaseTestsDir, runReleaseTool,
  setupFile,
  testCaDir, VERSIONS,
} from "./lib/release.mjs";
import { program, setting, startWine, waitFor, wine } from "./lib/wine.mjs";

const run = promisify(execFile);
const VERSION = "0.3.0";

describe("a release made by scripts/release", () => {
  test("holds the setup program, the package, their signatures and latest.json, and nothing else", () => {
    for (const version of VERSIONS) {
      assert.deepEqual(readdirSync(releaseDir(version)).sort(), [
        "latest.json", `zolvi-${version}-setup.exe`, `zolvi-${version}-setup.exe.minisig`, `zolvi-${version}.msi`,
        `zolvi-${version}.msi.minisig`,
      ]);
    }
  });

  test("minisign accepts each signature, whose trusted comment names the file and the version", async () => {
    for (const file of [setupFile(VERSION), packageFile(VERSION)]) {
      const { stdout } = await run("minisign", ["-V", "-p", keyFile("release.pub"), "-m", file]);
      assert.match(stdout, new RegExp(`Trusted comment: file:${path.basename(file)} version:${VERSION}\\n`), file);
      // Pre-hashed: the signature algorithm is "ED".
      const signature = Buffer.from(readFileSync(`${file}.minisig`, "utf8").split("\n")[1], "base64");
      assert.equal(signature.subarray(0, 2).toString("latin1"), "ED", `${file} is signed pre-hashed`);
    }
  });

  test("latest.json is the platform-table reply: version, notes, date, and the three builds", () => {
    const reply = JSON.parse(readFileSync(path.join(releaseDir(VERSION), "latest.json"), "utf8"));
    assert.deepEqual(Object.keys(reply).sort(), ["notes", "platforms", "pub_date", "version"]);
    assert.equal(reply.version, VERSION);
    assert.equal(reply.notes, readFileSync(path.join(releaseTestsDir(), `notes-${VERSION}.txt`), "utf8"));
    assert.match(reply.pub_date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    assert.ok(Math.abs(Date.parse(reply.pub_date) - Date.now()) < 24 * 3600 * 1000, "the date is of today");
    const base = `https://localhost:${releasePort()}/releases/${VERSION}/`;
    const signature = (file) => readFileSync(`${file}.minisig`).toString("base64");
    assert.deepEqual(reply.platforms, {
      "windows-x86_64": { url: base + path.basename(setupFile(VERSION)), signature: signature(setupFile(VERSION)) },
      "windows-x86_64-msi": { url: base + path.basename(packageFile(VERSION)), signature: signature(packageFile(VERSION)) },
      "windows-x86_64-nsis": { url: base + path.basename(setupFile(VERSION)), signature: signature(setupFile(VERSION)) },
    });
  });

  test("the client's release reader resolves the setup program for an nsis client and the package for an msi one", async () => {
    const reply = path.join(releaseDir(VERSION), "latest.json");
    const base = `https://localhost:${releasePort()}/releases/${VERSION}/`;
    for (const [kind, file] of [["nsis", setupFile(VERSION)], ["msi", packageFile(VERSION)]]) {
      const { stdout } = await runReleaseTool("read", reply, kind);
      assert.equal(stdout, base + path.basename(file) + "\n", kind);
    }
  });

  test("osslsigncode verifies both installers against the test CA and refuses one changed after signing", async () => {
    const scratch = mkdtempSync(path.join(os.tmpdir(), "zolvi-release-authenticode-"));
    try {
      const ca = path.join(testCaDir(), "ca.pem");
      for (const file of [setupFile(VERSION), packageFile(VERSION)]) {
        const verified = await run("osslsigncode", ["verify", "-CAfile", ca, "-in", file]).catch((e) => e);
        assert.equal(verified.code ?? 0, 0, `${file}: ${verified.stdout}`);
        assert.match(verified.stdout, /Signature verification: ok/, file);

        // One byte near the end of the signed content, which the digest covers.
        const changed = path.join(scratch, path.basename(file));
        copyFileSync(file, changed);
        const bytes = readFileSync(changed);
        const at = Math.floor(bytes.length / 3);
        bytes[at] ^= 0x01;
        writeFileSync(changed, bytes);
        const refused = await run("osslsigncode", ["verify", "-CAfile", ca, "-in", changed]).catch((e) => e);
        assert.notEqual(refused.code ?? 0, 0, `${changed} was accepted after a byte changed`);
      }
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
  });
});

// The package runs wait-for-zolvi.exe from the install it replaces, before it
// changes a file, when the client has handed it over (release_install runs
// that loop). Here a recording program stands in for zolvi.exe: it runs for
// a few seconds, and the waiter must not return before it has ended.
describe("wait-for-zolvi.exe, which the package runs before it replaces the client", () => {
  const waiter = path.join(releaseBuildDir(), "wait-for-zolvi.exe");

  // Whether a process maps `file`: Wine maps a program's image from its file.
  const mapped = (file) => readdirSync("/proc").filter((entry) => /^\d+$/.test(entry)).some((pid) => {
    try {
      return readFileSync(`/proc/${pid}/maps`, "utf8").includes(file);
    } catch {
      return false;  // ended meanwhile, or not ours to read
    }
  });

  test("returns at once when no zolvi.exe runs beside it, and waits for one that runs", async () => {
    const folder = mkdtempSync(path.join(os.tmpdir(), "zolvi-wait-"));
    try {
      copyFileSync(waiter, path.join(folder, "wait-for-zolvi.exe"));
      assert.equal((await wine(path.join(folder, "wait-for-zolvi.exe"))).code, 0, "no zolvi.exe");
      const client = path.join(folder, "zolvi.exe");
      copyFileSync(program("recording_setup.exe"), client);
      assert.equal((await wine(path.join(folder, "wait-for-zolvi.exe"))).code, 0, "a zolvi.exe that does not run");

      const record = path.join(folder, "record.jsonl");
      const running = startWine(client, [], { env: { ZOLVI_RECORD_FILE: record, ZOLVI_RECORD_READY_AFTER_MS: "4000" } });
      await waitFor("zolvi.exe to run", () => mapped(client));
      const waited = await wine(path.join(folder, "wait-for-zolvi.exe"));
      assert.equal(waited.code, 0);
      assert.ok(existsSync(record), "the stand-in client had done its work when the wait ended");
      assert.equal((await running.ended).code, 0, "the stand-in client");
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

describe("scripts/release refuses bad input before it builds anything", () => {
  const scratch = mkdtempSync(path.join(os.tmpdir(), "zolvi-release-refusals-"));
  const notes = path.join(scratch, "notes.txt");
  writeFileSync(notes, "notes\n");
  const loader = program(path.join("recording_loader", "WebView2Loader.dll"));
  const good = {
    version: "0.4.0", "--notes": notes, "--base-url": "https://localhost/releases/0.4.0",
    "--minisign-key": keyFile("release.key"), "--updater-pubkey": keyFile("release.pub"),
    "--webview2-loader": loader,
  };
  const cases = [
    { name: "a version the client would not parse", change: { version: "0.4" },
      line: "release: the version 0.4 is not one the client reads: " },
    { name: "a version with a leading zero", change: { version: "01.4.0" },
      line: "release: the version 01.4.0 is not one the client reads: " },
    { name: "a missing notes file", change: { "--notes": path.join(scratch, "none.txt") },
      line: `release: the notes file ${path.join(scratch, "none.txt")} does not exist or cannot be read` },
    { name: "a base URL that is not https", change: { "--base-url": "http://localhost/releases/0.4.0" },
      line: "release: the base URL http://localhost/releases/0.4.0 is not https: the client downloads over https only" },
    { name: "a wrong key password", env: { ZOLVI_MINISIGN_PASSWORD: "not the password" },
      line: `release: the password of the minisign key ${keyFile("release.key")} is wrong` },
    { name: "a signing key that is not the updater key's secret half", change: { "--minisign-key": keyFile("other.key") },
      line: "release: the signing key's key id " },
    { name: "no WebView2 loader", change: { "--webview2-loader": null },
      line: "release: no --webview2-loader: a release without Microsoft's WebView2Loader.dll beside zolvi.exe cannot start" },
  ];
  for (const { name, change = {}, env = {}, line } of cases) {
    test(name, async () => {
      const out = path.join(scratch, "out", name.replaceAll(" ", "-"));
      const options = { ...good, ...change };
      const args = [options.version];
      for (const [flag, value] of Object.entries(options)) if (flag !== "version" && value !== null) args.push(flag, value);
      args.push("--out", out);
      const ran = await run(path.join(setting("ZOLVI_SOURCE_DIR"), "scripts", "release"), args, {
        env: {
          ...process.env, ZOLVI_RELEASE_BUILD: releaseBuildDir(), ZOLVI_MINISIGN_PASSWORD: releasePasswords().minisign,
          ...env,
        },
      }).catch((e) => e);
      assert.equal(ran.code, 1, `status of: ${name}\n${ran.stderr}`);
      const lines = ran.stderr.split("\n").filter(Boolean);
      assert.equal(lines.length, 1, `one line for: ${name}\n${ran.stderr}`);
      assert.ok(lines[0].startsWith(line), `the line for ${name}: ${lines[0]}`);
      assert.equal(existsSync(out), false, `no output folder for: ${name}`);
    });
  }
});
