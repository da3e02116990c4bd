// The installer hand-off under Wine: the verified bytes of a release (here a
// recording program built with mingw, or a compound file standing for an MSI
// package) are placed in a fresh folder of the user's temporary folder and
// opened with ShellExecuteExW on a thread with COM, and the process ends with
// status 0. The program
// that Windows starts (the setup program itself, or a recording msiexec.exe
// under SYSTEMROOT) records its command line: the parameter text after its
// own path must be exactly the one the install mode and the client's
// arguments ask for. The client's arguments are chosen to need every
// escaping rule of both installer kinds.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";

import { linuxPath, program, waitFor, wine, windowsPath } from "./lib/wine.mjs";

// One argument per rule: plain, empty, a space with a final backslash,
// backslashes before a double quote, an option with a value holding a space,
// a space, a slash, a double quote.
const ARGUMENTS = ["--mode=x", "", "C:\\My Files\\", 'a\\\\"b', "--name=a b", "a b", "/flag", 'q"uote'];
const NSIS_ARGUMENTS = '--mode=x "" "C:\\My Files\\\\" a\\\\\\\\\\"b "--name=a b" "a b" "/flag" q\\"uote';
const MSI_ARGUMENTS =
  '--mode=x """" ""C:\\My Files\\\\"" ""a\\\\""""b"" --name=""a b"" ""a b"" /flag ""q""""uote""';

let scratch;

before(() => {
  scratch = mkdtempSync(path.join(os.tmpdir(), "zolvi-wine-handoff-"));
});

after(() => {
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// Runs the hand-off of `packageFile` with `args` as the client's arguments;
// gives what the started program recorded and how the client ended.
async function handOff(name, packageFile, args, env = {}) {
  const record = path.join(scratch, `${name}.jsonl`);
  const ended = await wine(program("handoff_probe.exe"), args, {
    env: { ZOLVI_PROBE_PACKAGE: windowsPath(packageFile), ZOLVI_RECORD_FILE: windowsPath(record), ...env },
  });
  assert.equal(ended.code, 0, `the client ends with status 0 (${ended.stderr.trim()})`);
  const [seen, cleaned, apartment] = ended.stdout.trim().split(/\r?\n/);
  assert.deepEqual(JSON.parse(seen).slice(1), args, "Wine passed the client's arguments as given");
  assert.equal(cleaned, "cleaned up", "the pre-exit clean-up ran");
  // The probe's own thread has no COM: the hand-off gives the shell one.
  assert.equal(apartment, "ShellExecuteExW ran in a single-threaded apartment", "COM on the calling thread");
  const line = await waitFor("the installer's record", () => existsSync(record) && readFileSync(record, "utf8"));
  return JSON.parse(line.trim().split("\n")[0]);
}

// The command line as "<quoted program> <parameters>": the parameter text.
function parameters(recorded) {
  const line = recorded.commandLine;
  const program = `"${recorded.module}"`;
  assert.ok(line.startsWith(program + " "), `the command line starts with the program: ${line}`);
  return line.slice(program.length + 1);
}

// The recorded file's folder must be a fresh one for release 0.3.0 in the
// user's temporary folder.
function assertPlacedInTemp(file, recorded) {
  const folder = path.win32.dirname(file);
  assert.equal(path.win32.dirname(folder) + "\\", recorded.tempFolder, `${file} is in the temporary folder`);
  assert.match(path.win32.basename(folder), /^Zolvi-0\.3\.0-updater-[A-Za-z0-9]{6}$/);
}

describe("the installer hand-off under Wine", { concurrency: false }, () => {
  test("a setup program: placed in the temporary folder, opened with the NSIS parameters", async () => {
    const setup = program("recording_program.exe");
    const recorded = await handOff("nsis", setup, ARGUMENTS, { ZOLVI_PROBE_MODE: "passive" });
    assert.equal(path.win32.basename(recorded.module), "Zolvi-0.3.0-installer.exe");
    assertPlacedInTemp(recorded.module, recorded);
    assert.deepEqual(readFileSync(linuxPath(recorded.module)), readFileSync(setup), "the verified bytes, unchanged");
    assert.equal(parameters(recorded), `/P /R /UPDATE /ARGS ${NSIS_ARGUMENTS}`);
  });

  test("a setup program in quiet mode with installer arguments and no client arguments", async () => {
    const recorded = await handOff("nsis-quiet", program("recording_program.exe"), [], {
      ZOLVI_PROBE_MODE: "quiet",
      ZOLVI_PROBE_INSTALLER_ARGS: JSON.stringify(["/D=C:\\Program Files\\Zolvi", "/NCRC"]),
    });
    assert.equal(parameters(recorded), "/S /R /UPDATE /ARGS /D=C:\\Program Files\\Zolvi /NCRC");
  });

  test("an MSI package: placed in the temporary folder, opened through SYSTEMROOT's msiexec.exe", async () => {
    const systemRoot = path.join(scratch, "Windows");
    mkdirSync(path.join(systemRoot, "System32"), { recursive: true });
    copyFileSync(program("recording_program.exe"), path.join(systemRoot, "System32", "msiexec.exe"));
    const msi = path.join(scratch, "package.msi");
    writeFileSync(msi, Buffer.concat([Buffer.from("d0cf11e0a1b11ae1", "hex"), Buffer.from(" compound file")]));

    const recorded = await handOff("msi", msi, ARGUMENTS, {
      ZOLVI_PROBE_MODE: "passive",
      ZOLVI_PROBE_SYSTEMROOT: windowsPath(systemRoot),
    });
    assert.equal(recorded.module, windowsPath(path.join(systemRoot, "System32", "msiexec.exe")));
    const text = parameters(recorded);
    const quoted = /^\/i "([^"]+)" /.exec(text);
    assert.ok(quoted, text);
    const placed = quoted[1];
    assert.equal(path.win32.basename(placed), "Zolvi-0.3.0-installer.msi");
    assertPlacedInTemp(placed, recorded);
    assert.deepEqual(readFileSync(linuxPath(placed)), readFileSync(msi), "the verified bytes, unchanged");
    assert.equal(
      text,
      `/i "${placed}" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="${MSI_ARGUMENTS}"`);
  });
});
