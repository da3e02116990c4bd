// The updater's check and download under Wine, through libcurl with Windows'
// own TLS (Schannel), against the loopback update server: its certificate
// names localhost and comes from the test CA, which the client trusts only
// because SSL_CERT_FILE names that CA's certificate. With another CA's
// certificate there, nothing is fetched. The release is signed here with a
// key made for the run; the download verifies it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";

import { CHECK_PATH, PACKAGE_PATH, startSignedReleaseServer } from "./lib/signed_release.mjs";
import { program, setting, wine, windowsPath } from "./lib/wine.mjs";


let stop;
let server;
let pubkey;
let payload;

before(async () => {
  // Large enough to arrive in many pieces.
  ({ server, pubkey, payload, stop } = await startSignedReleaseServer({ lines: 20000 }));
});

after(async () => {
  await stop?.();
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
