// The servers of the demo (scripts/run --demo), on the loopback ports that
// the demo build was made to talk to (its build-settings.json), both HTTPS
// with the demo build's own certificate authority:
//
// - a platform server (the tests' one) that accepts one user, DEMO_USER with
//   the password scripts/run made for the demo build (BUILD_DIR/demo-password),
//   and after the hand-over shows its small page in place of the platform's
//   web app;
// - an update server that offers release 0.3.0: a demo installer (a small
//   Windows program that only shows how it was started) signed with the demo
//   build's release key, sent slowly enough to watch the progress window.
//
//   node demo/servers.mjs BUILD_DIR
//
// prints "ready" on standard output once both listen, and nothing else there;
// what the servers see goes to standard error. Both stop when standard input
// closes, on SIGINT or SIGTERM, or by themselves after an hour or a thousand
// requests. They listen on 127.0.0.1 only.

import { randomBytes } from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";

import { signRelease } from "../tests/lib/sign_release.mjs";
import { startPlatformServer } from "../tests/servers/platform_server.mjs";
import { startUpdateServer } from "../tests/servers/update_server.mjs";
import { demoInstaller } from "./demo_installer.mjs";

export const DEMO_USER = "demo";

const LIFETIME_MS = 60 * 60 * 1000;
const MAX_REQUESTS = 1000;
const RELEASE = "0.3.0";

const log = (line) => process.stderr.write(`[demo servers] ${line}\n`);

// The demo installer and its minisign signature, made with the demo build's
// release key and kept beside it; its trusted comment names the file and the
// version, as scripts/release signs a release.
function signedInstaller(buildDir) {
  const folder = path.join(buildDir, "demo-release");
  mkdirSync(folder, { recursive: true });
  const file = path.join(folder, `Zolvi-${RELEASE}-setup.exe`);
  writeFileSync(file, demoInstaller({ caption: `Zolvi ${RELEASE} demo installer: started as`, padTo: 4 << 20 }));
  let signature;
  try {
    signature = signRelease(file, { key: path.join(buildDir, "keys", "release.key"), version: RELEASE });
  } catch (error) {
    throw new Error("minisign could not sign the demo installer", { cause: error });
  }
  return { bytes: readFileSync(file), signature };
}

const buildDir = path.resolve(process.argv[2] ?? "");
const settings = JSON.parse(readFileSync(path.join(buildDir, "build-settings.json"), "utf8"));
const certDir = path.join(buildDir, "ca");
const demoPassword = readFileSync(path.join(buildDir, "demo-password"), "utf8").trim();
const platformPort = Number(new URL(settings.serverUrl).port);
const updateOrigin = new URL(settings.updateEndpoint);
const installer = signedInstaller(buildDir);
const downloadPath = `/download/Zolvi-${RELEASE}-setup.exe`;

const platform = await startPlatformServer({ port: platformPort, certDir, lifetimeMs: LIFETIME_MS, maxRequests: MAX_REQUESTS });
platform.setReply((request) => {
  let sent = {};
  try {
    sent = JSON.parse(request.body);
  } catch {}
  const accepted = sent.username === DEMO_USER && sent.password === demoPassword;
  log(`sign-in as ${JSON.stringify(String(sent.username))}: ${accepted ? "accepted" : "refused"}`);
  // Refused without a text of its own: the start page shows its own.
  return accepted ? { status: 200, json: { token: `demo-${randomBytes(12).toString("hex")}` } } : { status: 401, json: {} };
});
const updates = await startUpdateServer({
  port: Number(updateOrigin.port),
  certDir,
  lifetimeMs: LIFETIME_MS,
  maxRequests: MAX_REQUESTS,
  onRequest: (r) => log(`update server: ${r.method} ${r.url}`),
  onStopped: () => stopAll(),
  rules: [
    {
      path: "/api/updates/*",
      json: {
        version: RELEASE,
        notes: "The demo release",
        pub_date: new Date().toISOString(),
        url: `${updateOrigin.origin}${downloadPath}`,
        signature: installer.signature,
      },
    },
    // Half at once, the rest a little later: long enough to see the
    // progress window.
    { path: downloadPath, body: installer.bytes, contentType: "application/octet-stream", bodyDelayMs: 2000 },
  ],
});

let stopping = false;
async function stopAll() {
  if (stopping) return;
  stopping = true;
  await Promise.all([platform.stop(), updates.stop()]);
  process.exit(0);
}
process.on("SIGINT", stopAll);
process.on("SIGTERM", stopAll);
process.stdin.on("end", stopAll);
process.stdin.on("error", stopAll);
process.stdin.resume();

log(`platform server on https://127.0.0.1:${platformPort}, update server on ${updateOrigin.origin}`);
process.stdout.write("ready\n");
