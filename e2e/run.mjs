// Runs the browser test files one after the other (they share the loopback
// ports of the test build), each in its own `node --test`, and ends with a
// failure when any of them failed. Works with Debian 12's Node 18 as well as
// with newer ones. Arguments, when given, name the files to run.
import { spawnSync } from "node:child_process";
import { readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const files = process.argv.length > 2
  ? process.argv.slice(2)
  : readdirSync(here).filter((name) => name.endsWith(".test.mjs")).sort();

const failed = [];
for (const file of files) {
  console.log(`# ${file}`);
  const run = spawnSync(process.execPath, ["--test", path.resolve(here, file)], { stdio: "inherit", cwd: here });
  if (run.status !== 0) failed.push(file);
}
console.log(failed.length === 0 ? `# all ${files.length} files passed` : `# failed: ${failed.join(", ")}`);
process.exit(failed.length === 0 ? 0 : 1);
