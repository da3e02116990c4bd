// What the release tests share: where make_release.mjs puts the releases it
// makes once per run with scripts/release, the keys and the certificate it
// made for them, and readers of what an installed zolvi.exe carries.
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import { buildDir, setting } from "./wine.mjs";

const run = promisify(execFile);

export const VERSIONS = ["0.2.0", "0.3.0"];
// The setup program's uninstall entry.
export const PRODUCT_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\al.zolvi.app";

export const releaseTestsDir = () => path.join(buildDir(), "release-tests");
// The build folder of scripts/release, kept between runs.
export const releaseBuildDir = () => path.join(buildDir(), "release-build");
export const releaseTool = () => path.join(releaseBuildDir(), "host-tools", "release", "zolvi_release_tool");
export const releaseDir = (version) => path.join(releaseTestsDir(), "dist", version);
export const setupFile = (version) => path.join(releaseDir(version), `zolvi-${version}-setup.exe`);
export const packageFile = (version) => path.join(releaseDir(version), `zolvi-${version}.msi`);
export const keyFile = (name) => path.join(releaseTestsDir(), "keys", name);
// The passwords of the release-signing key and of the code-signing
// certificate, which make_release.mjs chose at random for this run and keeps
// beside them: { minisign, authenticode }.
export const releasePasswords = () => JSON.parse(readFileSync(keyFile("passwords.json"), "utf8"));
export const testCaDir = () => path.join(setting("ZOLVI_TEST_DIR"), "testca");
// The loopback port that the releases' addresses name.
export const releasePort = () => Number(readFileSync(path.join(releaseTestsDir(), "port"), "utf8"));

export async function runReleaseTool(...args) {
  return run(releaseTool(), args);
}

// The packaging code of an executable's marker: "NSS", "MSI", ... The prefix
// also stands alone (the reader compares with it); the marker is where a
// code follows it. Null unless there is exactly one.
export function packagingMarker(file) {
  const bytes = readFileSync(file);
  const prefix = Buffer.from("__ZOLVI_BUNDLE_MARKER_v1");
  const codes = [];
  for (let at = bytes.indexOf(prefix); at >= 0; at = bytes.indexOf(prefix, at + 1)) {
    const code = bytes.subarray(at + prefix.length, at + prefix.length + 3).toString("latin1");
    if (["DEB", "RPM", "APP", "MSI", "NSS"].includes(code)) codes.push(code);
  }
  return codes.length === 1 ? codes[0] : null;
}

// The version resource of an executable, as Windows reads it: the fixed
// file version ("0.3.0.0") and the FileVersion text.
export function versionResource(file) {
  const bytes = readFileSync(file);
  const fixed = bytes.indexOf(Buffer.from([0xbd, 0x04, 0xef, 0xfe]));
  if (fixed < 0) return null;
  const ms = bytes.readUInt32LE(fixed + 8);
  const ls = bytes.readUInt32LE(fixed + 12);
  const key = Buffer.from("FileVersion\0", "utf16le");
  let at = bytes.indexOf(key, fixed) + key.length;
  while (bytes.readUInt16LE(at) === 0) at += 2;
  const end = bytes.indexOf(Buffer.from([0, 0]), at);
  let text = bytes.subarray(at, end + ((end - at) % 2)).toString("utf16le");
  return { fixed: `${ms >>> 16}.${ms & 0xffff}.${ls >>> 16}.${ls & 0xffff}`, text };
}

// A Windows command line split into arguments by the rules Windows programs
// use (CommandLineToArgvW, the C runtime): the program name first.
export function splitCommandLine(line) {
  const args = [];
  let i = 0;
  // The program name: up to the next space, or between quotes, no escapes.
  if (line[0] === '"') {
    const end = line.indexOf('"', 1);
    args.push(line.slice(1, end));
    i = end + 1;
  } else {
    const end = line.search(/[ \t]|$/);
    args.push(line.slice(0, end));
    i = end;
  }
  for (;;) {
    while (line[i] === " " || line[i] === "\t") i++;
    if (i >= line.length) break;
    let arg = "";
    let quoted = false;
    for (; i < line.length; ) {
      let slashes = 0;
      while (line[i] === "\\") {
        slashes++;
        i++;
      }
      if (line[i] === '"') {
        arg += "\\".repeat(slashes >> 1);
        if (slashes % 2 === 1) {
          arg += '"';
          i++;
        } else if (quoted && line[i + 1] === '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          i++;
        }
        continue;
      }
      arg += "\\".repeat(slashes);
      if (i >= line.length || (!quoted && (line[i] === " " || line[i] === "\t"))) break;
      arg += line[i++];
    }
    args.push(arg);
  }
  return args;
}
