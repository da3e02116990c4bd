// A release signed as scripts/release signs one: `minisign -S` with the
// secret key `key` (made without a password), whose trusted comment names the
// file the release is published as and its version.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";

// The trusted comment of release `version` published as the file `name`.
export const releaseComment = (name, version) => `file:${name} version:${version}`;

// Signs `file` into `signatureFile` and gives the Base64 of that signature
// file, as an update server offers it. `name` is the published file's name
// (the signed file's own unless given); `comment` replaces the trusted
// comment; `legacy` makes a signature of the whole file (-l) rather than of
// its hash. A failure throws, with minisign's words in its message.
export function signRelease(file, {
  key,
  version,
  name = path.basename(file),
  comment = releaseComment(name, version),
  legacy = false,
  signatureFile = `${file}.minisig`,
}) {
  const args = ["-S", "-s", key, "-m", file, "-x", signatureFile, "-t", comment];
  if (legacy) args.push("-l");
  execFileSync("minisign", args, { stdio: ["ignore", "ignore", "pipe"] });
  return readFileSync(signatureFile).toString("base64");
}
