// Page side of the host's bindings on WebView2, put into every document
// before any other script. WebView2 has no bindings of its own: each binding
// name becomes a global function that posts its text to the host as a web
// message, and the host's messages to the page arrive as web messages
// {document, receiver, message}: the shim calls the page's own global
// function `receiver` with `message`, plain JSON data. No script text
// crosses between host and page.
//
// Every document draws a random name for itself and sends it with each call;
// the host addresses its messages to that name, and a message for another
// document of the same frame (one that was answered after the frame moved
// on) is dropped. The runtime, not this name, tells the host which page
// called.
//
// The file is one function expression: the host calls it with the JSON array
// of the binding names, which it writes after the last line.
((names) => {
  "use strict";
  if (!Array.isArray(names)) return;
  const webview = globalThis.chrome && globalThis.chrome.webview;
  if (!webview || Object.prototype.hasOwnProperty.call(globalThis, "__zolviBindingShim")) return;
  Object.defineProperty(globalThis, "__zolviBindingShim", { value: true });

  // Taken before any page script runs, so a page cannot swap them underneath.
  const post = webview.postMessage.bind(webview);
  const listen = webview.addEventListener.bind(webview);
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  const documentName = Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");

  for (const binding of names) {
    Object.defineProperty(globalThis, binding, {
      value: (payload) => post({ binding, document: documentName, payload: String(payload) }),
      writable: false,
      configurable: false,
      enumerable: false,
    });
  }

  listen("message", (event) => {
    const data = event.data;
    if (!data || typeof data !== "object" || data.document !== documentName) return;
    if (typeof data.receiver !== "string") return;
    const receive = globalThis[data.receiver];
    if (typeof receive === "function") receive(data.message);
  });
})
