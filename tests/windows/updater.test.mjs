// The updater's check and download under Wine, through libcurl with Windows'
// own TLS (Schannel), against the loopback update server: its certificate
// names localhost and comes from the test CA, which the client trusts only
// because SSL_CERT_FILE names that CA's certificate. With another CA's
// certificate there, nothing is fetched. The release is signed here with a
// key made for the run; the download verifies it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";

import { startUpdateServer } from "../servers/update_server.mjs";
import { program, setting, wine, windowsPath } from "./lib/wine.mjs";

const CHECK_PATH = "/api/updates/windows/x86_64/0.2.0";
const PACKAGE_PATH = "/releases/zolvi-0.3.0-setup.exe";

let scratch;
let server;
let pubkey;
let payload;

before(async () => {
  scratch = mkdtempSync(path.join(os.tmpdir(), "zolvi-wine-updater-"));
  const key = path.join(scratch, "release.key");
  const pub = path.join(scratch, "release.pub");
  execFileSync("minisign", ["-G", "-W", "-f", "-p", pub, "-s", key], { stdio: "ignore" });
  pubkey = readFileSync(pub).toString("base64");
  // Large enough to arrive in many pieces.
  payload = Buffer.from("zolvi release 0.3.0\n".repeat(20000));
  const file = path.join(scratch, "package");
  writeFileSync(file, payload);
  execFileSync("minisign", ["-S", "-s", key, "-m", file, "-x", `${file}.minisig`,
    "-t", `file:${path.basename(PACKAGE_PATH)} version:0.3.0`], { stdio: "ignore" });
  const signature = readFileSync(`${file}.minisig`).toString("base64");

  server = await startUpdateServer({ rules: [] });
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
});

after(async () => {
  await server?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function checkAndDownload(caFile) {
  const endpoint = `https://localhost:${server.port}/api/updates/{{target}}/{{arch}}/{{current_version}}`;
  const ran = await wine(program("update_probe.exe"), [endpoint, pubkey], {
    env: { SSL_CERT_FILE: windowsPath(caFile) },
  });
  assert.equal(ran.code, 0, ran.stderr);
  return JSON.parse(ran.stdout);
}

describe("the updater under Wine", { concurrency: false }, () => {
  test("trusts the server through SSL_CERT_FILE: finds the release and downloads it verified", async () => {
    const seen = server.requests.length;
    const outcome = await checkAndDownload(path.join(setting("ZOLVI_TEST_DIR"), "testca", "ca.pem"));
    assert.equal(outcome.version, "0.3.0", JSON.stringify(outcome));
    assert.equal(outcome.size, payload.length);
    assert.ok(Buffer.from(outcome.bytes, "base64").equals(payload), "the bytes the server sent");
    const requests = server.requests.slice(seen);
    assert.deepEqual(requests.map((request) => request.url), [CHECK_PATH, PACKAGE_PATH]);
    for (const request of requests) {
      assert.equal(request.headers.host, `localhost:${server.port}`);
      assert.equal(request.headers["user-agent"], "zolvi-updater/0.2.0");
    }
  });

  test("refuses the server when SSL_CERT_FILE names another CA", async () => {
    const seen = server.requests.length;
    const outcome = await checkAndDownload(path.join(setting("ZOLVI_TEST_DIR"), "testca", "other-ca.pem"));
    assert.deepEqual(outcome, {
      check: `error sending request for url (https://localhost:${server.port}${CHECK_PATH})`,
    });
    assert.equal(server.requests.length, seen, "no request got through");
  });
});
