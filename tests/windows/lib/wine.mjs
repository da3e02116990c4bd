// What the Wine tests share: starting the cross-built programs under Wine in
// the test prefix, file names on both sides, the X display the tests run on,
// and waiting for something that happens in another process.
//
// The runner (tests/windows/run.sh, or ctest from it) sets WINEPREFIX to a
// prefix of its own, DISPLAY to its own X server, and, through CTest,
// ZOLVI_WINDOWS_BUILD (the Windows build folder) and ZOLVI_WINDOWS_TESTS (this
// folder's build folder, with the test programs).
import { execFile, spawn, spawnSync } from "node:child_process";
import {
  closeSync, copyFileSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, symlinkSync, writeFileSync,
} from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

export function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run the Windows tests through tests/windows/run.sh)`);
  return value;
}

export const buildDir = () => setting("ZOLVI_WINDOWS_BUILD");
export const testsDir = () => setting("ZOLVI_WINDOWS_TESTS");
export const program = (name) => path.join(testsDir(), name);

// A cache setting of the Windows build, as configured.
export function buildSetting(name) {
  const cache = readFileSync(path.join(buildDir(), "CMakeCache.txt"), "utf8");
  const line = cache.split("\n").find((l) => l.startsWith(`${name}:`));
  if (!line) throw new Error(`${name} is not in the build's cache`);
  return line.slice(line.indexOf("=") + 1);
}

// A file of the asset table as the build packed it (main.js has the build's
// settings written in).
export const staged = (file) => readFileSync(path.join(buildDir(), "page-staging", file));

// Screenshots and other evidence a person may want to look at afterwards.
export function artifactsDir() {
  const dir = path.join(buildDir(), "wine-artifacts");
  mkdirSync(dir, { recursive: true });
  return dir;
}

// A Linux path as Windows programs under Wine see it: the prefix maps the
// drive Z: to the root folder.
export function windowsPath(unixPath) {
  return "Z:" + path.resolve(unixPath).replaceAll("/", "\\");
}

// A Windows path under Wine as a Linux path: C: is the prefix's drive_c, Z: is
// the root folder.
export function linuxPath(windows) {
  const drive = windows.slice(0, 2).toUpperCase();
  const rest = windows.slice(3).replaceAll("\\", "/");
  if (drive === "C:") return path.join(setting("WINEPREFIX"), "drive_c", rest);
  if (drive === "Z:") return "/" + rest;
  throw new Error(`no Linux path for ${windows}`);
}

function wineEnvironment(env) {
  return { ...process.env, WINEDEBUG: "-all", WINEDLLOVERRIDES: "mscoree,mshtml=", ...env };
}

// Starts a Windows program under Wine and hands it back running; `ended`
// resolves to { code, stdout, stderr } when it ends. Its output goes to files,
// not pipes: a program it starts (a file manager, a handler) inherits them
// and may outlive it, and a pipe would stay open as long.
export function startWine(file, args = [], { env = {} } = {}) {
  const folder = mkdtempSync(path.join(os.tmpdir(), "zolvi-wine-output-"));
  const [out, err] = ["stdout", "stderr"].map((name) => path.join(folder, name));
  const [outFd, errFd] = [openSync(out, "w"), openSync(err, "w")];
  const child = spawn("wine", [file, ...args], { env: wineEnvironment(env), stdio: ["ignore", outFd, errFd] });
  closeSync(outFd);
  closeSync(errFd);
  const ended = new Promise((resolve, reject) => {
    child.on("error", reject);
    child.on("exit", (code, signal) => {
      const result = { code: code ?? signal, stdout: readFileSync(out, "utf8"), stderr: readFileSync(err, "utf8") };
      rmSync(folder, { recursive: true, force: true });
      resolve(result);
    });
  });
  return { child, ended };
}

// Runs a Windows program under Wine to its end: { code, stdout, stderr }.
export function wine(file, args = [], options = {}) {
  return startWine(file, args, options).ended;
}

// A Wine prefix of a test's own, for a setting or a state no other test may
// see: it shares the test prefix's drive C, and has a copy of its registry
// whose user file `editUser` may rewrite. Its programs run with
// `{ env: { WINEPREFIX: prefix } }`; `end()` stops its server and removes it.
export function prefixOfItsOwn(editUser = (user) => user) {
  const shared = setting("WINEPREFIX");
  const own = mkdtempSync(path.join(os.tmpdir(), "zolvi-wine-prefix-"));
  for (const file of ["system.reg", "userdef.reg", ".update-timestamp"])
    copyFileSync(path.join(shared, file), path.join(own, file));
  writeFileSync(path.join(own, "user.reg"), editUser(readFileSync(path.join(shared, "user.reg"), "utf8")));
  mkdirSync(path.join(own, "dosdevices"));
  symlinkSync(path.join(shared, "drive_c"), path.join(own, "dosdevices", "c:"));
  symlinkSync("/", path.join(own, "dosdevices", "z:"));
  return {
    prefix: own,
    end() {
      spawnSync("wineserver", ["-k"], { env: { ...process.env, WINEPREFIX: own } });
      spawnSync("wineserver", ["-w"], { env: { ...process.env, WINEPREFIX: own } });
      rmSync(own, { recursive: true, force: true });
    },
  };
}

// The value of an environment variable as Windows programs in the prefix
// see it.
export async function windowsVariable(name) {
  const { stdout } = await wine("cmd", ["/c", `echo %${name}%`]);
  return stdout.trim();
}

// The values of a registry key, or null when it does not exist.
export async function registryValues(key) {
  const ran = await wine("reg", ["query", key]);
  if (ran.code !== 0) return null;
  const values = {};
  for (const line of ran.stdout.split(/\r?\n/)) {
    const match = /^\s+(\S+)\s+(REG_\w+)\s*(.*)$/.exec(line);
    if (match) values[match[1]] = match[3];
  }
  return values;
}

// Calls `probe` until it gives something truthy, and gives that. A guard against a test that would hang for ever,
// not a measurement: the time is generous and never asserted.
export async function waitFor(what, probe, guardMs = 60000) {
  const started = Date.now();
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() - started > guardMs) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// X windows of the display, by their exact title.
export async function windowsTitled(title) {
  try {
    const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]);
    return stdout.split("\n").filter(Boolean);
  } catch {
    return [];  // xdotool exits 1 when nothing matches
  }
}

export async function windowGeometry(id) {
  const { stdout } = await run("xdotool", ["getwindowgeometry", "--shell", id]);
  const values = Object.fromEntries(stdout.trim().split("\n").map((line) => line.split("=")));
  return { x: Number(values.X), y: Number(values.Y), width: Number(values.WIDTH), height: Number(values.HEIGHT) };
}

export async function screenshot(name) {
  const file = path.join(artifactsDir(), `${name}.png`);
  await run("import", ["-window", "root", file]);
  return file;
}

// The pixels of a rectangle of the screen with the colour `hex` ("3096FA"),
// as [x, y] in screen coordinates, top to bottom.
export async function pixelsOfColour(rectangle, hex) {
  const { x, y, width, height } = rectangle;
  const { stdout } = await run(
    "import", ["-window", "root", "-crop", `${width}x${height}+${x}+${y}`, "+repage", "-depth", "8", "txt:-"],
    { maxBuffer: 1 << 26 });
  const found = [];
  for (const line of stdout.split("\n")) {
    const match = /^(\d+),(\d+): .*#([0-9A-F]{6})/.exec(line);
    if (match && match[3] === hex) found.push([x + Number(match[1]), y + Number(match[2])]);
  }
  return found.sort((a, b) => a[1] - b[1] || a[0] - b[0]);
}

export async function xdotool(...args) {
  await run("xdotool", args);
}
