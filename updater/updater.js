// The updater's member of ScriptBridge: `check` asks the shell for a newer
// release and gives an Update, through which the release is downloaded,
// verified and installed.
(() => {
  "use strict";
  const bridge = globalThis.ScriptBridge;
  if (!bridge) return;
  const { invoke, Channel, Resource } = bridge.core;

  // A shallow copy of the caller's options, with `headers` (a Headers object,
  // a plain object or a list of pairs) turned into [name, value] pairs the way
  // the web platform's header collection lists them: names in lower case.
  function callOptions(options) {
    const copy = { ...(options || {}) };
    if (copy.headers) copy.headers = Array.from(new Headers(copy.headers).entries());
    return copy;
  }

  function progressChannel(onEvent) {
    const channel = new Channel();
    if (onEvent) channel.onmessage = onEvent;
    return channel;
  }

  // A release found by `check`; its resource id names the shell's handle.
  class Update extends Resource {
    #downloadedBytes;

    constructor(metadata) {
      super(metadata.rid);
      this.available = true;
      this.currentVersion = metadata.currentVersion;
      this.version = metadata.version;
      this.date = metadata.date;
      this.body = metadata.body;
      this.rawJson = metadata.rawJson;
    }

    // Downloads and verifies the release, keeping the bytes in the shell for
    // install(). `onEvent` receives the progress messages: "Started", one
    // "Progress" per chunk, "Finished" (the end of the transfer; the
    // signature is checked after it).
    async download(onEvent, options) {
      const rid = await invoke("plugin:updater|download", {
        ...callOptions(options),
        onEvent: progressChannel(onEvent),
        rid: this.rid,
      });
      const replaced = this.#downloadedBytes;
      this.#downloadedBytes = new Resource(rid);
      // Only the newest download can be installed through this object; the
      // bytes of an older one would stay in the shell for nothing.
      if (replaced) replaced.close().catch(() => {});
    }

    // Installs the downloaded bytes; on Windows the client ends on success. A
    // failed install keeps them for another attempt.
    async install() {
      const bytes = this.#downloadedBytes;
      if (!bytes) throw "Update.install called before Update.download";
      await invoke("plugin:updater|install", { updateRid: this.rid, bytesRid: bytes.rid });
      if (this.#downloadedBytes === bytes) this.#downloadedBytes = undefined;
    }

    async downloadAndInstall(onEvent, options) {
      await invoke("plugin:updater|download_and_install", {
        ...callOptions(options),
        onEvent: progressChannel(onEvent),
        rid: this.rid,
      });
    }

    async close() {
      if (this.#downloadedBytes) {
        await this.#downloadedBytes.close();
        this.#downloadedBytes = undefined;
      }
      await super.close();
    }
  }

  async function check(options) {
    const metadata = await invoke("plugin:updater|check", callOptions(options));
    return metadata === null ? null : new Update(metadata);
  }

  bridge.updater = Object.freeze({ check, Update });
})();
