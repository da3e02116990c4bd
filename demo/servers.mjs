// The servers of the demo (scripts/run --demo), on the loopback ports that
// the demo build was made to talk to (its build-settings.json), both HTTPS
// with the demo build's own certificate authority:
//
// - a platform server that accepts one user, DEMO_USER with DEMO_PASSWORD,
//   and after the hand-over shows a small page in place of the platform's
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

import { spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";

import { createTestHttpsServer } from "../tests/servers/tls.mjs";
import { startUpdateServer } from "../tests/servers/update_server.mjs";
import { demoInstaller } from "./demo_installer.mjs";

export const DEMO_USER = "demo";
export const DEMO_PASSWORD = "zolvi-demo";

const LIFETIME_MS = 60 * 60 * 1000;
const MAX_REQUESTS = 1000;
const BODY_LIMIT = 64 * 1024;
const RELEASE = "0.3.0";

const log = (line) => process.stderr.write(`[demo servers] ${line}\n`);

const PLATFORM_PAGE = `<!DOCTYPE html>
<html lang="en">
<head><meta charset="UTF-8"><title>Zolvi Platform (demo)</title></head>
<body style="background:#0a0e14;color:#e8eef5;font-family:sans-serif;padding:48px;line-height:1.5">
<h1>Zolvi Platform</h1>
<p>You are signed in. This page stands in for the platform's web app in the demo.</p>
<p>Session token: <code id="token"></code></p>
<script>
  const match = /^#token=(.*)$/.exec(location.hash);
  document.getElementById("token").textContent = match ? decodeURIComponent(match[1]) : "(none)";
</script>
</body>
</html>
`;

async function startPlatformServer({ port, certDir, localOrigin }) {
  const server = createTestHttpsServer(certDir);
  let requests = 0;
  const cors = (req) => (req.headers.origin === localOrigin ? { "Access-Control-Allow-Origin": localOrigin, Vary: "Origin" } : { Vary: "Origin" });

  server.on("request", (req, res) => {
    if (++requests >= MAX_REQUESTS) res.on("finish", () => stop());
    const pathname = req.url.split("?")[0];
    if (pathname === "/api/auth/login" && req.method === "OPTIONS") {
      if (req.headers.origin !== localOrigin) return res.writeHead(403).end();
      res.writeHead(204, {
        ...cors(req),
        "Access-Control-Allow-Methods": "POST",
        "Access-Control-Allow-Headers": "Content-Type",
      });
      return res.end();
    }
    if (pathname === "/api/auth/login" && req.method === "POST") {
      let body = "";
      req.setEncoding("utf8");
      req.on("data", (chunk) => {
        body += chunk;
        if (body.length > BODY_LIMIT) req.destroy();
      });
      req.on("end", () => {
        let sent = {};
        try {
          sent = JSON.parse(body);
        } catch {}
        const accepted = sent.username === DEMO_USER && sent.password === DEMO_PASSWORD;
        log(`sign-in as ${JSON.stringify(String(sent.username))}: ${accepted ? "accepted" : "refused"}`);
        res.writeHead(accepted ? 200 : 401, { ...cors(req), "Content-Type": "application/json" });
        // Refused without a text of its own: the start page shows its own.
        res.end(JSON.stringify(accepted ? { token: `demo-${randomBytes(12).toString("hex")}` } : {}));
      });
      return;
    }
    if (pathname === "/" && req.method === "GET") {
      log("platform page served");
      res.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
      return res.end(PLATFORM_PAGE);
    }
    res.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
  });

  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });
  const timer = setTimeout(() => stop(), LIFETIME_MS);
  timer.unref();
  function stop() {
    clearTimeout(timer);
    return new Promise((resolve) => {
      server.close(() => resolve());
      server.closeAllConnections();
    });
  }
  return { stop };
}

// The demo installer and its minisign signature, made with the demo build's
// release key and kept beside it.
function signedInstaller(buildDir) {
  const folder = path.join(buildDir, "demo-release");
  mkdirSync(folder, { recursive: true });
  const file = path.join(folder, `Zolvi-${RELEASE}-setup.exe`);
  writeFileSync(file, demoInstaller({ caption: `Zolvi ${RELEASE} demo installer: started as`, padTo: 4 << 20 }));
  const signed = spawnSync(
    "minisign",
    ["-S", "-s", path.join(buildDir, "keys", "release.key"), "-m", file, "-t", `Zolvi ${RELEASE} (demo)`],
    { stdio: ["ignore", "ignore", "inherit"] },
  );
  if (signed.status !== 0) throw new Error("minisign could not sign the demo installer");
  return { bytes: readFileSync(file), signature: readFileSync(file + ".minisig").toString("base64") };
}

const buildDir = path.resolve(process.argv[2] ?? "");
const settings = JSON.parse(readFileSync(path.join(buildDir, "build-settings.json"), "utf8"));
const certDir = path.join(buildDir, "ca");
const platformPort = Number(new URL(settings.serverUrl).port);
const updateOrigin = new URL(settings.updateEndpoint);
const installer = signedInstaller(buildDir);
const downloadPath = `/download/Zolvi-${RELEASE}-setup.exe`;

const platform = await startPlatformServer({
  port: platformPort,
  certDir,
  localOrigin: `http://${settings.localHost}`,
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
