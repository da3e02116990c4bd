// window.chrome.webview as the stand-in runtime gives it to every document
// of a real page (tests/windows/lib/chromium_page.mjs): put into the page
// before any other script, it carries the page's messages to the runtime
// over the DevTools binding `binding` and takes the host's from the test,
// which calls the function `hook` of the document (both names drawn at
// random for each browser). The WebView2
// reference it follows:
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#postwebmessageasjson
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_webmessagereceived
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_windowcloserequested
//
// The file is one function expression; the test calls it with the two
// names.
((binding, hook) => {
  "use strict";
  // The binding is looked up at each call: in a document of another site's
  // renderer it may come after this script has run.
  const send = (text) => globalThis[binding](text);
  const toJson = JSON.stringify;
  const fromJson = JSON.parse;

  // An EventTarget, as the runtime's is: addEventListener("message") and
  // removeEventListener take the host's messages.
  const webview = new EventTarget();
  // postMessage(object): any value JSON can carry, posted as its JSON text
  // (WebMessageReceived's WebMessageAsJson); one JSON cannot carry is an
  // error of the caller's.
  Object.defineProperty(webview, "postMessage", {
    value: function postMessage(message) {
      const json = toJson(message);
      if (json === undefined) throw new TypeError("postMessage: the message cannot be written as JSON");
      send(toJson({ kind: "post", json }));
    },
  });
  const chrome = globalThis.chrome && typeof globalThis.chrome === "object" ? globalThis.chrome : {};
  Object.defineProperty(chrome, "webview", { value: webview, enumerable: true });
  if (globalThis.chrome !== chrome) Object.defineProperty(globalThis, "chrome", { value: chrome, writable: true });

  // The host's PostWebMessageAsJson: a MessageEvent whose data is the JSON
  // text parsed and whose source is chrome.webview.
  Object.defineProperty(globalThis, hook, {
    value: (json) => {
      const event = new MessageEvent("message", { data: fromJson(json) });
      Object.defineProperty(event, "source", { value: webview });
      webview.dispatchEvent(event);
    },
  });

  // window.close() in the top-level document asks the host
  // (WindowCloseRequested), which closes the window or not; the runtime
  // does not close it itself.
  if (globalThis.top === globalThis) {
    Object.defineProperty(globalThis, "close", {
      value: function close() {
        send(toJson({ kind: "close" }));
      },
      writable: true,
      configurable: true,
    });
  }
})
