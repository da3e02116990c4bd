// The desktop around the client, for the link opener's browser tests: a
// recording `xdg-open` to put first on the client's PATH, a private D-Bus
// session bus, and the stand-in file manager (opener/testing) on it.
//
//   const handlers = makeRecordingHandlers();      // handlers.bin goes first on PATH
//   const bus = await startSessionBus();           // bus.address for DBUS_SESSION_BUS_ADDRESS
//   const files = await startFileManager(bus);     // owns org.freedesktop.FileManager1
//   ... await handlers.takeCalls(2) ... await files.waitForCalls(1) ...
//   await files.stop(); await bus.stop(); handlers.remove();
//
// Nothing here uses a clock for an assertion: waits end when what they wait
// for has happened, or fail after a generous minute.

import { spawn, spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";

import { testDir } from "./client.mjs";

const GIVE_UP_MS = 60000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(what, read, done) {
  const deadline = Date.now() + GIVE_UP_MS;
  for (;;) {
    const value = read();
    if (done(value)) return value;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}; have ${JSON.stringify(value)}`);
    await sleep(10);
  }
}

// Programs that record how they were started (each call: the program's name,
// then its arguments, unchanged) and end at once. The record is written
// under another name and renamed, so it is never read half-written.
export function makeRecordingHandlers(programs = ["xdg-open"]) {
  const folder = mkdtempSync(path.join(os.tmpdir(), "zolvi-handlers-"));
  const bin = path.join(folder, "bin");
  const records = path.join(folder, "records");
  mkdirSync(bin);
  mkdirSync(records);
  for (const name of programs) {
    const script = path.join(bin, name);
    writeFileSync(
      script,
      `#!/bin/sh\nrecord='${records}/call.'$$\n` +
        `printf '%s\\0' '${name}' "$@" > "$record.part" && /bin/mv "$record.part" "$record"\n`,
    );
    chmodSync(script, 0o755);
  }
  const recorded = () => readdirSync(records).filter((name) => name.startsWith("call.") && !name.endsWith(".part"));
  return {
    bin,
    // Waits until at least `count` calls are recorded and hands over every
    // call recorded by then, in no particular order, removing them.
    takeCalls: async (count) => {
      const names = await waitFor(`${count} handler calls`, recorded, (found) => found.length >= count);
      return names.map((name) => {
        const file = path.join(records, name);
        const fields = readFileSync(file, "utf8").split("\0");
        rmSync(file);
        fields.pop(); // what follows the last NUL
        return fields;
      });
    },
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}

// Starts `argv` and resolves with the process and its first line of
// standard output, the program's sign that it is ready.
function startReady(argv) {
  const proc = spawn(argv[0], argv.slice(1), { stdio: ["ignore", "pipe", "ignore"] });
  const exited = new Promise((resolve) => proc.on("exit", resolve));
  const lines = readline.createInterface({ input: proc.stdout });
  return new Promise((resolve, reject) => {
    lines.once("line", (line) => resolve({ proc, exited, line }));
    proc.once("exit", (code) => reject(new Error(`${argv[0]} ended (${code}) before it was ready`)));
    proc.once("error", reject);
  });
}

async function stopProcess({ proc, exited }) {
  if (proc.exitCode === null && proc.signalCode === null) proc.kill("SIGTERM");
  await exited;
}

// dbus-daemon with a configuration of its own: it listens in a fresh folder
// and activates no services, so nothing installed here answers on it.
export async function startSessionBus() {
  const folder = mkdtempSync(path.join(os.tmpdir(), "zolvi-bus-"));
  const config = path.join(folder, "session.conf");
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  );
  const daemon = await startReady(["/usr/bin/dbus-daemon", `--config-file=${config}`, "--nofork", "--print-address"]);
  const address = daemon.line.trim();
  // Asked of the bus itself, so the answer reflects every disconnection it
  // has handled.
  const hasOwner = (name) => {
    const asked = spawnSync(
      "dbus-send",
      [`--bus=${address}`, "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus.NameHasOwner", `string:${name}`],
      { encoding: "utf8" },
    );
    if (asked.status !== 0) throw new Error(`dbus-send failed: ${asked.stderr}`);
    return /boolean true/.test(asked.stdout);
  };
  return {
    address,
    hasOwner,
    waitUntilUnowned: (name) => waitFor(`${name} to leave the bus`, () => hasOwner(name), (owned) => !owned),
    stop: async () => {
      await stopProcess(daemon);
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

// The stand-in file manager on `bus`. answer: "show" (success), "refuse"
// (an error) or "hold" (never answers; its callers get the bus's NoReply
// error once it stops). Its calls: [method, uri..., startup id].
export async function startFileManager(bus, { answer = "show" } = {}) {
  const folder = mkdtempSync(path.join(os.tmpdir(), "zolvi-file-manager-"));
  const record = path.join(folder, "calls");
  const program = path.join(testDir(), "opener", "stand_in_file_manager");
  const argv = [program, record, ...(answer === "show" ? [] : [`--${answer}`])];
  const proc = spawn(argv[0], argv.slice(1), {
    stdio: ["ignore", "pipe", "inherit"],
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
  });
  const exited = new Promise((resolve) => proc.on("exit", resolve));
  const line = await new Promise((resolve, reject) => {
    readline.createInterface({ input: proc.stdout }).once("line", resolve);
    proc.once("exit", (code) => reject(new Error(`the stand-in file manager ended (${code}) before it was ready`)));
  });
  if (line !== "ready") throw new Error(`the stand-in file manager said ${line}`);
  const read = () =>
    existsSync(record)
      ? readFileSync(record, "utf8")
          .split("\n")
          .filter((text) => text !== "")
          .map((text) => text.split("\t"))
      : [];
  return {
    calls: read,
    waitForCalls: (count) => waitFor(`${count} file manager calls`, read, (calls) => calls.length >= count),
    // Ends it and waits until the bus no longer knows its name.
    stop: async () => {
      await stopProcess({ proc, exited });
      await bus.waitUntilUnowned("org.freedesktop.FileManager1");
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
