// Page side of the host's bindings on WebView2 (packed at build time by the
// Windows build). WebView2 has no bindings of its own: each binding name
// becomes a global function that posts its text to the host, and the host's
// calls into a page arrive as web messages holding the function text and its
// JSON argument. `__ZOLVI_BINDING_NAMES__` is replaced with a JSON array of
// names when the host packs the script.
(() => {
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  for (const name of __ZOLVI_BINDING_NAMES__) {
    Object.defineProperty(window, name, {
      value: (payload) => webview.postMessage({ binding: name, payload: String(payload) }),
      configurable: false,
      writable: false,
    });
  }
  webview.addEventListener("message", (event) => {
    const message = event.data;
    if (!message || typeof message.functionDeclaration !== "string") return;
    (0, eval)("(" + message.functionDeclaration + ")")(message.argument);
  });
})();
