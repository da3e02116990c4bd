// An update server on loopback that offers one release, signed here with a
// key made for the run as scripts/release signs (the trusted comment names
// the file and the version), for the tests that run the updater's probe.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";

import { signRelease } from "../../lib/sign_release.mjs";
import { startUpdateServer } from "../../servers/update_server.mjs";

export const CHECK_PATH = "/api/updates/windows/x86_64/0.2.0";
export const PACKAGE_PATH = "/releases/zolvi-0.3.0-setup.exe";

// Starts the server; `lines` sets the package's size (lines of 20 bytes).
// Gives { server, pubkey, payload, stop }.
export async function startSignedReleaseServer({ lines }) {
  const scratch = mkdtempSync(path.join(os.tmpdir(), "zolvi-wine-release-"));
  const key = path.join(scratch, "release.key");
  const pub = path.join(scratch, "release.pub");
  execFileSync("minisign", ["-G", "-W", "-f", "-p", pub, "-s", key], { stdio: "ignore" });
  const pubkey = readFileSync(pub).toString("base64");
  const payload = Buffer.from("zolvi release 0.3.0\n".repeat(lines));
  const file = path.join(scratch, "package");
  writeFileSync(file, payload);
  const signature = signRelease(file, { key, name: path.basename(PACKAGE_PATH), version: "0.3.0" });

  const server = await startUpdateServer({ rules: [] });
  // Wine's TLS checks the name the address asks for against the
  // certificate; the test CA's server certificate holds localhost.
  const origin = `https://localhost:${server.port}`;
  server.setRules([
    {
      path: CHECK_PATH,
      json: { version: "0.3.0", platforms: { "windows-x86_64": { url: origin + PACKAGE_PATH, signature } } },
    },
    { path: PACKAGE_PATH, body: payload.toString("latin1"), contentType: "application/octet-stream" },
  ]);
  const stop = async () => {
    await server.stop();
    rmSync(scratch, { recursive: true, force: true });
  };
  return { server, pubkey, payload, stop };
}
