// What every loopback test server shares: listening on 127.0.0.1 only, and
// the TLS set-up with the server certificate of the test CA
// (tests/tls/make_test_ca.sh), which the client under test is made to trust. The CA lives in the test build's folder,
// $ZOLVI_TEST_DIR/testca, unless a server is given another folder.
import { readFileSync } from "node:fs";
import https from "node:https";
import path from "node:path";

export function defaultCertDir() {
  const dir = process.env.ZOLVI_TEST_DIR;
  if (!dir) throw new Error("ZOLVI_TEST_DIR is not set (it names the test build folder holding testca/)");
  return path.join(dir, "testca");
}

/** An HTTPS server with the test CA's server certificate, not yet listening. */
export function createTestHttpsServer(certDir = defaultCertDir()) {
  return https.createServer({
    key: readFileSync(path.join(certDir, "server-key.pem")),
    cert: readFileSync(path.join(certDir, "server.pem")),
  });
}

/** Listens on 127.0.0.1 only, at `port` (0: one the system picks); resolves with the port. */
export async function listenOnLoopback(server, port) {
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      server.off("error", reject);
      resolve();
    });
  });
  return server.address().port;
}
