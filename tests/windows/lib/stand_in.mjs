// zolvi.exe under Wine on the stand-in WebView2 runtime
// (stand_in_runtime/): the test serves the loopback port the stand-in
// connects to, reads what the host did as JSON lines, and sends it commands,
// one at a time, each answered by a "done" line once the UI thread has run
// it.
import { copyFileSync, mkdtempSync, rmSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

import { StandInDocument } from "./page.mjs";
import { ChromiumPage } from "./chromium_page.mjs";
import { buildDir, program, startWine, windowsPath } from "./wine.mjs";

export const LOCAL_ORIGIN = "http://zolvi.localhost";

export class StandInClient {
  // Starts a copy of zolvi.exe with the stand-in beside it, its profile in a
  // folder of the test's. `env` adds to the client's environment; `args` are
  // its command line. With `executable`, that zolvi.exe runs where it is
  // (an installed client, whose release carries the stand-in as its loader)
  // with the profile it finds itself. With `page: "chromium"` the web views'
  // page side is a real page in Chromium (chromium_page.mjs, whose options
  // `pageOptions` are), as `client.page`; otherwise the test plays the page.
  static async start({ env = {}, args = [], executable = null, page = null, pageOptions = {} } = {}) {
    const client = new StandInClient();
    if (page === "chromium") {
      client.page = new ChromiumPage(client, pageOptions);
      env = { ZOLVI_STAND_IN_REAL_PAGE: "1", ...env };
    }
    await client.#start(env, args, executable);
    return client;
  }

  records = [];
  #waiters = [];
  #listeners = [];
  #socket = null;
  #server = null;
  #buffer = "";
  #commands = 0;
  closed = null;  // resolves when the stand-in's connection ends

  async #start(env, args, executable) {
    this.folder = mkdtempSync(path.join(os.tmpdir(), "zolvi-wine-stand-in-"));
    if (!executable) {
      executable = path.join(this.folder, "zolvi.exe");
      copyFileSync(path.join(buildDir(), "zolvi.exe"), executable);
      copyFileSync(program("stand_in_runtime/WebView2Loader.dll"), path.join(this.folder, "WebView2Loader.dll"));
      this.profile = path.join(this.folder, "profile");
      env = { WEBVIEW2_USER_DATA_FOLDER: windowsPath(this.profile), ...env };
    }
    let connected;
    const connection = new Promise((resolve) => (connected = resolve));
    // One connection, from the one client this test started.
    this.#server = net.createServer((socket) => {
      this.#server.close();
      this.#socket = socket;
      socket.setEncoding("utf8");
      // A client that ends with commands unread resets the connection; its
      // end is what `ended` tells.
      socket.on("error", () => {});
      this.closed = new Promise((resolve) => socket.on("close", resolve));
      socket.on("data", (chunk) => this.#take(chunk));
      connected();
    });
    this.#server.maxConnections = 1;
    await new Promise((resolve) => this.#server.listen(0, "127.0.0.1", resolve));
    this.client = startWine(executable, args, {
      env: { ZOLVI_STAND_IN_PORT: String(this.#server.address().port), ...env },
    });
    this.ended = this.client.ended;
    await Promise.race([
      connection,
      this.ended.then((ended) => {
        throw new Error(`zolvi.exe ended (${ended.code}) before the stand-in connected: ${ended.stderr}`);
      }),
    ]);
  }

  #take(chunk) {
    this.#buffer += chunk;
    for (let end; (end = this.#buffer.indexOf("\n")) >= 0; ) {
      const line = JSON.parse(this.#buffer.slice(0, end));
      this.#buffer = this.#buffer.slice(end + 1);
      this.records.push(line);
      for (const listener of this.#listeners) listener(line);
      this.#waiters = this.#waiters.filter((waiter) => !waiter(line));
    }
  }

  // The first record (from `from` on) that `match` accepts, waited for (a
  // guard against a hang, as waitFor's).
  async next(what, match, { from = 0, guardMs = 60000 } = {}) {
    const found = this.records.slice(from).find(match);
    if (found) return found;
    return new Promise((resolve, reject) => {
      const guard = setTimeout(() => {
        this.#waiters = this.#waiters.filter((waiter) => waiter !== take);
        reject(new Error(`gave up waiting for ${what}`));
      }, guardMs);
      const take = (line) => {
        if (!match(line)) return false;
        clearTimeout(guard);
        resolve(line);
        return true;
      };
      this.#waiters.push(take);
    });
  }

  // Calls `listener(record)` for every record from now on, as it comes.
  onRecord(listener) {
    this.#listeners.push(listener);
  }

  // Sends a command without waiting for it to run.
  send(command) {
    this.#socket.write(JSON.stringify({ ...command, id: ++this.#commands }) + "\n");
  }

  events(name) {
    return this.records.filter((record) => record.event === name);
  }

  faults() {
    return this.events("fault").map((record) => record.text);
  }

  // Sends a command and waits until the UI thread has run it; gives the
  // records made meanwhile.
  async command(command) {
    const from = this.records.length;
    const id = ++this.#commands;
    this.#socket.write(JSON.stringify({ ...command, id }) + "\n");
    await this.next(`the stand-in to run ${JSON.stringify(command)}`, (r) => r.event === "done" && r.command.id === id, {
      from,
    });
    return this.records.slice(from);
  }

  // The scripts the host added, once it has navigated (they are all in by
  // then).
  async addedScripts() {
    await this.next("the start page's navigation", (r) => r.event === "navigate");
    const navigated = this.records.findIndex((r) => r.event === "navigate");
    return this.records.slice(0, navigated).filter((r) => r.event === "script").map((r) => r.text);
  }

  // A document running the added scripts, whose posts are played to the host
  // as the runtime would: from `frame`, with `source` as its address. A
  // top-level document is there once its navigation commits, and only then
  // can it post or hold iframes (the commit ends the last document's and its
  // iframes), so one is given once a top-level navigation has completed from
  // record `from` on: the start page's by default; a test that navigates
  // passes where its navigation began.
  async document({ frame = "main", source = `${LOCAL_ORIGIN}/`, from = 0 } = {}) {
    const scripts = await this.addedScripts();
    if (frame === "main") {
      await this.next("the top-level navigation's end", (r) => r.event === "navigation-completed" && r.frame === "main", {
        from,
      });
    }
    const page = new StandInDocument().run(scripts);
    page.frame = frame;
    page.source = source;
    return page;
  }

  // Plays what `page` posted since the last call; gives the host's posts
  // made while they ran.
  async play(page) {
    const posted = page.posted.splice(0);
    const answers = [];
    for (const json of posted) {
      const made = await this.command({ do: "message", frame: page.frame, source: page.source, json });
      answers.push(...made.filter((r) => r.event === "post"));
    }
    return answers;
  }

  // Waits for the client to end; gives { code, stdout, stderr }.
  async end() {
    const ended = await this.ended;
    await this.closed;
    // The runtime's browser process goes with the last client of its
    // profile.
    await this.page?.dispose();
    return ended;
  }

  // Objects the stand-in made whose last reference never went.
  leaked() {
    const released = new Set(this.events("released").map((r) => r.object));
    return this.events("created").map((r) => r.object).filter((name) => !released.has(name));
  }

  async dispose() {
    await this.page?.dispose();
    this.#server?.close();
    this.#socket?.destroy();
    if (this.client.child.exitCode === null) {
      this.client.child.kill();
      await this.ended;
    }
    rmSync(this.folder, { recursive: true, force: true });
  }
}
