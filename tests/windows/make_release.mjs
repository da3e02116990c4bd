// Makes, once per test run, what the release tests share (release.test.mjs,
// release_install.test.mjs): a release-signing key pair with a password and
// another key pair, a code-signing certificate from the test CA, and the
// releases 0.2.0 and 0.3.0 made by scripts/release with them, whose addresses
// name a loopback port chosen now. As their WebView2Loader.dll, 0.2.0 carries
// the stand-in runtime (stand_in_runtime/), on which the installed client
// runs and updates itself, and 0.3.0 the recording loader
// (recording_webview2_loader.cc), which writes down how the relaunched client
// was started. Prints how long each scripts/release took and the installers'
// sizes.
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import net from "node:net";
import path from "node:path";

import {
  keyFile, packageFile, releaseBuildDir, releaseDir, releaseTestsDir,
  setupFile, testCaDir, VERSIONS,
} from "./lib/release.mjs";
import { program, setting } from "./lib/wine.mjs";

const dir = releaseTestsDir();
rmSync(dir, { recursive: true, force: true });
mkdirSync(path.join(dir, "keys"), { recursive: true });
// Their chatter stays out of the log; a failure throws with it.
const quiet = { stdio: ["pipe", "ignore", "pipe"] };

// The keys' passwords are made now, as the keys are, and kept beside them
// for the tests that run scripts/release themselves.
const passwords = { minisign: randomBytes(12).toString("hex"), authenticode: randomBytes(12).toString("hex") };
writeFileSync(keyFile("passwords.json"), JSON.stringify(passwords), { mode: 0o600 });

// minisign asks for the password twice on standard input.
execFileSync("minisign", ["-G", "-f", "-p", keyFile("release.pub"), "-s", keyFile("release.key")],
  { ...quiet, input: `${passwords.minisign}\n${passwords.minisign}\n` });
execFileSync("minisign", ["-G", "-W", "-f", "-p", keyFile("other.pub"), "-s", keyFile("other.key")], quiet);

// A code-signing certificate issued by the test CA, in a password-protected PKCS#12 file.
const ca = testCaDir();
const signing = (name) => keyFile(name);
execFileSync("openssl", ["req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Zolvi Test Code Signing",
  "-keyout", signing("codesign-key.pem"), "-out", signing("codesign.csr")], quiet);
writeFileSync(signing("codesign.ext"),
  "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n");
execFileSync("openssl", ["x509", "-req", "-in", signing("codesign.csr"), "-CA", path.join(ca, "ca.pem"),
  "-CAkey", path.join(ca, "ca-key.pem"), "-CAcreateserial", "-CAserial", signing("ca.srl"), "-days", "30",
  "-extfile", signing("codesign.ext"), "-out", signing("codesign.pem")], quiet);
execFileSync("openssl", ["pkcs12", "-export", "-inkey", signing("codesign-key.pem"), "-in", signing("codesign.pem"),
  "-certfile", path.join(ca, "ca.pem"), "-passout", "env:ZOLVI_AUTHENTICODE_PASSWORD",
  "-out", signing("codesign.pfx")],
  { ...quiet, env: { ...process.env, ZOLVI_AUTHENTICODE_PASSWORD: passwords.authenticode } });

// A port free now, for the update server that the install tests start.
const port = await new Promise((resolve, reject) => {
  const server = net.createServer();
  server.on("error", reject);
  server.listen(0, "127.0.0.1", () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  });
});
writeFileSync(path.join(dir, "port"), String(port));

const script = path.join(setting("ZOLVI_SOURCE_DIR"), "scripts", "release");
for (const version of VERSIONS) {
  const notes = path.join(dir, `notes-${version}.txt`);
  writeFileSync(notes, `Zolvi ${version}\n\n- "Quoted" notes, with a line break.\n`);
  const started = Date.now();
  execFileSync(script, [version, "--notes", notes,
    "--base-url", `https://localhost:${port}/releases/${version}`,
    "--minisign-key", keyFile("release.key"), "--updater-pubkey", keyFile("release.pub"),
    "--update-endpoint", `https://localhost:${port}/api/updates/{{target}}/{{arch}}/{{current_version}}`,
    "--webview2-loader", program(path.join(version === "0.2.0" ? "stand_in_runtime" : "recording_loader",
      "WebView2Loader.dll")),
    "--authenticode", keyFile("codesign.pfx"), "--out", releaseDir(version)], {
    stdio: ["ignore", "inherit", "inherit"],
    env: {
      ...process.env, ZOLVI_RELEASE_BUILD: releaseBuildDir(),
      ZOLVI_MINISIGN_PASSWORD: passwords.minisign, ZOLVI_AUTHENTICODE_PASSWORD: passwords.authenticode,
    },
  });
  const seconds = ((Date.now() - started) / 1000).toFixed(1);
  console.log(`# scripts/release ${version}: ${seconds} s; setup program ${statSync(setupFile(version)).size} bytes, ` +
    `package ${statSync(packageFile(version)).size} bytes`);
}
