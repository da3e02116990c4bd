// Sign-in and hand-over through the real client: the client's start page in
// its own Chromium, signing in against the loopback platform server that the
// test build's SERVER_URL points at, typing and clicking as a user does.

import { after, before, beforeEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

import { consoleOfCurrentDocument, startClient } from "./lib/client.mjs";
import { formInPage } from "../tests/lib/start_page.mjs";
import { startPlatformServer } from "../tests/servers/platform_server.mjs";
import { startUpdateServer } from "../tests/servers/update_server.mjs";
import { SERVER_PORT, SERVER_URL, UPDATE_PORT } from "./lib/settings.mjs";

const LOCAL_ORIGIN = "http://zolvi.localhost";

// Each test ends by itself even if the client or the page stops answering.
const TEST_TIME_LIMIT_MS = 180000;

const FILL_ALL_FIELDS = "Plotëso të gjitha fushat";
const LOGIN_FAILED = "Login deshtoi";
const CONNECTION_FAILED = "Lidhja deshtoi. Kontrollo internetin.";

const ARTIFACTS = path.join(path.dirname(fileURLToPath(import.meta.url)), "artifacts");
mkdirSync(ARTIFACTS, { recursive: true });

// ---- helpers -------------------------------------------------------------

const profiles = [];
function newProfile() {
  const dir = mkdtempSync(path.join(os.tmpdir(), "zolvi-signin-"));
  profiles.push(dir);
  return dir;
}

// Starts the client and waits until the start page has put the focus into
// one of its fields, which is the last thing it does at load.
// The updater trusts the test CA through SSL_CERT_FILE, as OpenSSL-based
// tools do; the page's own requests trust it through the runtime's arguments.
async function openClient(profileDir) {
  const caFile = path.join(path.resolve(process.env.ZOLVI_TEST_DIR), "testca", "ca.pem");
  const client = await startClient({ profileDir, env: { SSL_CERT_FILE: caFile } });
  client.console = await consoleOfCurrentDocument(client.page);
  await waitForStartFocus(client.page);
  return client;
}

async function waitForStartFocus(page) {
  await page.waitForFunction(() => ["username", "password"].includes(document.activeElement?.id));
}

// Reloads the start page in the running client, as a restart of the page.
async function reloadStartPage(client) {
  await client.page.reload();
  await waitForStartFocus(client.page);
}

async function typeInto(page, selector, text) {
  await page.locator(selector).click();
  await page.keyboard.press("Control+A");
  if (text === "") {
    await page.keyboard.press("Delete");
  } else {
    await page.keyboard.type(text);
  }
}

async function setRemember(page, ticked) {
  if ((await page.locator("#remember-username").isChecked()) !== ticked) {
    await page.getByText("Mbaj mend username-in").click();
  }
  assert.equal(await page.locator("#remember-username").isChecked(), ticked);
}

async function fillForm(page, { username, password, remember }) {
  await typeInto(page, "#username", username);
  await typeInto(page, "#password", password);
  await setRemember(page, remember);
}

async function formState(page) {
  return page.evaluate(formInPage);
}

// Waits until a submission has ended on this page: the error line is shown,
// or the button says CONNECTED.
async function waitForOutcome(page) {
  await page.waitForFunction(
    () =>
      document.getElementById("error-msg").classList.contains("show") ||
      document.getElementById("submit-btn").textContent === "CONNECTED",
  );
  return formState(page);
}

// Replaces the page's timers with a clock that stands still until the test
// moves it with runFor() or lets it go with resume().
async function pauseClock(page) {
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 1000);
}

async function storage(page) {
  return page.evaluate(() => ({ local: { ...localStorage }, session: { ...sessionStorage } }));
}

async function clickCenter(page, selector) {
  const box = await page.locator(selector).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

// Saves a picture of the page for a person to look at. Pictures are not
// assertions: a capture that stalls on a busy machine is retried, then noted
// on standard error, and the test goes on.
async function snapshot(page, name) {
  for (let attempt = 1; attempt <= 3; attempt++) {
    try {
      await page.screenshot({ path: path.join(ARTIFACTS, name), timeout: 10000 });
      return;
    } catch (err) {
      if (attempt === 3) {
        process.stderr.write(`screenshot ${name} not taken: ${err.message.split("\n")[0]}\n`);
      }
    }
  }
}

function connectLines(client) {
  return client.console.filter((line) => line.text.startsWith("[connect]"));
}

// ---- tests ---------------------------------------------------------------

describe("sign-in", () => {
  let server;
  const clients = [];

  async function open(profileDir) {
    const client = await openClient(profileDir);
    clients.push(client);
    return client;
  }

  before(async () => {
    server = await startPlatformServer({ port: SERVER_PORT });
  });

  beforeEach(() => {
    server.reset();
  });

  after(async () => {
    for (const client of clients) {
      await client.close().catch(() => {});
    }
    await server.stop();
    for (const dir of profiles) {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test("sends the typed values, hands over with the encoded token, and remembers the trimmed name", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const profile = newProfile();
    const client = await open(profile);
    const { page } = client;

    const start = await formState(page);
    assert.deepEqual(start, {
      button: "CONNECT",
      disabled: false,
      error: null,
      username: "",
      password: "",
      remember: false,
      focus: "username",
    });
    await snapshot(page, "signin-ready.png");

    // The page's timers run on a clock the test moves, so the Connected
    // state can be looked at before the hand-over.
    await pauseClock(page);

    const token = "tok3n+Xy/Zw==.é";
    server.setReply({ hold: true, status: 200, json: { token } });
    await fillForm(page, { username: "  ana.k  ", password: "  pass word  ", remember: true });
    await page.locator("#submit-btn").click();
    await server.waitForHeld(1);
    assert.deepEqual(
      { button: (await formState(page)).button, disabled: (await formState(page)).disabled },
      { button: "CONNECTING...", disabled: true },
    );
    await snapshot(page, "signin-connecting.png");

    // The request as the platform saw it: one preflight that asks only for
    // Content-Type, then the POST with the body members in order.
    const preflight = server.requests.find((r) => r.method === "OPTIONS");
    assert.equal(preflight.path, "/api/auth/login");
    assert.equal(preflight.headers.origin, LOCAL_ORIGIN);
    assert.equal(preflight.headers["access-control-request-method"], "POST");
    assert.equal(preflight.headers["access-control-request-headers"], "content-type");
    const [login] = server.logins;
    assert.equal(login.requestLine, "POST /api/auth/login HTTP/1.1");
    assert.equal(login.body, '{"username":"ana.k","password":"  pass word  ","remember":false}');
    assert.equal(login.headers["content-type"], "application/json");
    assert.equal(login.headers.origin, LOCAL_ORIGIN);
    assert.equal(login.headers.cookie, undefined);
    assert.equal(login.headers.authorization, undefined);

    server.release();
    const connected = await waitForOutcome(page);
    assert.equal(connected.button, "CONNECTED");
    assert.equal(connected.disabled, true);
    assert.equal(connected.error, null);
    await snapshot(page, "signin-connected.png");
    // The window's navigations are seen the moment they start.
    await page.evaluate(() => {
      window.startedNavigations = [];
      navigation.addEventListener("navigate", (event) => window.startedNavigations.push(event.destination.url));
    });
    await page.clock.runFor(499);
    assert.deepEqual(await page.evaluate(() => window.startedNavigations), []);
    await page.clock.resume();

    const platformVisit = await server.waitForRequest((r) => r.method === "GET" && r.path === "/");
    await page.waitForURL((url) => url.origin === SERVER_URL);
    assert.equal(page.url(), SERVER_URL + "/#token=tok3n%2BXy%2FZw%3D%3D.%C3%A9");
    await page.locator("#token").waitFor();
    assert.equal(await page.locator("#token").textContent(), token);
    await snapshot(page, "signin-handed-over.png");

    // The token travelled in the fragment only.
    assert.equal(platformVisit.requestLine, "GET / HTTP/1.1");
    for (const request of server.requests) {
      assert.ok(!request.requestLine.includes("tok3n"), request.requestLine);
      assert.ok(!JSON.stringify(request.headers).includes("tok3n"), JSON.stringify(request.headers));
    }

    // Next start: the trimmed name is filled in, the box ticked, and the
    // password field has the focus.
    await client.close();
    const again = await open(profile);
    assert.deepEqual(await formState(again.page), {
      button: "CONNECT",
      disabled: false,
      error: null,
      username: "ana.k",
      password: "",
      remember: true,
      focus: "password",
    });
    assert.deepEqual((await storage(again.page)).local, { zolvi_username: "ana.k" });
  });

  test("every start clears the platform token and the session storage but keeps the remembered name", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const profile = newProfile();
    const client = await open(profile);
    await client.page.evaluate(() => {
      localStorage.setItem("zolvi_username", "besa");
      localStorage.setItem("vardo_jwt", "stale.jwt.value");
      localStorage.setItem("other", "kept");
      sessionStorage.setItem("draft", "x");
    });

    // A reload of the page inside the running client, where session storage
    // would otherwise survive.
    await reloadStartPage(client);
    assert.deepEqual(await storage(client.page), {
      local: { zolvi_username: "besa", other: "kept" },
      session: {},
    });
    const zolviLines = client.console.filter((line) => line.text.startsWith("[Zolvi]"));
    assert.equal(zolviLines.length, 1);
    assert.equal(zolviLines[0].type, "info");
    assert.equal(await client.page.locator("#version").textContent(), "v0.2.0");

    // A new start of the client with the same profile.
    await client.page.evaluate(() => localStorage.setItem("vardo_jwt", "stale.jwt.value"));
    await client.close();
    const again = await open(profile);
    assert.deepEqual(await storage(again.page), {
      local: { zolvi_username: "besa", other: "kept" },
      session: {},
    });
    const state = await formState(again.page);
    assert.equal(state.username, "besa");
    assert.equal(state.remember, true);
    assert.equal(state.focus, "password");
  });

  test("replies without success show their message, re-enable the form and change no storage", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const client = await open(newProfile());
    const { page } = client;
    await page.evaluate(() => localStorage.setItem("zolvi_username", "kept-name"));

    const huge = 8 * 1024 * 1024;
    const cases = [
      { name: "200 with an empty token", reply: { status: 200, json: { token: "" } }, shown: LOGIN_FAILED },
      { name: "200 without a token", reply: { status: 200, json: {} }, shown: LOGIN_FAILED },
      {
        name: "200 with an empty token and an error text",
        reply: { status: 200, json: { token: "", error: "Llogaria është e pezulluar" } },
        shown: "Llogaria është e pezulluar",
      },
      {
        name: "401 with an error text",
        reply: { status: 401, json: { error: "Kredenciale të gabuara" } },
        shown: "Kredenciale të gabuara",
      },
      { name: "401 with an empty error text", reply: { status: 401, json: { error: "" } }, shown: LOGIN_FAILED },
      {
        name: "403 with a token",
        reply: { status: 403, json: { token: "not-for-you", error: "" } },
        shown: LOGIN_FAILED,
      },
      { name: "token as an object", reply: { status: 200, json: { token: { value: "x" } } }, shown: LOGIN_FAILED },
      { name: "token as true", reply: { status: 200, json: { token: true } }, shown: LOGIN_FAILED },
      { name: "error as a number", reply: { status: 401, json: { error: 42 } }, shown: LOGIN_FAILED },
      {
        name: "error as an object",
        reply: { status: 401, json: { error: { message: "x" } } },
        shown: LOGIN_FAILED,
      },
      { name: "JSON null", reply: { status: 200, json: null }, shown: LOGIN_FAILED },
      { name: "JSON array", reply: { status: 200, json: ["token"] }, shown: LOGIN_FAILED },
      {
        name: "error text that looks like markup",
        reply: { status: 401, json: { error: "<b>bold</b> & <img src=x>" } },
        shown: "<b>bold</b> & <img src=x>",
      },
      {
        name: "HTML error page with 500",
        reply: { status: 500, contentType: "text/html", body: "<html><body>Internal error</body></html>" },
        shown: CONNECTION_FAILED,
        logged: true,
      },
      {
        name: "HTML page with 200",
        reply: { status: 200, contentType: "text/html", body: "<!DOCTYPE html><html></html>" },
        shown: CONNECTION_FAILED,
        logged: true,
      },
      { name: "empty body", reply: { status: 200, body: "" }, shown: CONNECTION_FAILED, logged: true },
      { name: "dropped connection", reply: { drop: true }, shown: CONNECTION_FAILED, logged: true },
      {
        name: "huge body holding a token",
        reply: { status: 200, hugeBytes: huge },
        shown: CONNECTION_FAILED,
        logged: true,
      },
      {
        name: "token that cannot be put in an address",
        reply: { status: 200, contentType: "application/json", body: '{"token":"\\ud800"}' },
        shown: CONNECTION_FAILED,
        logged: true,
      },
    ];

    // The form keeps the typed values after each failure; every row sends
    // them again, with the box ticked on every other row.
    await fillForm(page, { username: " someone ", password: "secret", remember: false });
    for (const [index, row] of cases.entries()) {
      client.console.length = 0;
      server.setReply(row.reply);
      const before = server.logins.length;
      await setRemember(page, index % 2 === 1);
      await page.locator("#submit-btn").click();
      const state = await waitForOutcome(page);
      assert.equal(server.logins.length, before + 1, row.name);
      assert.deepEqual(
        { error: state.error, button: state.button, disabled: state.disabled },
        { error: row.shown, button: "CONNECT", disabled: false },
        row.name,
      );
      assert.deepEqual(
        { username: state.username, password: state.password },
        { username: " someone ", password: "secret" },
        row.name,
      );
      assert.deepEqual((await storage(page)).local, { zolvi_username: "kept-name" }, row.name);
      assert.equal(connectLines(client).length, row.logged ? 1 : 0, row.name);
      if (row.logged) {
        assert.equal(connectLines(client)[0].type, "error", row.name);
      }
      if (row.name === "401 with an error text") {
        await snapshot(page, "signin-error.png");
      }
      if (row.name === "error text that looks like markup") {
        assert.equal(await page.locator("#error-msg img").count(), 0, row.name);
      }
    }
    // No reply above sent the window anywhere.
    assert.equal(page.url(), LOCAL_ORIGIN + "/");
    assert.equal(server.requests.filter((r) => r.method === "GET").length, 0);
  });

  test("the remembered name survives failures and is removed by a success with the box clear", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const profile = newProfile();
    const client = await open(profile);
    const { page } = client;
    await page.evaluate(() => localStorage.setItem("zolvi_username", "ana"));
    await reloadStartPage(client);
    assert.equal((await formState(page)).focus, "password");

    // Failed attempts neither store nor remove, whatever the box says.
    for (const remember of [true, false]) {
      server.setReply({ status: 401, json: { error: "Jo" } });
      await fillForm(page, { username: "drita", password: "x", remember });
      await page.locator("#submit-btn").click();
      assert.equal((await waitForOutcome(page)).error, "Jo");
      assert.deepEqual((await storage(page)).local, { zolvi_username: "ana" }, `remember ${remember}`);
    }

    server.setReply({ status: 200, json: { token: "t" } });
    await fillForm(page, { username: "drita", password: "x", remember: false });
    await page.locator("#submit-btn").click();
    assert.equal((await waitForOutcome(page)).button, "CONNECTED");
    await page.waitForURL(SERVER_URL + "/#token=t");
    assert.equal(await page.locator("#token").textContent(), "t");

    await client.close();
    const again = await open(profile);
    assert.deepEqual(await storage(again.page), { local: {}, session: {} });
    const state = await formState(again.page);
    assert.deepEqual(
      { username: state.username, remember: state.remember, focus: state.focus },
      { username: "", remember: false, focus: "username" },
    );
  });

  test("a token written as a number is handed over as its digits", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const client = await open(newProfile());
    const { page } = client;
    server.setReply({ status: 200, json: { token: 12345 } });
    await fillForm(page, { username: "drita", password: "x", remember: false });
    await page.locator("#submit-btn").click();
    assert.equal((await waitForOutcome(page)).button, "CONNECTED");
    await page.waitForURL(SERVER_URL + "/#token=12345");
    assert.equal(await page.locator("#token").textContent(), "12345");
    await client.close();
  });

  test("blank fields send nothing", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const client = await open(newProfile());
    const { page } = client;

    // Empty fields: the web view's own required check stops the submission.
    await page.locator("#submit-btn").click();
    assert.deepEqual(await formState(page), {
      button: "CONNECT",
      disabled: false,
      error: null,
      username: "",
      password: "",
      remember: false,
      focus: "username",
    });

    // Blanks only in the user name pass that check; the page's own check
    // catches them. A password of blanks is a password.
    await fillForm(page, { username: "   ", password: "  ", remember: true });
    await page.locator("#submit-btn").click();
    const state = await formState(page);
    assert.deepEqual(
      { error: state.error, button: state.button, disabled: state.disabled },
      { error: FILL_ALL_FIELDS, button: "CONNECT", disabled: false },
    );

    // The next submission hides the old message before it starts.
    server.setReply({ hold: true, status: 401, json: { error: "Gabim" } });
    await typeInto(page, "#username", "u");
    await page.keyboard.press("Enter");
    await server.waitForHeld(1);
    assert.equal((await formState(page)).error, null);
    server.release();
    assert.equal((await waitForOutcome(page)).error, "Gabim");
    assert.equal(server.logins.length, 1);
    assert.equal(server.logins[0].body, '{"username":"u","password":"  ","remember":false}');
  });

  test("Enter and clicks while a request is under way send nothing more", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const client = await open(newProfile());
    const { page } = client;
    server.setReply({ hold: true, status: 401, json: { error: "Provo përsëri" } });

    await fillForm(page, { username: "ana", password: "pw", remember: false });
    await page.keyboard.press("Enter");
    await server.waitForHeld(1);

    await page.keyboard.press("Enter");
    await page.locator("#username").click();
    await page.keyboard.press("Enter");
    await clickCenter(page, "#submit-btn");
    // A round trip through the page, so every key and click above has been handled.
    assert.equal((await formState(page)).button, "CONNECTING...");

    server.release();
    assert.equal((await waitForOutcome(page)).error, "Provo përsëri");
    assert.equal(server.logins.length, 1);
  });

  test("a reply that never ends keeps Connecting until the 30 s limit cancels it", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const client = await open(newProfile());
    const { page } = client;
    await pauseClock(page);
    server.setReply({ status: 200, endless: true });

    await fillForm(page, { username: "ana", password: "pw", remember: true });
    await page.locator("#submit-btn").click();
    await server.waitForRequest((r) => r.method === "POST");
    await page.clock.runFor(29999);
    assert.equal((await formState(page)).button, "CONNECTING...");
    assert.equal(server.openEndless, 1);

    await page.clock.runFor(1);
    const state = await waitForOutcome(page);
    assert.deepEqual(
      { error: state.error, button: state.button, disabled: state.disabled },
      { error: CONNECTION_FAILED, button: "CONNECT", disabled: false },
    );
    assert.equal(connectLines(client).length, 1);
    assert.deepEqual((await storage(page)).local, {});
    await server.waitForEndlessClosed();
  });

  test("an unreachable server shows the connection message", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const client = await open(newProfile());
    const { page } = client;
    await server.stop();
    try {
      await fillForm(page, { username: "ana", password: "pw", remember: true });
      await page.locator("#submit-btn").click();
      const state = await waitForOutcome(page);
      assert.deepEqual(
        { error: state.error, button: state.button, disabled: state.disabled },
        { error: CONNECTION_FAILED, button: "CONNECT", disabled: false },
      );
      assert.equal(connectLines(client).length, 1);
      assert.deepEqual((await storage(page)).local, {});
    } finally {
      server = await startPlatformServer({ port: SERVER_PORT });
    }
  });
});

describe("update prompt", () => {
  const clients = [];
  let updates;

  const RELEASE = {
    version: "0.3.0",
    notes: "Fixes",
    url: `https://127.0.0.1:${UPDATE_PORT}/download/zolvi-0.3.0-setup.exe`,
    signature: "dW50cnVzdGVkIGNvbW1lbnQ6IG5vdCBhIHNpZ25hdHVyZQo=",
  };
  const QUESTION =
    "Version i ri Zolvi ka dale: v0.3.0\n\nA do ta instaloni tani? Aplikacioni do te rinis automatikisht.";

  // Starts the client while the update server refuses every check (so no box
  // can open before the test listens), then gives the server `rules` and
  // loads the start page again: that load's check is the one under test.
  async function openWithUpdateRules(rules) {
    updates.setRules([]);
    updates.requests.length = 0;
    const client = await openClient(newProfile());
    clients.push(client);
    client.dialogs = [];
    // The first load's own check has reached the server and been refused.
    while (updates.requests.length === 0) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    updates.setRules(rules);
    updates.requests.length = 0;
    return client;
  }

  function updateLines(client) {
    return client.console.filter((line) => line.text.startsWith("[update]"));
  }

  // Waits until the page has written `count` lines tagged [update].
  async function waitForUpdateLines(client, count) {
    while (updateLines(client).length < count) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    return updateLines(client);
  }

  before(async () => {
    updates = await startUpdateServer({ port: UPDATE_PORT });
  });

  after(async () => {
    for (const client of clients) {
      await client.close().catch(() => {});
    }
    await updates.stop();
    for (const dir of profiles) {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test("a newer release is offered in a box and Cancel does nothing more", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const client = await openWithUpdateRules([{ path: "/api/updates/*", status: 200, json: RELEASE }]);
    const { page } = client;
    const boxClosed = new Promise((resolve) => {
      page.once("dialog", async (dialog) => {
        client.dialogs.push({ type: dialog.type(), message: dialog.message() });
        await dialog.dismiss();
        resolve();
      });
    });
    await reloadStartPage(client);
    await boxClosed;

    assert.deepEqual(client.dialogs, [{ type: "confirm", message: QUESTION }]);
    const lines = updateLines(client);
    assert.deepEqual(
      lines.map((line) => [line.type, line.text]),
      [["log", "[update] New version available: 0.3.0"]],
    );
    assert.deepEqual(
      updates.requests.map((r) => `${r.method} ${r.url}`),
      ["GET /api/updates/windows/x86_64/0.2.0"],
    );

    // The form works after the box; a sign-in's console lines come after
    // anything the Cancel could have written, and there is none.
    await fillForm(page, { username: "ana", password: "pw", remember: false });
    await page.locator("#submit-btn").click();
    await waitForOutcome(page);
    assert.equal(updateLines(client).length, 1);
    assert.equal(updates.requests.length, 1);
  });

  test("OK starts the download and install; its failure is one warning", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const client = await openWithUpdateRules([
      { path: "/api/updates/*", status: 200, json: RELEASE },
      { path: "/download/*", status: 404 },
    ]);
    const { page } = client;
    page.once("dialog", async (dialog) => {
      client.dialogs.push({ type: dialog.type(), message: dialog.message() });
      await dialog.accept();
    });
    await reloadStartPage(client);

    const lines = await waitForUpdateLines(client, 2);
    assert.deepEqual(client.dialogs, [{ type: "confirm", message: QUESTION }]);
    assert.equal(lines[0].text, "[update] New version available: 0.3.0");
    assert.equal(lines[1].type, "warning");
    assert.match(lines[1].text, /^\[update\] Check failed: \S/);
    assert.equal(await page.locator("#error-msg").evaluate((el) => el.classList.contains("show")), false);
  });

  const quietCases = [
    {
      name: "no newer release",
      rules: [{ path: "/api/updates/*", status: 204 }],
      line: ["log", /^\[update\] No updates available$/],
    },
    {
      name: "the same version",
      rules: [{ path: "/api/updates/*", status: 200, json: { ...RELEASE, version: "0.2.0" } }],
      line: ["log", /^\[update\] No updates available$/],
    },
    {
      name: "a reply that is not a release",
      rules: [{ path: "/api/updates/*", status: 200, body: "<html></html>", contentType: "text/html" }],
      line: ["warning", /^\[update\] Check failed: \S/],
    },
    {
      name: "the update server answering 500",
      rules: [{ path: "/api/updates/*", status: 500 }],
      line: ["warning", /^\[update\] Check failed: \S/],
    },
  ];
  for (const row of quietCases) {
    test(`${row.name}: one console line and no box`, { timeout: TEST_TIME_LIMIT_MS }, async () => {
      const client = await openWithUpdateRules(row.rules);
      client.page.on("dialog", (dialog) => {
        client.dialogs.push(dialog.message());
        dialog.dismiss();
      });
      await reloadStartPage(client);
      const [line] = await waitForUpdateLines(client, 1);
      assert.equal(line.type, row.line[0]);
      assert.match(line.text, row.line[1]);
      assert.equal(updates.requests.length, 1);

      // A full sign-in round trip later, still one line and no box.
      await fillForm(client.page, { username: "ana", password: "pw", remember: false });
      await client.page.locator("#submit-btn").click();
      await waitForOutcome(client.page);
      assert.equal(updateLines(client).length, 1);
      assert.deepEqual(client.dialogs, []);
    });
  }

  test("an unreachable update server gives one warning and no box", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const client = await openWithUpdateRules([]);
    client.page.on("dialog", (dialog) => {
      client.dialogs.push(dialog.message());
      dialog.dismiss();
    });
    await updates.stop();
    try {
      await reloadStartPage(client);
      const [line] = await waitForUpdateLines(client, 1);
      assert.equal(line.type, "warning");
      assert.match(line.text, /^\[update\] Check failed: \S/);
      assert.deepEqual(client.dialogs, []);
    } finally {
      updates = await startUpdateServer({ port: UPDATE_PORT });
    }
  });

  test("in an ordinary browser the page notes the missing updater and checks nothing", { timeout: TEST_TIME_LIMIT_MS }, async () => {
    const staging = path.join(path.resolve(process.env.ZOLVI_TEST_DIR), "page-staging");
    const args = ["--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args });
    try {
      const page = await browser.newPage();
      const lines = [];
      page.on("console", (msg) => lines.push({ type: msg.type(), text: msg.text() }));
      await page.route("**/*", (route) => {
        const url = new URL(route.request().url());
        if (url.origin !== LOCAL_ORIGIN) return route.abort();
        const name = url.pathname === "/" ? "index.html" : url.pathname.slice(1);
        const file = path.join(staging, name);
        if (!file.startsWith(staging + path.sep) || !existsSync(file)) return route.fulfill({ status: 404 });
        const type = { html: "text/html", css: "text/css", js: "text/javascript", svg: "image/svg+xml" }[
          path.extname(name).slice(1)
        ];
        return route.fulfill({ status: 200, contentType: type, body: readFileSync(file) });
      });
      updates.requests.length = 0;
      await page.goto(LOCAL_ORIGIN + "/");
      await waitForStartFocus(page);
      const tagged = lines.filter((line) => line.text.startsWith("[update]"));
      assert.equal(tagged.length, 1);
      assert.equal(tagged[0].type, "info");
      assert.match(tagged[0].text, /^\[update\] Updater not available/);
      assert.equal(updates.requests.length, 0);
    } finally {
      await browser.close();
    }
  });
});
