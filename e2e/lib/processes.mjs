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
