// A document as the WebView2 runtime would run it, for the scripts the host
// adds: each script runs in order, in a Node vm context of its own, against a
// stand-in `chrome.webview` that keeps what the page posts and hands it the
// host's web messages. A script that throws fails the caller with the
// script's index.
import { webcrypto } from "node:crypto";
import vm from "node:vm";

export class StandInDocument {
  constructor() {
    this.posted = [];  // what the page posted, as the runtime would pass it on (JSON text)
    this.listeners = [];
    const webview = {
      postMessage: (data) => this.posted.push(JSON.stringify(data)),
      addEventListener: (type, listener) => {
        if (type === "message") this.listeners.push(listener);
      },
      removeEventListener: () => {},
    };
    this.context = vm.createContext({
      chrome: { webview },
      // Node 18 has no global crypto; its Web Crypto object is the same one.
      crypto: webcrypto,
      console,
      setTimeout,
      clearTimeout,
      queueMicrotask,
      reportError: (failure) => {
        throw failure;
      },
    });
    this.global = vm.runInContext("globalThis", this.context);
  }

  // Runs the scripts in order, as the runtime does before the page's own.
  run(scripts) {
    scripts.forEach((source, index) => {
      try {
        vm.runInContext(source, this.context, { filename: `added-script-${index}.js` });
      } catch (failure) {
        throw new Error(`added script ${index} throws: ${failure?.stack ?? failure}`);
      }
    });
    return this;
  }

  // Runs page code in the document and gives its value.
  evaluate(source) {
    return vm.runInContext(source, this.context);
  }

  // A web message from the host, as the runtime fires it: `json` is the text
  // the host posted with PostWebMessageAsJson.
  receive(json) {
    const event = { data: vm.runInContext(`(${json})`, this.context) };
    for (const listener of this.listeners) listener(event);
  }
}
