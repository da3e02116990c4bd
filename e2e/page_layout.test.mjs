// The start page's layout and look in real Chromium, without the client: the
// staged page folder ($ZOLVI_TEST_DIR/page-staging, the files the asset table
// is packed from, main.js already filled in) is served under the local origin
// through request interception, and the page's computed styles and geometry
// are read back. Screenshots go to e2e/artifacts/.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const LOCAL_ORIGIN = "http://zolvi.localhost";
const ARTIFACTS = path.join(path.dirname(fileURLToPath(import.meta.url)), "artifacts");

function stagingDir() {
  const dir = process.env.ZOLVI_TEST_DIR;
  if (!dir) throw new Error("ZOLVI_TEST_DIR must name the test build folder");
  return path.join(path.resolve(dir), "page-staging");
}

const TYPES = {
  html: "text/html",
  css: "text/css",
  js: "text/javascript",
  svg: "image/svg+xml",
};

let browser;

before(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  const args = ["--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args });
});

after(async () => {
  await browser?.close();
});

// Opens the start page at the given window size. Every request under the
// local origin is answered from the staged folder; any other request is
// recorded and refused, since the page must load nothing from elsewhere.
async function openStartPage(width, height) {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  const foreign = [];
  const served = [];
  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== LOCAL_ORIGIN) {
      foreign.push(url.href);
      return route.abort();
    }
    const name = url.pathname === "/" ? "index.html" : decodeURIComponent(url.pathname.slice(1));
    const file = path.join(stagingDir(), name);
    if (!file.startsWith(stagingDir() + path.sep) || !existsSync(file)) {
      return route.fulfill({ status: 404, contentType: "text/plain", body: "" });
    }
    served.push(url.pathname);
    const type = TYPES[path.extname(name).slice(1)] ?? "application/octet-stream";
    return route.fulfill({ status: 200, contentType: type, body: readFileSync(file) });
  });
  await page.goto(`${LOCAL_ORIGIN}/`);
  // The script puts the focus into a field shortly after load; its last step.
  await page.waitForFunction(() => ["username", "password"].includes(document.activeElement?.id));
  await page.evaluate(() => document.fonts.ready);
  await page.waitForFunction(() => document.querySelector(".logo-img").complete);
  return { context, page, foreign, served };
}

function box(page, selector) {
  return page.locator(selector).evaluate((el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, bottom: r.bottom };
  });
}

function styles(page, selector, properties, pseudo = null) {
  return page.locator(selector).first().evaluate(
    (el, [props, pseudoElement]) => {
      const cs = getComputedStyle(el, pseudoElement);
      return Object.fromEntries(props.map((p) => [p, cs.getPropertyValue(p)]));
    },
    [properties, pseudo],
  );
}

async function assertStyles(page, selector, expected) {
  const actual = await styles(page, selector, Object.keys(expected));
  assert.deepEqual(actual, expected, `computed style of ${selector}`);
}

// Waits until a transition has brought a property to its end value.
async function waitForStyle(page, selector, property, value) {
  await page.waitForFunction(
    ([sel, prop, val]) => getComputedStyle(document.querySelector(sel)).getPropertyValue(prop) === val,
    [selector, property, value],
  );
}

const COURIER = '"Courier New", monospace';

describe("start page layout", () => {
  let wide;

  before(async () => {
    wide = await openStartPage(1400, 900);
  });
  after(async () => {
    await wide?.context.close();
  });

  test("loads only its own four files from the local origin", async () => {
    await wide.page.screenshot({ path: path.join(ARTIFACTS, "page_layout_1400x900.png") });
    assert.deepEqual(wide.foreign, []);
    assert.deepEqual([...new Set(wide.served)].sort(), ["/", "/main.js", "/styles.css", "/zolvi-logo.svg"]);
  });

  test("the card is 460 px wide and centred in the window", async () => {
    const card = await box(wide.page, ".login-container");
    assert.equal(card.width, 460);
    assert.equal(card.left, (1400 - 460) / 2);
    assert.ok(Math.abs(card.top - (900 - card.height) / 2) <= 0.5, `card top ${card.top}, height ${card.height}`);
  });

  test("the card keeps its width in a window narrower than it", async () => {
    const narrow = await openStartPage(400, 900);
    try {
      await narrow.page.screenshot({ path: path.join(ARTIFACTS, "page_layout_400x900.png") });
      const card = await box(narrow.page, ".login-container");
      assert.equal(card.width, 460);
      assert.equal(card.left, (400 - 460) / 2);
    } finally {
      await narrow.context.close();
    }
  });

  test("computed colours, fonts and sizes follow the style sheet", async () => {
    const { page } = wide;
    const focusedId = await page.evaluate(() => document.activeElement.id);
    const unfocused = focusedId === "username" ? "#password" : "#username";

    const rules = [
      [
        "body",
        {
          "background-color": "rgb(10, 14, 20)",
          color: "rgb(232, 238, 245)",
          "font-family": '"Segoe UI", Arial, sans-serif',
          display: "flex",
          "align-items": "center",
          "justify-content": "center",
          "min-height": "900px",
          margin: "0px",
          "background-image":
            "radial-gradient(circle at 50% 0%, rgba(165, 42, 42, 0.15) 0%, rgba(0, 0, 0, 0) 50%), " +
            "linear-gradient(135deg, rgb(10, 14, 20) 0%, rgb(19, 25, 35) 100%)",
        },
      ],
      [
        ".login-container",
        {
          "background-color": "rgba(15, 20, 28, 0.85)",
          "backdrop-filter": "blur(12px)",
          border: "1px solid rgb(31, 39, 51)",
          "border-radius": "4px",
          "box-shadow": "rgba(0, 0, 0, 0.5) 0px 20px 60px 0px",
          padding: "48px 40px",
          "box-sizing": "border-box",
          "flex-shrink": "0",
        },
      ],
      [
        ".logo-img",
        { display: "block", width: "280px", margin: "0px 49px 12px", filter: "brightness(1.4)" },
      ],
      [
        ".tagline",
        {
          "text-align": "center",
          "font-size": "11px",
          "letter-spacing": "3.3px",
          "text-transform": "uppercase",
          color: "rgb(74, 85, 102)",
          "margin-bottom": "36px",
          "font-family": COURIER,
        },
      ],
      [".login-form .field", { "margin-bottom": "16px" }],
      [
        ".field label",
        {
          display: "block",
          "font-size": "10px",
          "letter-spacing": "2px",
          "text-transform": "uppercase",
          color: "rgb(138, 150, 166)",
          "margin-bottom": "6px",
          "font-family": COURIER,
        },
      ],
      [
        unfocused,
        {
          width: "378px",
          padding: "12px 14px",
          "background-color": "rgb(10, 14, 20)",
          border: "1px solid rgb(31, 39, 51)",
          color: "rgb(232, 238, 245)",
          "font-family": COURIER,
          "font-size": "13px",
          "outline-style": "none",
          "box-shadow": "none",
          "transition-property": "border-color, box-shadow",
          "transition-duration": "0.2s, 0.2s",
        },
      ],
      [".remember-row", { margin: "12px 0px 16px" }],
      [
        ".checkbox-label",
        {
          display: "flex",
          "align-items": "center",
          gap: "8px",
          cursor: "pointer",
          "font-size": "11px",
          color: "rgb(138, 150, 166)",
          "letter-spacing": "0.55px",
          "text-transform": "none",
          "font-family": '"Segoe UI", sans-serif',
          "margin-bottom": "0px",
          "user-select": "none",
        },
      ],
      [
        "#remember-username",
        { width: "14px", height: "14px", "accent-color": "rgb(165, 42, 42)", cursor: "pointer" },
      ],
      [
        "#submit-btn",
        {
          width: "378px",
          padding: "14px",
          "margin-top": "8px",
          "background-color": "rgb(165, 42, 42)",
          "border-style": "none",
          color: "rgb(255, 255, 255)",
          "font-family": COURIER,
          "font-size": "12px",
          "font-weight": "700",
          "letter-spacing": "3px",
          cursor: "pointer",
          "transition-property": "background",
          "transition-duration": "0.2s",
          opacity: "1",
        },
      ],
      [
        "#error-msg",
        {
          display: "none",
          "margin-top": "12px",
          padding: "10px",
          "font-size": "12px",
          color: "rgb(239, 68, 68)",
          "font-family": COURIER,
          "text-align": "center",
        },
      ],
      [
        ".footer",
        {
          "margin-top": "32px",
          "text-align": "center",
          "font-size": "10px",
          "letter-spacing": "1.5px",
          "text-transform": "uppercase",
          color: "rgb(74, 85, 102)",
          "font-family": COURIER,
        },
      ],
    ];
    for (const [selector, expected] of rules) await assertStyles(page, selector, expected);

    const logo = await box(page, ".logo-img");
    assert.equal(logo.width, 280);
    assert.ok(Math.abs(logo.height - (280 * 240) / 760) < 0.5, `logo height ${logo.height}`);
  });

  test("focus, hover and disabled states", async () => {
    const { page } = wide;
    await page.locator("#password").focus();
    await waitForStyle(page, "#password", "border-top-color", "rgb(165, 42, 42)");
    await waitForStyle(page, "#password", "box-shadow", "rgba(165, 42, 42, 0.25) 0px 0px 12px 0px");
    await assertStyles(page, "#password", { "outline-style": "none" });

    await page.locator(".checkbox-label").hover();
    await assertStyles(page, ".checkbox-label", { color: "rgb(192, 57, 43)" });

    await page.locator("#submit-btn").hover();
    await waitForStyle(page, "#submit-btn", "background-color", "rgb(192, 57, 43)");
    await page.locator("#submit-btn").evaluate((b) => (b.disabled = true));
    await assertStyles(page, "#submit-btn", { opacity: "0.5", cursor: "not-allowed" });
    // The hover rule does not exclude the disabled state.
    await assertStyles(page, "#submit-btn", { "background-color": "rgb(192, 57, 43)" });
    await page.screenshot({ path: path.join(ARTIFACTS, "page_layout_states.png") });
    await page.locator("#submit-btn").evaluate((b) => (b.disabled = false));
    await page.mouse.move(0, 0);
    await waitForStyle(page, "#submit-btn", "background-color", "rgb(165, 42, 42)");
  });

  test("texts are upper-cased on screen only; the remember label is shown as written", async () => {
    const texts = await wide.page.evaluate(() =>
      [".field:nth-of-type(1) label", ".field:nth-of-type(2) label", ".tagline", "#version", ".checkbox-label span", "#submit-btn"].map(
        (s) => {
          const el = document.querySelector(s);
          return [el.textContent.trim(), el.innerText.trim()];
        },
      ),
    );
    assert.deepEqual(texts, [
      ["Username", "USERNAME"],
      ["Password", "PASSWORD"],
      ["Professional ECU Tuning Platform", "PROFESSIONAL ECU TUNING PLATFORM"],
      ["v0.2.0", "V0.2.0"],
      ["Mbaj mend username-in", "Mbaj mend username-in"],
      ["CONNECT", "CONNECT"],
    ]);
  });

  test("the error line takes no space until shown, and the card grows equally up and down", async () => {
    const { page } = wide;
    const before = await box(page, ".login-container");
    assert.equal((await box(page, "#error-msg")).height, 0);

    await page.locator("#error-msg").evaluate((el) => {
      el.textContent = "Login deshtoi";
      el.classList.add("show");
    });
    await assertStyles(page, "#error-msg", {
      display: "block",
      "background-color": "rgba(239, 68, 68, 0.08)",
      border: "1px solid rgba(239, 68, 68, 0.3)",
    });
    await page.screenshot({ path: path.join(ARTIFACTS, "page_layout_error.png") });
    const shown = await box(page, ".login-container");
    const grown = shown.height - before.height;
    assert.ok(grown > 30, `card grew by ${grown}`);
    assert.ok(Math.abs(before.top - shown.top - grown / 2) <= 0.5, `top moved ${before.top - shown.top} of ${grown}`);
    assert.ok(Math.abs(shown.bottom - before.bottom - grown / 2) <= 0.5, `bottom moved ${shown.bottom - before.bottom}`);

    await page.locator("#error-msg").evaluate((el) => el.classList.remove("show"));
    assert.deepEqual(await box(page, ".login-container"), before);
    assert.equal(await page.locator("#error-msg").textContent(), "Login deshtoi");
  });

  test("clicking the remember text toggles the box", async () => {
    const { page } = wide;
    const box = page.locator("#remember-username");
    const initial = await box.isChecked();
    await page.getByText("Mbaj mend username-in").click();
    assert.equal(await box.isChecked(), !initial);
    await page.getByText("Mbaj mend username-in").click();
    assert.equal(await box.isChecked(), initial);
  });
});
