// What the desktop learns about the client's window on an X11 display, read
// the way a dock or a window manager reads it (xprop): the window class that
// matches the desktop entry, the client's icon, and the 1100 by 700 minimum
// client area as a size hint; and both hints come back when the runtime
// writes its own over them.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";

import { APP_ID, shownClientWindows, startClient } from "./lib/client.mjs";
import { descendants } from "./lib/processes.mjs";

const hasDisplay = !!process.env.DISPLAY;
const hasTools = ["xprop", "xdotool"].every((name) => spawnSync("sh", ["-c", `command -v ${name}`]).status === 0);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function xprop(window, ...names) {
  return execFileSync("xprop", ["-id", window, ...names], { encoding: "utf8" });
}

// The icon property as numbers: width, height, then ARGB per pixel.
function iconOf(window) {
  const text = xprop(window, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON");
  const values = text.slice(text.indexOf("=") + 1).split(",").map((value) => Number(value.trim()));
  return values.every(Number.isFinite) ? values : [];
}

function minimumSizeOf(window) {
  const match = /minimum size: (\d+) by (\d+)/.exec(xprop(window, "WM_NORMAL_HINTS"));
  return match ? [Number(match[1]), Number(match[2])] : null;
}

// This client's main window: of the shown windows of the client's class,
// those its own runtime owns (another client may still be closing on the
// same display, and the runtime shows small windows of the class too), the
// largest; none until one has the size of a main window.
function mainWindowOf(client) {
  const pids = new Set(descendants(client.proc.pid).map((entry) => entry.pid));
  let best = null;
  for (const id of shownClientWindows()) {
    try {
      const pid = /= (\d+)/.exec(xprop(id, "_NET_WM_PID"))?.[1];
      if (!pids.has(Number(pid))) continue;
      const geometry = execFileSync("xdotool", ["getwindowgeometry", id], { encoding: "utf8" });
      const [width, height] = (/Geometry: (\d+)x(\d+)/.exec(geometry) ?? []).slice(1).map(Number);
      if (width >= 1000 && (!best || width * height > best.area)) best = { id, area: width * height };
    } catch {}  // a window that went away meanwhile
  }
  return best?.id ?? null;
}

// Polls `read` until `accept` takes its value; the last value otherwise.
async function settled(read, accept, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  let value = read();
  while (!accept(value) && Date.now() < deadline) {
    await sleep(50);
    value = read();
  }
  return value;
}

// The window's minimum size hint, in physical pixels: the 1100 by 700
// client area plus the frame the runtime draws, times the scale factor.
async function assertMinimumSize(client, window) {
  const [frameWidth, frameHeight, scale] = await client.page.evaluate(() => [
    outerWidth - innerWidth,
    outerHeight - innerHeight,
    devicePixelRatio,
  ]);
  const expected = [Math.round((1100 + frameWidth) * scale), Math.round((700 + frameHeight) * scale)];
  const minimum = await settled(
    () => minimumSizeOf(window),
    (size) => size?.[0] === expected[0] && size?.[1] === expected[1],
  );
  assert.deepEqual(minimum, expected, `minimum size at scale ${scale}`);
}

describe("the window on the X11 desktop", { skip: !hasDisplay || !hasTools }, () => {
  let client;
  let window;

  before(async () => {
    client = await startClient({ headless: false });
    window = await settled(() => mainWindowOf(client), (id) => id !== null);
    assert.ok(window, `no visible window of class ${APP_ID}`);
  });
  after(async () => {
    await client?.close();
  });

  test("its class is the desktop entry's name", () => {
    const wmClass = /WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"/.exec(xprop(window, "WM_CLASS"));
    assert.ok(wmClass, "no WM_CLASS");
    assert.equal(wmClass[2], APP_ID, "the class part of WM_CLASS, which StartupWMClass matches");
  });

  test("its icon is the client's 32 by 32 mark", async () => {
    const icon = await settled(() => iconOf(window), (values) => values[0] === 32);
    assert.deepEqual(icon.slice(0, 2), [32, 32], "icon size");
    assert.equal(icon.length, 2 + 32 * 32, "one value per pixel");
    const pixel = (x, y) => icon[2 + y * 32 + x] >>> 0;
    assert.equal(pixel(0, 0), 0, "a corner outside the badge is transparent");
    assert.equal(pixel(4, 16), 0xffa52a2a, "the badge is the accent red");
    assert.equal(pixel(16, 16), 0xffffffff, "the Z across the middle is white");
  });

  test("its minimum size is 1100 by 700 client pixels plus the runtime's frame", async () => {
    await assertMinimumSize(client, window);
  });

  test("an icon the runtime writes over the client's is replaced again", async () => {
    // What Chromium does when a page's favicon arrives: its own icon.
    execFileSync("xprop", ["-id", window, "-f", "_NET_WM_ICON", "32c", "-set", "_NET_WM_ICON", "1,1,4294901760"]);
    const icon = await settled(() => iconOf(window), (values) => values[0] === 32);
    assert.deepEqual(icon.slice(0, 2), [32, 32]);
  });
});

describe("the window on a display at 150 %", { skip: !hasDisplay || !hasTools }, () => {
  test("its minimum size is in physical pixels", async () => {
    const client = await startClient({ headless: false, extraArgs: ["--force-device-scale-factor=1.5"] });
    try {
      assert.equal(await client.page.evaluate(() => devicePixelRatio), 1.5);
      const window = await settled(() => mainWindowOf(client), (id) => id !== null);
      await assertMinimumSize(client, window);
    } finally {
      await client.close();
    }
  });
});
