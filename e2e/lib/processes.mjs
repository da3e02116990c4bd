// What the tests read of the client's processes from /proc (Linux).
import { readdirSync, readFileSync } from "node:fs";

// Every process, as pid: { parent, started }, from /proc; `started` (the
// start time in clock ticks) tells a process from a later one with its pid.
export function processTable() {
  const table = new Map();
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      table.set(Number(pid), { parent: Number(fields[1]), started: fields[19] });
    } catch {}
  }
  return table;
}

// The processes below `root`: the runtime's browser and its helpers.
export function descendants(root) {
  const table = processTable();
  const found = [];
  const visit = (parent) => {
    for (const [pid, entry] of table) {
      if (entry.parent !== parent) continue;
      found.push({ pid, started: entry.started });
      visit(pid);
    }
  };
  visit(root);
  return found;
}

// Those of `processes` that still run (a zombie no longer does).
export function stillRunning(processes) {
  const table = processTable();
  return processes.filter(({ pid, started }) => {
    if (table.get(pid)?.started !== started) return false;
    try {
      return !/^State:\s+Z/m.test(readFileSync(`/proc/${pid}/status`, "utf8"));
    } catch {
      return false;
    }
  });
}

// The figures of process `pid` that the load tests print: its thread count
// and its resident and peak resident memory in KiB.
export function processFigures(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(status)?.[1]);
  return { threads: field("Threads"), rssKiB: field("VmRSS"), peakRssKiB: field("VmHWM") };
}

// The command line of process `pid` as one text, the arguments separated by
// spaces (Chromium's helpers write theirs that way over their own); empty
// once it is gone.
export function commandLine(pid) {
  return commandArguments(pid).join(" ");
}

// The arguments of process `pid`; none once it is gone.
export function commandArguments(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").filter(Boolean);
  } catch {
    return [];
  }
}

// The processes whose arguments name the profile folder `profileDir`: the
// runtime's.
export function processesUsing(profileDir) {
  return [...processTable().keys()].filter((pid) => commandArguments(pid).includes(`--user-data-dir=${profileDir}`));
}

// The runtime's browser process of the client `clientPid`: its own child
// that still runs.
export function browserOf(clientPid) {
  const [browser] = stillRunning(
    [...processTable()]
      .filter(([, { parent }]) => parent === clientPid)
      .map(([pid, { started }]) => ({ pid, started })),
  );
  return browser?.pid;
}

// The runtime's renderer processes below `root` that still run.
export function renderersBelow(root) {
  return stillRunning(descendants(root)).filter(({ pid }) => / --type=renderer( |$)/.test(commandLine(pid)));
}

// Sends SIGKILL to each of `processes` that still runs.
export function killAll(processes) {
  for (const { pid } of stillRunning(processes)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch (error) {
      if (error.code !== "ESRCH") throw error;
    }
  }
}

// Kills the client's browser process, then the one the client starts in its
// place as soon as it appears, long before its start page can load. Resolves
// once both have been killed; rejects when no new one comes within
// `limitMs`.
export async function killBrowserTwice(clientPid, limitMs = 20000) {
  const first = browserOf(clientPid);
  if (!first) throw new Error("the client runs no browser process");
  process.kill(first, "SIGKILL");
  for (const deadline = Date.now() + limitMs; Date.now() < deadline; ) {
    const next = browserOf(clientPid);
    if (next && next !== first) {
      process.kill(next, "SIGKILL");
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 2));
  }
  throw new Error("the client started no browser process in place of the first");
}
