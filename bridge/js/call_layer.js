// The bridge's call layer, run first in every page: it hands calls to the
// shell through the host's binding and routes the shell's answers back to
// their callbacks. The shell writes the configuration below (invocation key,
// window and web view labels, the binding's name and the name of the receiver
// that the host calls with each message) when it starts.
(() => {
  "use strict";
  const config = __ZOLVI_BRIDGE_CONFIG__;
  if (Object.prototype.hasOwnProperty.call(globalThis, "__ZOLVI_INTERNALS__")) return;

  // Taken before any page script runs, so a page cannot swap them underneath.
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const capturedBinding = globalThis[config.binding];
  const binding = () => capturedBinding || globalThis[config.binding];

  // Answer callbacks by id. A "once" callback goes after its first answer.
  const callbacks = new Map();
  let nextId = 1;

  function registerCallback(callback, once = false) {
    const id = nextId++;
    callbacks.set(id, { callback, once });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // Called by the shell with {id, json}: the answer to a call, or a message
  // for a channel, as JSON text (so that its members keep their order).
  function receive(message) {
    const entry = message && callbacks.get(message.id);
    if (!entry) return;
    if (entry.once) callbacks.delete(message.id);
    entry.callback(parse(message.json));
  }

  // Sends one call; the promise settles with the shell's answer. A call the
  // shell drops (wrong invocation key) never settles.
  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = registerCallback((value) => {
        callbacks.delete(error);
        resolve(value);
      }, true);
      const error = registerCallback((value) => {
        callbacks.delete(callback);
        reject(value);
      }, true);
      const forget = () => {
        callbacks.delete(callback);
        callbacks.delete(error);
      };
      const send = binding();
      if (typeof send !== "function") {
        forget();
        reject("the shell bridge is not available in this frame");
        return;
      }
      let text;
      try {
        text = stringify({ cmd, callback, error, payload, options, key: config.key });
      } catch (failure) {
        forget();
        reject(failure);
        return;
      }
      send(text);
    });
  }

  Object.defineProperty(globalThis, config.receiver, {
    value: receive,
    writable: false,
    configurable: false,
    enumerable: false,
  });
  Object.defineProperty(globalThis, "__ZOLVI_INTERNALS__", {
    value: Object.freeze({
      invoke,
      registerCallback,
      unregisterCallback,
      receive,
      callbacks,
      windowLabel: config.windowLabel,
      webviewLabel: config.webviewLabel,
      key: config.key,
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
