// The real client's update check behind the system's proxy settings, as the
// desktop sets them: the https_proxy variable, GNOME's manual proxy and a
// GNOME PAC address (GSettings' keyfile back end in a home of the test's
// own), all read through libproxy. Loopback CONNECT proxies count the
// tunnels each is asked for to the update server; the start page's own check
// at load is the one counted. (The runtime follows the same settings: its own
// background requests come to the proxies too, and are refused there.)

import { after, afterEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

import { startClient, testDir } from "./lib/client.mjs";
import { waitUntil } from "./lib/releases.mjs";
import { startConnectProxy, startPacServer, startUpdateServer } from "../tests/servers/update_server.mjs";
import { UPDATE_PORT } from "./lib/settings.mjs";

const CHECK_PATH = "/api/updates/windows/x86_64/0.2.0";

const home = mkdtempSync(path.join(os.tmpdir(), "zolvi-proxy-home-"));
const settingsDir = path.join(home, "config", "glib-2.0", "settings");
mkdirSync(settingsDir, { recursive: true });

// A loopback port that refuses connections while the test runs.
async function refusingPort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

function gnomeEnv(keyfile) {
  writeFileSync(path.join(settingsDir, "keyfile"), keyfile);
  return { DESKTOP_SESSION: "gnome", GSETTINGS_BACKEND: "keyfile", XDG_CONFIG_HOME: path.join(home, "config") };
}

describe("the update check behind the system's proxy", () => {
  let updates;
  let client;
  const closing = [];
  // Every client a case started, also one whose start had not finished when
  // its case failed: the last hook ends it, so that none keeps this file's
  // process running.
  const started = [];

  afterEach(async () => {
    await client?.close();
    client = null;
    await updates?.stop();
    updates = null;
    for (const close of closing.splice(0)) close();
  });
  after(async () => {
    for (const start of started) await (await start.catch(() => null))?.close();
    rmSync(home, { recursive: true, force: true });
  });

  // Starts the client with `env` and waits for the start page's check.
  async function startChecked(env) {
    updates = await startUpdateServer({ port: UPDATE_PORT, rules: [{ path: CHECK_PATH, status: 204 }] });
    const start = startClient({
      env: {
        SSL_CERT_FILE: path.join(testDir(), "testca", "ca.pem"),
        DESKTOP_SESSION: "",
        https_proxy: "",
        HTTPS_PROXY: "",
        http_proxy: "",
        all_proxy: "",
        no_proxy: "",
        NO_PROXY: "",
        ...env,
      },
    });
    started.push(start);
    client = await start;
    await waitUntil(() => updates.requests.length >= 1, "the start page's check", 20000);
  }

  async function countingProxy() {
    const tunnels = [];
    const proxy = await startConnectProxy({
      onConnect: (target) => target === `127.0.0.1:${UPDATE_PORT}` && tunnels.push(target),
    });
    closing.push(proxy.close);
    return { proxy, tunnels, address: `127.0.0.1:${proxy.port}` };
  }

  test("the https_proxy variable carries the check", { timeout: 60000 }, async () => {
    const { tunnels, address } = await countingProxy();
    await startChecked({ https_proxy: `http://${address}` });
    assert.deepEqual(tunnels, [`127.0.0.1:${UPDATE_PORT}`]);
  });

  test("GNOME's manual proxy carries the check", { timeout: 60000 }, async () => {
    const { proxy, tunnels } = await countingProxy();
    const refused = await refusingPort();
    await startChecked({
      // The variable names a proxy that refuses: GNOME's setting wins.
      https_proxy: `http://127.0.0.1:${refused}`,
      ...gnomeEnv(
        `[system/proxy]\nmode='manual'\nignore-hosts=['localhost']\n\n` +
          `[system/proxy/https]\nhost='127.0.0.1'\nport=${proxy.port}\n`,
      ),
    });
    assert.deepEqual(tunnels, [`127.0.0.1:${UPDATE_PORT}`]);
  });

  test("GNOME's PAC script's proxies are tried in order", { timeout: 60000 }, async () => {
    const first = await countingProxy();
    const second = await countingProxy();
    const refused = await refusingPort();
    const fetches = [];
    const pac = await startPacServer({
      script:
        "function FindProxyForURL(url, host) {\n" +
        `  return 'PROXY 127.0.0.1:${refused}; PROXY ${second.address}; PROXY ${first.address}; DIRECT';\n}\n`,
      onFetch: (url) => fetches.push(url),
    });
    closing.push(pac.close);
    await startChecked(
      gnomeEnv(
        `[system/proxy]\nmode='auto'\nignore-hosts=['localhost']\n` +
          `autoconfig-url='http://127.0.0.1:${pac.port}/proxy.pac'\n`,
      ),
    );
    assert.ok(fetches.includes("/proxy.pac"), `the PAC script was fetched: ${fetches}`);
    assert.deepEqual(second.tunnels, [`127.0.0.1:${UPDATE_PORT}`]);
    assert.deepEqual(first.tunnels, []);
  });
});
