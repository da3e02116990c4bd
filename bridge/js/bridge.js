// ScriptBridge: the one global object through which page scripts reach the
// shell. Its `core` member sends calls, and carries the Channel and Resource
// classes; one member per built-in operation set wraps that set's
// operations. The link opener and the updater add their own members after.
(() => {
  "use strict";
  const internals = globalThis.__ZOLVI_INTERNALS__;
  if (!internals || Object.prototype.hasOwnProperty.call(globalThis, "ScriptBridge")) return;
  const { invoke } = internals;

  const FETCH_CHANNEL_MESSAGE = "plugin:__bridge__|fetch_channel_message";

  const report = (failure) => {
    if (typeof globalThis.reportError === "function") globalThis.reportError(failure);
    else console.error(failure);
  };

  // A receiver of messages from one shell operation. The shell numbers its
  // messages; they reach `onmessage` strictly in that order, early arrivals
  // held back until their predecessors are in. After the end marker and every
  // message before it, the channel unregisters itself.
  class Channel {
    #onmessage = () => {};
    #next = 0;
    #held = new Map();
    #end = null;

    constructor(onmessage) {
      this.id = internals.registerCallback((payload) => this.#receive(payload));
      if (typeof onmessage === "function") this.#onmessage = onmessage;
    }

    get onmessage() {
      return this.#onmessage;
    }

    set onmessage(handler) {
      this.#onmessage = handler;
    }

    #receive(payload) {
      if (!payload || typeof payload !== "object") return;
      if (Number.isInteger(payload.end)) {
        this.#end = payload.end;
        this.#flush();
        return;
      }
      const index = payload.index;
      if (!Number.isInteger(index) || index < this.#next || this.#held.has(index)) return;
      if (payload.fetch === true) {
        // A large message waits in the shell. Until it is in, the messages
        // after it are held; one that cannot be fetched is skipped.
        invoke(FETCH_CHANNEL_MESSAGE, { channel: this.id, index }).then(
          (message) => this.#hold(index, { message }),
          () => this.#hold(index, { skip: true }),
        );
        return;
      }
      this.#hold(index, { message: payload.message });
    }

    #hold(index, entry) {
      this.#held.set(index, entry);
      this.#flush();
    }

    #flush() {
      while (this.#held.has(this.#next)) {
        const entry = this.#held.get(this.#next);
        this.#held.delete(this.#next);
        this.#next += 1;
        if (entry.skip) continue;
        try {
          this.#onmessage(entry.message);
        } catch (failure) {
          report(failure);
        }
      }
      if (this.#end !== null && this.#next >= this.#end) internals.unregisterCallback(this.id);
    }

    toJSON() {
      return `__CHANNEL__:${this.id}`;
    }
  }

  // A page-side handle of a shell-side object, named by its resource id.
  class Resource {
    #rid;

    constructor(rid) {
      this.#rid = rid;
    }

    get rid() {
      return this.#rid;
    }

    async close() {
      return invoke("plugin:resources|close", { rid: this.rid });
    }
  }

  // One object per operation set: a function per operation, named in
  // camelCase, taking the operation's argument object.
  const camel = (name) => name.replace(/_([a-z])/g, (_, letter) => letter.toUpperCase());
  const operationSet = (name, operations) =>
    Object.freeze(
      Object.fromEntries(
        operations.map((operation) => [camel(operation), (args = {}) => invoke(`plugin:${name}|${operation}`, args)]),
      ),
    );

  class Image extends Resource {
    static async new(rgba, width, height) {
      return new Image(await invoke("plugin:image|new", { rgba: Array.from(rgba), width, height }));
    }

    async size() {
      return invoke("plugin:image|size", { rid: this.rid });
    }

    async rgba() {
      return Uint8Array.from(await invoke("plugin:image|rgba", { rid: this.rid }));
    }
  }

  const bridge = {
    core: Object.freeze({
      invoke,
      Channel,
      Resource,
      registerCallback: internals.registerCallback,
      unregisterCallback: internals.unregisterCallback,
    }),
    app: Object.freeze({
      getVersion: () => invoke("plugin:app|version"),
      getName: () => invoke("plugin:app|name"),
      getIdentifier: () => invoke("plugin:app|identifier"),
      getBundleType: () => invoke("plugin:app|bundle_type"),
      ...operationSet("app", ["default_window_icon", "supports_multiple_windows", "register_listener", "remove_listener"]),
    }),
    event: operationSet("event", ["listen", "unlisten", "emit", "emit_to"]),
    window: operationSet("window", [
      "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
      "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
      "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "is_always_on_top",
      "is_content_protected", "is_visible_on_all_workspaces", "title", "theme", "current_monitor",
      "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "internal_toggle_maximize",
    ]),
    webview: operationSet("webview", ["get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"]),
    path: operationSet("path", [
      "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute",
    ]),
    image: Object.freeze({ Image }),
    menu: operationSet("menu", [
      "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
      "set_as_app_menu", "set_as_window_menu", "set_as_help_menu", "text", "set_text", "is_enabled", "set_enabled",
      "set_accelerator", "is_checked", "set_checked", "set_icon",
    ]),
    tray: operationSet("tray", [
      "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
      "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click", "rect",
    ]),
  };

  Object.defineProperty(globalThis, "ScriptBridge", {
    value: bridge,
    writable: false,
    configurable: false,
    enumerable: true,
  });
})();
