// The first start as people start it: a new user's first start with no
// profile (nor the folders above it), a start as root with and without
// scripts/run, scripts/run as another user, and a sign-in typed as a person
// types it, after which the runtime's password manager has offered nothing
// and kept nothing.

import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import {
  chmodSync,
  chownSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  readFileSync,
  statSync,
  writeFileSync,
} from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { APP_ID, shownClientWindows, spawnClient, startClient, testBrowserArgs, testDir } from "./lib/client.mjs";
import { removeTempDirs, tempDir, waitUntil } from "./lib/releases.mjs";
import { commandArguments, processesUsing } from "./lib/processes.mjs";
import { lightShare, windowPicture } from "./lib/x11.mjs";
import { startPlatformServer } from "../tests/servers/platform_server.mjs";
import { SERVER_PORT, SERVER_URL } from "./lib/settings.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const SCRIPTS_RUN = path.resolve(HERE, "..", "scripts", "run");

const REFUSED_AS_ROOT =
  "error while running application: the web view runtime does not run as root with its sandbox on " +
  "(exit status 1): start Zolvi as a user other than root, or, to run it as root without the runtime's " +
  "sandbox, add --no-sandbox to WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
const NO_USABLE_SANDBOX =
  "error while running application: the web view runtime found no sandbox it can use (exit status 1): " +
  "install Chromium's sandbox helper (the chromium-sandbox package), or allow unprivileged user namespaces";
const RUN_AS_ROOT =
  "Running as root: the web view runtime is started with --no-sandbox, as Chromium's sandbox cannot run as root.";

const hasDisplay = Boolean(process.env.DISPLAY);
const asRoot = process.getuid?.() === 0;
const hasTool = (name) => spawnSync("sh", ["-c", `command -v ${name}`]).status === 0;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

after(removeTempDirs);

// scripts/run and the test build's client, copied where another user can
// reach them: the checkout may sit in a folder only its owner may enter (a
// root's home, as in CI).
function stagedForAnyUser() {
  const top = tempDir("zolvi-run-staged-");
  chmodSync(top, 0o755);
  for (const [from, to] of [
    [SCRIPTS_RUN, path.join(top, "scripts", "run")],
    [path.join(path.dirname(SCRIPTS_RUN), "deps.sh"), path.join(top, "scripts", "deps.sh")],
    [path.join(testDir(), "zolvi"), path.join(top, "build", "zolvi")],
  ]) {
    mkdirSync(path.dirname(to), { recursive: true, mode: 0o755 });
    copyFileSync(from, to);
    chmodSync(to, 0o755);
  }
  return { run: path.join(top, "scripts", "run"), build: path.join(top, "build") };
}

// A user other than root (nobody) and a home of its own, for the cases that
// start the client as that user.
function otherUser(prefix) {
  const user = "nobody";
  const uid = Number(spawnSync("id", ["-u", user], { encoding: "utf8" }).stdout);
  const gid = Number(spawnSync("id", ["-g", user], { encoding: "utf8" }).stdout);
  const home = tempDir(prefix);
  chownSync(home, uid, gid);
  return { user, uid, home };
}

// The runtime's browser process for a profile: the one of its processes
// that is no helper (helpers have --type=), with its arguments.
function browserArguments(profileDir) {
  return (
    processesUsing(profileDir)
      .map(commandArguments)
      .find((args) => args.length > 0 && !args.some((a) => a.startsWith("--type="))) ?? null
  );
}

describe("the first start", () => {
  test("a new user's profile: the runtime's lines go to runtime.log from the first start, none to standard error", async () => {
    // No profile yet, and not even the data folder above it.
    const dataHome = path.join(tempDir("zolvi-first-"), "home", ".local", "share");
    const profileDir = path.join(dataHome, APP_ID);
    const client = await startClient({
      profileDir,
      headless: !hasDisplay,
      env: { XDG_DATA_HOME: dataHome, WEBVIEW2_USER_DATA_FOLDER: undefined },
    });
    try {
      assert.ok(statSync(path.join(profileDir, "runtime.log")).isFile(), "runtime.log is there");
      for (const made of [path.dirname(dataHome), dataHome, profileDir]) {
        assert.equal(statSync(made).mode & 0o777, 0o700, made);
      }
      await client.page.close();
      assert.equal(await client.exited, 0);
      assert.deepEqual(client.stderr, []);
    } finally {
      await client.close();
    }
  });

  test("as root without --no-sandbox: one line that says why the runtime refused and what to do, status 101", { skip: !asRoot }, async () => {
    const profileDir = path.join(tempDir("zolvi-root-"), "new", "profile");
    const { exited, stderr } = spawnClient({
      profileDir,
      env: { WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: testBrowserArgs({ headless: !hasDisplay, noSandboxAsRoot: false }).join(" ") },
    });
    assert.equal(await exited, 101);
    assert.deepEqual(stderr, [REFUSED_AS_ROOT]);
    // The runtime's own words are kept, in the log of the profile it did not open.
    assert.match(readFileSync(path.join(profileDir, "runtime.log"), "utf8"), /Running as root without --no-sandbox is not supported/);
  });

  test("scripts/run as root starts the client on the display with --no-sandbox, and says so in one line", { skip: !asRoot || !hasDisplay }, async () => {
    const profileDir = tempDir("zolvi-run-root-");
    const client = await startClient({
      profileDir,
      headless: false,
      noSandboxAsRoot: false,
      command: [SCRIPTS_RUN, "--from", testDir()],
      timeoutMs: 90000,
    });
    try {
      assert.equal(new URL(client.page.url()).host, "zolvi.localhost");
      assert.ok(browserArguments(profileDir)?.includes("--no-sandbox"), JSON.stringify(browserArguments(profileDir)));
      await waitUntil(() => shownClientWindows().length > 0, "the client's window", 20000);
      await client.page.close();
      assert.equal(await client.exited, 0);
      assert.deepEqual(client.stderr, [RUN_AS_ROOT]);
    } finally {
      await client.close();
    }
  });

  test("scripts/run as another user keeps the runtime's sandbox", { skip: !asRoot || !hasTool("runuser") }, async () => {
    const { user, uid, home } = otherUser("zolvi-run-user-");
    const profileDir = path.join(home, "profile");
    const staged = stagedForAnyUser();
    // The user has no access to the tests' display: the runtime runs headless.
    const client = await startClient({
      profileDir,
      headless: true,
      noSandboxAsRoot: false,
      command: ["runuser", "-u", user, "--", "env", `HOME=${home}`, staged.run, "--from", staged.build],
      env: { DISPLAY: undefined, XAUTHORITY: undefined },
      timeoutMs: 90000,
    });
    try {
      const args = browserArguments(profileDir);
      assert.ok(args, "the runtime runs");
      assert.ok(!args.includes("--no-sandbox"), JSON.stringify(args));
      assert.equal(statSync(path.join(profileDir, "runtime.log")).uid, uid);
      await client.page.close();
      assert.equal(await client.exited, 0);
      assert.deepEqual(client.stderr, []);
    } finally {
      await client.close();
    }
  });
});

// Whether this process may make a mount namespace of its own: root, outside
// a container that forbids it, and not in a chroot whose root is no mount.
const canUnshareMounts =
  asRoot && hasTool("unshare") && spawnSync("unshare", ["-m", "--propagation", "private", "true"]).status === 0;

describe("a runtime without a sandbox it can use", () => {
  test("as another user: one line that says what to install, status 101", { skip: !canUnshareMounts || !hasTool("runuser") }, async () => {
    // The kernel gives no new user namespace to a process in a chroot, and an
    // overlay hides Chromium's setuid helper from it: the runtime has neither
    // of its sandboxes, as on a kernel without unprivileged user namespaces
    // where chromium-sandbox is not installed. The chroot is the machine's own
    // root, in a mount namespace of the test's own.
    const { user, home } = otherUser("zolvi-no-sandbox-home-");
    const profileDir = path.join(home, "profile");
    const staged = stagedForAnyUser();
    const work = tempDir("zolvi-no-sandbox-");
    for (const name of ["root", "upper", "work"]) mkdirSync(path.join(work, name));
    const root = path.join(work, "root");
    const helpers = "/usr/lib/chromium";
    // unshare makes every mount of the new namespace private first.
    const setUp = [
      `mount --rbind / ${root}`,
      `mount -t overlay overlay -o lowerdir=${helpers},upperdir=${work}/upper,workdir=${work}/work ${root}${helpers}`,
      `rm -f ${root}${helpers}/chrome-sandbox`,
      `exec chroot ${root} runuser -u ${user} -- env HOME=${home} ${staged.build}/zolvi`,
    ].join(" && ");
    const { exited, stderr } = spawnClient({
      profileDir,
      command: ["unshare", "-m", "--propagation", "private", "sh", "-c", setUp],
      env: {
        DISPLAY: undefined,
        XAUTHORITY: undefined,
        WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: testBrowserArgs({ headless: true, noSandboxAsRoot: false }).join(" "),
      },
    });
    assert.equal(await exited, 101);
    assert.deepEqual(stderr, [NO_USABLE_SANDBOX]);
    assert.match(readFileSync(path.join(profileDir, "runtime.log"), "utf8"), /No usable sandbox!/);
  });
});

describe("the profile's preferences after a sign-in", { skip: !hasDisplay }, () => {
  test("the password manager is off: no offer to save, nothing stored, the other preferences kept", { timeout: 180000 }, async () => {
    const profileDir = tempDir("zolvi-passwords-");
    // A profile of an earlier version, with a preference of the user's own
    // and the password manager on.
    mkdirSync(path.join(profileDir, "Default"));
    writeFileSync(
      path.join(profileDir, "Default", "Preferences"),
      JSON.stringify({ intl: { accept_languages: "sq,en" }, credentials_enable_service: true }),
    );
    const server = await startPlatformServer({ port: SERVER_PORT });
    server.setReply({ status: 200, json: { token: "t0k3n" } });
    const client = await startClient({
      profileDir,
      headless: false,
      env: { SSL_CERT_FILE: path.join(testDir(), "testca", "ca.pem") },
      timeoutMs: 90000,
    });
    try {
      const { page } = client;
      await page.waitForFunction(() => ["username", "password"].includes(document.activeElement?.id));
      // Typed as a person types: the password manager watches for that.
      await page.locator("#username").click();
      await page.keyboard.type("mekaniku");
      await page.locator("#password").click();
      await page.keyboard.type("fjalekalim-sekret-7");
      await page.keyboard.press("Enter");
      await page.waitForURL(`${SERVER_URL}/#token=t0k3n`, { timeout: 30000 });
      await page.waitForFunction(() => document.getElementById("token")?.textContent === "t0k3n");

      // Chromium's offer ("Save password for zolvi.localhost?") is a light
      // box at the window's top right, over the platform page, which is
      // dark there; it came within two seconds of the hand-over when the
      // password manager was on.
      await sleep(4000);
      const [window] = shownClientWindows();
      const picture = windowPicture(window);
      const area = {
        x: Math.round(picture.width * 0.7),
        y: Math.round(picture.height * 0.15),
        width: Math.round(picture.width * 0.25),
        height: Math.round(picture.height * 0.15),
      };
      const light = lightShare(picture, area);
      assert.ok(light < 0.01, `${(light * 100).toFixed(1)} % of the window's top right is light: an offer to save the password`);

      await page.close();
      assert.equal(await client.exited, 0);
    } finally {
      await client.close();
      await server.stop();
    }

    // What the runtime kept when it ended.
    const preferences = JSON.parse(readFileSync(path.join(profileDir, "Default", "Preferences"), "utf8"));
    assert.equal(preferences.credentials_enable_service, false);
    assert.equal(preferences.profile?.password_manager_enabled, false);
    assert.equal(preferences.intl?.accept_languages, "sq,en");
    // General autofill is the runtime's default (on): nothing turned it off.
    assert.notEqual(preferences.autofill?.profile_enabled, false);
    const store = path.join(profileDir, "Default", "Login Data");
    if (existsSync(store) && hasTool("sqlite3")) {
      const logins = spawnSync("sqlite3", ["-readonly", store, "SELECT COUNT(*) FROM logins"], { encoding: "utf8" });
      assert.equal(logins.stdout.trim(), "0", logins.stderr);
    }
  });
});
