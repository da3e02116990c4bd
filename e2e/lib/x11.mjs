// Reading windows on the tests' X server the way the desktop sees them:
// their properties with xprop, their place with xwininfo, their pixels with
// ImageMagick's import.
//
//   windowProperty(id, "WM_TRANSIENT_FOR")   "0x400002" (the value as xprop prints it), or null
//   windowArea(id)                           { x, y, width, height } in root pixels
//   windowPicture(id)                        { width, height, pixel(x, y) → [r, g, b] }
//   rowBands(picture)                        the runs of rows that hold more than the background
//   lightShare(picture, area)                the share of light pixels in { x, y, width, height }
//   contrastRatio(a, b)                      WCAG 2 contrast of two sRGB colours, 1 to 21

import { spawnSync } from "node:child_process";

// The value of one property, without its name and type, or null when the
// window does not have it.
export function windowProperty(id, name) {
  const found = spawnSync("xprop", ["-id", String(id), name], { encoding: "utf8" });
  const line = found.stdout.trim();
  if (found.status !== 0 || /not found|no such atom/.test(line)) return null;
  const window = /window id # (0x[0-9a-f]+)/.exec(line);
  if (window) return window[1];
  const text = /= "(.*)"$/.exec(line);
  if (text) return text[1];
  return line.split(/=\s*/).slice(1).join("=");
}

export function windowArea(id) {
  const info = spawnSync("xwininfo", ["-id", String(id)], { encoding: "utf8" }).stdout;
  const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)?.[1]);
  return {
    x: number("Absolute upper-left X"),
    y: number("Absolute upper-left Y"),
    width: number("Width"),
    height: number("Height"),
  };
}

// The window's pixels as the X server holds them (no window manager under
// Xvfb: what is drawn is what a person sees).
export function windowPicture(id) {
  const taken = spawnSync("import", ["-window", String(id), "-depth", "8", "ppm:-"], { maxBuffer: 1 << 28 });
  if (taken.status !== 0) throw new Error(`import failed: ${taken.stderr}`);
  // P6 <width> <height> <max>\n then RGB bytes.
  const bytes = taken.stdout;
  const header = /^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(bytes.subarray(0, 64).toString("latin1"));
  if (!header) throw new Error("import wrote no PPM picture");
  const [whole, width, height] = header;
  const start = whole.length;
  return {
    width: Number(width),
    height: Number(height),
    pixel: (x, y) => {
      const at = start + (y * Number(width) + x) * 3;
      return [bytes[at], bytes[at + 1], bytes[at + 2]];
    },
  };
}

function luminance([r, g, b]) {
  const linear = (c) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

export function contrastRatio(a, b) {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// The background is the picture's most common colour. A band is a run of
// rows with a pixel that differs from it; each comes with the highest
// contrast of its pixels against the background (for text: its colour, the
// glyphs' middles being drawn in it), and whether any of them is of a
// strong colour rather than a grey (text of the theme's is grey; a progress
// bar's fill is not).
export function rowBands(picture) {
  const counts = new Map();
  for (let y = 0; y < picture.height; y++) {
    for (let x = 0; x < picture.width; x++) {
      const key = picture.pixel(x, y).join();
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
  }
  const background = [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0].split(",").map(Number);
  const bands = [];
  let band = null;
  for (let y = 0; y < picture.height; y++) {
    let most = 1;
    let coloured = false;
    for (let x = 0; x < picture.width; x++) {
      const colour = picture.pixel(x, y);
      if (!colour.some((c, i) => Math.abs(c - background[i]) > 8)) continue;
      most = Math.max(most, contrastRatio(colour, background));
      coloured ||= Math.max(...colour) - Math.min(...colour) > 48;
    }
    if (most > 1) {
      if (!band) bands.push((band = { top: y, bottom: y, contrast: most, coloured }));
      band.bottom = y;
      band.contrast = Math.max(band.contrast, most);
      band.coloured ||= coloured;
    } else {
      band = null;
    }
  }
  return { background, bands };
}

// The share of the pixels in `area` (picture pixels) that are light (a
// relative luminance above one half): on a dark page, how much of it
// something light covers.
export function lightShare(picture, { x, y, width, height }) {
  let light = 0;
  for (let row = y; row < y + height; row++) {
    for (let column = x; column < x + width; column++) if (luminance(picture.pixel(column, row)) > 0.5) light++;
  }
  return light / (width * height);
}
