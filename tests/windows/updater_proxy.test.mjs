// The updater's check and download under Wine behind the proxy the user's
// settings name, as WinHTTP reads them: the Internet Options blob
// (HKCU ...\Internet Settings\Connections, DefaultConnectionSettings) written
// with `wine reg` for a manual server, per-scheme servers, a bypass list and
// a PAC address, and WinHTTP's machine setting (HKLM, WinHttpSettings). A
// loopback CONNECT proxy counts the tunnels it is asked for.
//
// What Wine cannot show: its WinHttpGetProxyForUrl keeps only the first
// entry of a PAC script's answer ("PROXY a; PROXY b; DIRECT" reads as a
// alone), so the order of several entries is shown on Linux only; it finds no
// WPAD script without a DNS domain or DHCP; and its SSPI has no Negotiate or
// NTLM credentials of a signed-in domain user to give a proxy.
import { after, afterEach, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";

import { startConnectProxy, startPacServer } from "../servers/update_server.mjs";
import { CHECK_PATH, PACKAGE_PATH, startSignedReleaseServer } from "./lib/signed_release.mjs";
import { program, setting, wine, windowsPath } from "./lib/wine.mjs";

const CONNECTIONS = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

let stop;
let server;
let pubkey;
let payload;
const closing = [];

// Internet Options' connection settings as Windows stores them: a version
// (0x46), a counter, the flags (1 direct, 2 proxy server, 4 PAC address, 8
// automatic detection), then the server list, the bypass list and the PAC
// address, each as a length and its bytes.
function connectionSettings({ magic = 0x46, flags, proxy = "", bypass = "", pac = "" }) {
  const u32 = (value) => {
    const bytes = Buffer.alloc(4);
    bytes.writeUInt32LE(value);
    return bytes;
  };
  const parts = [u32(magic), u32(0), u32(flags)];
  for (const text of magic === 0x18 ? [proxy, bypass] : [proxy, bypass, pac]) {
    parts.push(u32(text.length), Buffer.from(text, "latin1"));
  }
  return Buffer.concat(parts).toString("hex");
}

async function reg(...args) {
  const ran = await wine("reg", args);
  assert.equal(ran.code, 0, `reg ${args.join(" ")}: ${ran.stderr}`);
}

const setUserSettings = (settings) =>
  reg("add", `HKCU\\${CONNECTIONS}`, "/v", "DefaultConnectionSettings", "/t", "REG_BINARY", "/d",
    connectionSettings(settings), "/f");
const setMachineSetting = (settings) =>
  reg("add", `HKLM\\${CONNECTIONS}`, "/v", "WinHttpSettings", "/t", "REG_BINARY", "/d",
    connectionSettings({ magic: 0x18, ...settings }), "/f");

async function countingProxy(auth = "") {
  const tunnels = [];
  const proxy = await startConnectProxy({ auth, onConnect: (target) => tunnels.push(target) });
  closing.push(proxy.close);
  return { tunnels, address: `127.0.0.1:${proxy.port}` };
}

before(async () => {
  ({ server, pubkey, payload, stop } = await startSignedReleaseServer({ lines: 2000 }));
});

afterEach(async () => {
  for (const close of closing.splice(0)) close();
  // Back to a prefix without settings of the tests' own.
  await wine("reg", ["delete", `HKCU\\${CONNECTIONS}`, "/v", "DefaultConnectionSettings", "/f"]);
  await wine("reg", ["delete", `HKLM\\${CONNECTIONS}`, "/v", "WinHttpSettings", "/f"]);
});

after(async () => {
  await stop?.();
});

async function checkAndDownload() {
  const endpoint = `https://localhost:${server.port}/api/updates/{{target}}/{{arch}}/{{current_version}}`;
  const ran = await wine(program("update_probe.exe"), [endpoint, pubkey], {
    env: { SSL_CERT_FILE: windowsPath(path.join(setting("ZOLVI_TEST_DIR"), "testca", "ca.pem")) },
  });
  assert.equal(ran.code, 0, ran.stderr);
  return JSON.parse(ran.stdout);
}

function assertDownloaded(outcome) {
  assert.equal(outcome.version, "0.3.0", JSON.stringify(outcome));
  assert.equal(outcome.size, payload.length, JSON.stringify(outcome));
}

// The check and the download share a transfer loop, and the download may
// take the check's tunnel again: one tunnel at least, all to the server.
function assertTunnelled(tunnels) {
  assert.ok(tunnels.length >= 1, "no tunnel was asked for");
  for (const target of tunnels) assert.equal(target, `localhost:${server.port}`);
}

describe("the updater under Wine behind the user's proxy settings", { concurrency: false }, () => {
  test("a manual proxy server carries the check and the download", async () => {
    const { tunnels, address } = await countingProxy();
    await setUserSettings({ flags: 1 | 2, proxy: address });
    assertDownloaded(await checkAndDownload());
    assertTunnelled(tunnels);
  });

  test("the https entry of per-scheme servers carries them", async () => {
    const { tunnels, address } = await countingProxy();
    await setUserSettings({ flags: 1 | 2, proxy: `http=127.0.0.1:9;https=${address}` });
    assertDownloaded(await checkAndDownload());
    assertTunnelled(tunnels);
  });

  test("an address the bypass list names goes direct", async () => {
    const { tunnels, address } = await countingProxy();
    // "<local>": every host name without a dot, localhost among them.
    await setUserSettings({ flags: 1 | 2, proxy: address, bypass: "*.corp.example;<local>" });
    assertDownloaded(await checkAndDownload());
    assert.deepEqual(tunnels, []);
  });

  test("a PAC address's script names the proxy", async () => {
    const { tunnels, address } = await countingProxy();
    const fetches = [];
    const pac = await startPacServer({
      script: `function FindProxyForURL(url, host) { return "PROXY ${address}"; }`,
      onFetch: (url) => fetches.push(url),
    });
    closing.push(pac.close);
    await setUserSettings({ flags: 1 | 4, pac: `http://127.0.0.1:${pac.port}/proxy.pac` });
    assertDownloaded(await checkAndDownload());
    assert.ok(fetches.includes("/proxy.pac"), `the script was fetched: ${fetches}`);
    assertTunnelled(tunnels);
  });

  test("WinHTTP's machine setting serves when the user's settings name none", async () => {
    const { tunnels, address } = await countingProxy();
    await setUserSettings({ flags: 1 });
    await setMachineSetting({ flags: 2, proxy: address });
    assertDownloaded(await checkAndDownload());
    assertTunnelled(tunnels);
  });

  test("a proxy that asks for a sign-in it never accepts ends the check", async () => {
    const { tunnels, address } = await countingProxy("negotiate");
    await setUserSettings({ flags: 1 | 2, proxy: address });
    assert.deepEqual(await checkAndDownload(), {
      check: `error sending request for url (https://localhost:${server.port}${CHECK_PATH})`,
    });
    assert.ok(tunnels.length >= 1);
  });
});
