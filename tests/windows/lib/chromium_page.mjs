// The stand-in runtime's real page: Debian's Chromium, started here outside
// Wine and driven over its DevTools pipe, stands behind the web views the
// stand-in (stand_in_runtime/) hands zolvi.exe. The stand-in reports what the
// host does (records) and raises what the page does (commands); this file is
// the one place that maps between the two, following Microsoft's WebView2
// reference where it chooses (the page is named beside each mapping) and the
// Chrome DevTools protocol (https://chromedevtools.github.io/devtools-protocol/).
// Where the reference is silent, the harsher choice is taken and said.
//
//   const client = await StandInClient.start({ page: "chromium" });
//   const { page } = client;
//   await page.loaded();                        // the start page, loaded
//   await page.click("#submit-btn");            // a real click, a user gesture
//   await page.evaluate(() => document.title);
//
// What maps to what:
// - CreateCoreWebView2EnvironmentWithOptions starts the browser: the host's
//   AdditionalBrowserArguments, then WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS
//   appended, the profile in the user data folder's EBWebView folder; the
//   switches the runtime's working needs (the pipe, the profile) cannot be
//   overridden.
// - A web view is one page target, bound when the host first navigates it
//   or hands it over as a new window. Its added scripts are the target's
//   scripts for new documents, after the runtime's own chrome.webview
//   (stand_in_runtime/chrome_webview.js).
// - Every request of the browser is paused (Fetch, at the request stage): a
//   web view's top-level document raises NavigationStarting, whose Cancel
//   fails the request; every request of a web view's page then goes to the
//   stand-in, whose filters (the host's AddWebResourceRequestedFilter) decide
//   whether it raises WebResourceRequested: the host's answer is what the
//   page gets, as it stands; a request no filter takes, or that the host
//   leaves unanswered, goes on to the network, as do requests outside every
//   web view.
// - The document's lifecycle raises ContentLoading (the commit, the top
//   level's or a known iframe's), DOMContentLoaded and NavigationCompleted
//   (the load, or the failure); a change of address within the document
//   raises SourceChanged. (The stand-in makes no arguments for SourceChanged
//   and DOMContentLoaded: a host that handles them is told, as a fault.)
// - chrome.webview.postMessage raises WebMessageReceived (the top-level
//   document) or the frame's WebMessageReceived (an iframe the runtime
//   raised FrameCreated for), with the document's address as Source; the
//   host's PostWebMessageAsJson reaches the frame's current document as a
//   message event. ExecuteScript runs in the top-level document.
// - window.open and links to a new window raise NewWindowRequested with the
//   address and the gesture; the host's answer decides: a web view of its
//   own gets the new page, Handled drops it, neither leaves it to the
//   runtime's own window.
// - window.close() raises WindowCloseRequested; Close of a controller closes
//   its target. Script dialogs: with the default dialogs on, the runtime's
//   own box, which the test answers as the user (onDialog).
// - The browser process ending unexpectedly raises ProcessFailed
//   (BROWSER_PROCESS_EXITED, which the stand-in raises on every web view),
//   a renderer's crash RENDER_PROCESS_EXITED on its web view.
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { consoleText, pipeConnection } from "../../lib/devtools_connection.mjs";
import { linuxPath, waitFor } from "./wine.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const CHROME_WEBVIEW = readFileSync(path.join(here, "..", "stand_in_runtime", "chrome_webview.js"), "utf8");

// COREWEBVIEW2_WEB_RESOURCE_CONTEXT of a request, from the DevTools
// protocol's resource type.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/webview2-idl#corewebview2_web_resource_context
const RESOURCE_CONTEXTS = {
  Document: 1, Stylesheet: 2, Image: 3, Media: 4, Font: 5, Script: 6, XHR: 7, Fetch: 8, TextTrack: 9,
  EventSource: 10, WebSocket: 11, Manifest: 12, SignedExchange: 13, Ping: 14, CSPViolationReport: 15,
};
const CONTEXT_OTHER = 16;

// COREWEBVIEW2_WEB_ERROR_STATUS of a failed navigation, from the network
// error's text; UNEXPECTED_ERROR (16) when no row says.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/webview2-idl#corewebview2_web_error_status
const WEB_ERROR_STATUS = [
  [/ERR_CERT_COMMON_NAME_INVALID/, 1], [/ERR_CERT_DATE_INVALID/, 2], [/ERR_CERT_REVOKED/, 4],
  [/ERR_CERT_/, 5], [/ERR_ADDRESS_UNREACHABLE|ERR_INTERNET_DISCONNECTED/, 11], [/TIMED_OUT/, 7],
  [/ERR_INVALID_RESPONSE|ERR_EMPTY_RESPONSE|ERR_INVALID_HTTP_RESPONSE/, 8], [/ERR_CONNECTION_ABORTED/, 9],
  [/ERR_CONNECTION_RESET/, 10], [/ERR_CONNECTION_CLOSED/, 11], [/ERR_CONNECTION_REFUSED|ERR_CONNECTION_FAILED/, 12],
  [/ERR_NAME_NOT_RESOLVED|ERR_NAME_RESOLUTION_FAILED/, 13], [/ERR_ABORTED/, 14], [/REDIRECT/, 15],
];
const OPERATION_CANCELED = 14;
const UNEXPECTED_ERROR = 16;

// COREWEBVIEW2_PROCESS_FAILED_KIND.
const BROWSER_PROCESS_EXITED = 0;
const RENDER_PROCESS_EXITED = 1;

// How long the browser gets to end after Browser.close before it is killed.
const CLOSE_GRACE_MS = 3000;

// Words of an argument text, split as a command line is (quotes group).
function argumentWords(text) {
  const words = [];
  for (const match of (text ?? "").matchAll(/"([^"]*)"|(\S+)/g)) words.push(match[1] ?? match[2]);
  return words;
}

// One web view of the stand-in's, as the records tell it.
class View {
  constructor(name, launch) {
    this.name = name;
    this.launch = launch;    // the environment (browser) it belongs to
    this.scripts = [];       // the host's added scripts, in order
    this.settings = {};      // the host's puts; WebView2's defaults otherwise
    this.session = null;     // its target's session, once bound
    this.targetId = null;
    this.closed = false;
    this.frames = new Map(); // DevTools frame id → { url, parent, raised }
    this.contexts = new Map(); // execution context id → frame id (a document's main world)
    this.navigations = new Map(); // loader id → { id (the stand-in's), uri, committed, failed, completed }
    this.current = null;     // the navigation whose document shows
    this.console = [];       // the current document's console lines, { type, text }
    this.bound = null;       // resolves once the target runs
  }

  setting(name) {
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2settings
    // (IsScriptEnabled, IsWebMessageEnabled, AreDefaultScriptDialogsEnabled: TRUE by default)
    return this.settings[name] ?? true;
  }
}

export class ChromiumPage {
  // `onDialog(dialog)` answers the runtime's own script dialogs as the user
  // would: dialog is { type, message, defaultPrompt, url, view, shown }, and
  // it returns (or resolves to) true for OK, false for Cancel. Without it
  // every box is cancelled. Every dialog the page opened is kept in
  // `dialogs`, `shown` false for one the runtime did not show.
  constructor(client, { onDialog = null } = {}) {
    this.client = client;
    this.onDialog = onDialog;
    this.dialogs = [];
    this.views = new Map();     // by the stand-in's name
    this.runtimeWindows = [];   // new windows left to the runtime: { targetId, url }
    this.faults = [];           // what the mapping could not do
    this.browser = null;        // the browser of the last environment
    this.launches = 0;          // environments made, a browser each
    this.cdp = null;
    this.stderr = "";
    this.#binding = `__zolviStandIn${randomBytes(6).toString("hex")}`;
    this.#hook = `__zolviStandInHost${randomBytes(6).toString("hex")}`;
    client.onRecord((record) => {
      this.#records = this.#records.then(() => this.#onRecord(record)).catch((failure) => this.#fault(failure));
    });
  }

  #binding;
  #hook;
  #records = Promise.resolve();
  #events = Promise.resolve();
  #sessions = new Map();        // session id → View
  #targets = new Map();         // target id → { sessionId, waiting } of attached page targets
  #attachWaiters = new Map();   // target id → resolve
  #spare = [];                  // page targets of the browser's own, free to bind
  #opens = new Map();           // opener target id → [{ url, userGesture }]
  #popups = new Map();          // opener target id → [{ targetId, sessionId }]
  #dropped = new Set();         // new windows' targets the host turned down
  #nextRef = 1;
  #ended = false;
  #started = null;

  // ---- records of the stand-in: what the host did ----

  #view(name) {
    if (!this.views.has(name)) this.views.set(name, new View(name, this.launches));
    return this.views.get(name);
  }

  async #onRecord(record) {
    const view = record.view ? this.#view(record.view) : null;
    switch (record.event) {
      case "environment":
        this.#started = this.#launch(record);
        return this.#started;
      case "script":
        view.scripts.push(record.text);
        // Applies to the documents that come after.
        if (view.session) this.#addScript(view, record.text);
        return;
      case "setting":
        if (view) view.settings[record.name] = record.value;
        return;
      case "navigate":
        // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#navigate
        await this.#started;
        if (!view.session) await this.#bind(view, await this.#freeTarget());
        await view.bound;
        this.cdp.send("Page.navigate", { url: record.uri }, view.session).catch((failure) => this.#fault(failure));
        return;
      case "reload":
        // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#reload
        if (view.session && !view.closed) {
          this.cdp.send("Page.reload", {}, view.session).catch((failure) => this.#fault(failure));
        }
        return;
      // Neither waits in line: a page that never answers (its renderer
      // gone) holds up nothing else of the host's.
      case "post":
        this.#deliver(view, record);
        return;
      case "execute-script":
        this.#executeScript(view, record);
        return;
      case "close":
        // Close of the controller: the web view and its page go.
        // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2controller#close
        if (!view || view.closed) return;
        view.closed = true;
        if (view.targetId) this.cdp.send("Target.closeTarget", { targetId: view.targetId }).catch(() => {});
        return;
      default:
        return;
    }
  }

  // ---- the browser ----

  async #launch(environment) {
    // A new environment after the browser ended: nothing of the last one
    // is left.
    for (const view of this.views.values()) if (view.session) view.closed = true;
    for (const table of [this.#sessions, this.#targets, this.#attachWaiters, this.#opens, this.#popups]) table.clear();
    this.#spare = [];
    this.#dropped.clear();
    this.launches += 1;
    const profile = path.join(linuxPath(environment.userDataFolder), "EBWebView");
    // The runtime keeps its browser profile in the user data folder's
    // EBWebView folder.
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/concepts/user-data-folder
    const hostArguments = [...argumentWords(environment.arguments), ...argumentWords(environment.environmentArguments)]
      .filter((word) => !/^--(user-data-dir|remote-debugging-(pipe|port))(=|$)/.test(word));
    const args = [
      "--headless=new",
      ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      // WebView2 has no popup blocker of its own: every window.open raises
      // NewWindowRequested, with IsUserInitiated for the host to judge.
      // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2newwindowrequestedeventargs#get_isuserinitiated
      "--disable-popup-blocking",
      ...hostArguments,
      "--remote-debugging-pipe",
      `--user-data-dir=${profile}`,
      "about:blank",
    ];
    const browser = spawn("chromium", args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
    this.browser = browser;
    browser.stderr.setEncoding("utf8");
    browser.stderr.on("data", (chunk) => {
      this.stderr = (this.stderr + chunk).slice(-20000);
    });
    browser.on("exit", () => this.#browserEnded(browser));
    const cdp = pipeConnection(browser);
    this.cdp = cdp;
    cdp.onEvent((method, params, sessionId) => {
      this.#events = this.#events
        .then(() => (cdp === this.cdp ? this.#onEvent(method, params, sessionId) : undefined))
        .catch((failure) => this.#fault(failure));
    });
    await this.cdp.send("Fetch.enable", { patterns: [{ urlPattern: "*", requestStage: "Request" }] });
    // The platform is a public server in the field; the test's one listens
    // on the loopback, which Chromium's Local Network Access checks would
    // refuse to a page the runtime answered itself (it counts as public).
    // WebView2's reference says nothing of them; the local origin gets the
    // permissions the Linux host grants it.
    await this.cdp.send("Browser.grantPermissions", {
      origin: "http://zolvi.localhost",
      permissions: ["loopbackNetwork", "localNetwork"],
    });
    await this.cdp.send("Target.setAutoAttach", { autoAttach: true, waitForDebuggerOnStart: true, flatten: true });
  }

  #browserEnded(browser) {
    if (browser !== this.browser) return;
    this.cdp?.closed();
    if (this.#ended) return;
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_processfailed
    // The stand-in raises it on every web view of the environment; one that
    // has no page yet counts.
    const open = [...this.views.values()].find((view) => view.launch === this.launches && !view.closed);
    if (open) this.client.send({ do: "process-failed", view: open.name, kind: BROWSER_PROCESS_EXITED });
  }

  // Ends the browser (the client has ended, or the test is done).
  async dispose() {
    this.#ended = true;
    const browser = this.browser;
    if (!browser || browser.exitCode !== null || browser.signalCode !== null) return;
    const gone = new Promise((resolve) => browser.once("exit", resolve));
    this.cdp.send("Browser.close").catch(() => {});
    const timer = setTimeout(() => browser.kill("SIGKILL"), CLOSE_GRACE_MS);
    await gone;
    clearTimeout(timer);
  }

  // A page target nothing is bound to: the browser's first, or a new one.
  async #freeTarget() {
    const spare = this.#spare.shift();
    if (spare) return spare;
    const { targetId } = await this.cdp.send("Target.createTarget", { url: "about:blank" });
    return this.#attached(targetId);
  }

  #attached(targetId) {
    if (this.#targets.has(targetId)) return Promise.resolve(targetId);
    return new Promise((resolve) => this.#attachWaiters.set(targetId, () => resolve(targetId)));
  }

  // Binds `view` to the page target: the runtime's chrome.webview first,
  // then the host's scripts, then the target may run.
  async #bind(view, targetId) {
    const { sessionId, waiting } = this.#targets.get(targetId);
    view.session = sessionId;
    view.targetId = targetId;
    view.frames.set(targetId, { url: "", parent: null, raised: true });
    this.#sessions.set(sessionId, view);
    const send = (method, params = {}) => this.cdp.send(method, params, sessionId);
    const ready = [
      send("Page.enable"),
      send("Runtime.enable"),
      send("Network.enable"),
      send("Runtime.addBinding", { name: this.#binding }),
      send("Page.addScriptToEvaluateOnNewDocument", {
        source: `(${CHROME_WEBVIEW})(${JSON.stringify(this.#binding)}, ${JSON.stringify(this.#hook)});`,
      }),
      ...view.scripts.map((script) => this.#addScript(view, script)),
      // IsScriptEnabled. https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2settings#put_isscriptenabled
      send("Emulation.setScriptExecutionDisabled", { value: !view.setting("IsScriptEnabled") }),
    ];
    if (waiting) ready.push(send("Runtime.runIfWaitingForDebugger"));
    // A document that starts before the renderer has taken the scripts could
    // run without them: one round trip through it after they were sent.
    view.bound = Promise.all(ready).then(() => (waiting ? undefined : send("Runtime.evaluate", { expression: "0" })));
    await view.bound;
  }

  #addScript(view, script) {
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#addscripttoexecuteondocumentcreated
    return this.cdp.send("Page.addScriptToEvaluateOnNewDocument", { source: script }, view.session);
  }

  // ---- events of the browser: what the page did ----

  async #onEvent(method, params, sessionId) {
    if (method === "Target.attachedToTarget") return this.#onAttached(params);
    if (method === "Target.detachedFromTarget") return this.#onDetached(params);
    if (method === "Fetch.requestPaused") return this.#onRequest(params);
    const view = this.#sessions.get(sessionId);
    if (!view || view.closed) return;
    switch (method) {
      case "Page.frameAttached":
        return this.#onFrameAttached(view, params);
      case "Page.frameNavigated":
        return this.#onFrameNavigated(view, params.frame);
      case "Page.navigatedWithinDocument":
        return this.#onSameDocument(view, params);
      case "Page.frameDetached":
        return this.#onFrameDetached(view, params);
      case "Page.domContentEventFired":
        return this.#onDomContentLoaded(view);
      case "Page.loadEventFired":
        return this.#onLoaded(view);
      case "Page.frameStoppedLoading":
        if (params.frameId === view.targetId) return this.#onStoppedLoading(view);
        return;
      case "Network.responseReceived":
        return this.#onResponse(view, params);
      case "Network.loadingFailed":
        return this.#onLoadingFailed(view, params);
      case "Runtime.executionContextCreated": {
        const { context } = params;
        if (context.auxData?.isDefault) view.contexts.set(context.id, context.auxData.frameId);
        return;
      }
      case "Runtime.executionContextDestroyed":
        view.contexts.delete(params.executionContextId);
        return;
      case "Runtime.executionContextsCleared":
        view.contexts.clear();
        return;
      case "Runtime.bindingCalled":
        if (params.name === this.#binding) return this.#onPageCall(view, params);
        return;
      case "Runtime.consoleAPICalled":
        view.console.push({ type: params.type, text: consoleText(params) });
        return;
      case "Page.windowOpen":
        return this.#onWindowOpen(view, params);
      case "Page.javascriptDialogOpening":
        return this.#onDialog(view, params);
      case "Inspector.targetCrashed":
        // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/webview2-idl#corewebview2_process_failed_kind
        this.client.send({ do: "process-failed", view: view.name, kind: RENDER_PROCESS_EXITED });
        return;
      default:
        return;
    }
  }

  #onAttached({ sessionId, targetInfo, waitingForDebugger }) {
    if (targetInfo.type !== "page") {
      // Workers and the browser's own pages: nothing of the host's.
      this.cdp.send("Runtime.runIfWaitingForDebugger", {}, sessionId).catch(() => {});
      return;
    }
    this.#targets.set(targetInfo.targetId, { sessionId, waiting: waitingForDebugger });
    this.#attachWaiters.get(targetInfo.targetId)?.();
    this.#attachWaiters.delete(targetInfo.targetId);
    const opener = [...this.views.values()].find((view) => view.targetId === targetInfo.openerId);
    if (targetInfo.openerId && !opener) {
      // A new window of a page outside every web view (the runtime's own
      // window's): the runtime's too.
      this.runtimeWindows.push({ targetId: targetInfo.targetId, url: targetInfo.url });
      this.cdp.send("Runtime.runIfWaitingForDebugger", {}, sessionId).catch(() => {});
    } else if (targetInfo.openerId) {
      // A page's new window: paired with its windowOpen, in order.
      const popups = this.#popups.get(targetInfo.openerId) ?? [];
      popups.push({ targetId: targetInfo.targetId, sessionId });
      this.#popups.set(targetInfo.openerId, popups);
      this.#pairNewWindows(targetInfo.openerId);
    } else if (!waitingForDebugger) {
      this.#spare.push(targetInfo.targetId);
    }
  }

  #onDetached({ sessionId }) {
    const view = this.#sessions.get(sessionId);
    if (view) view.closed = true;
  }

  // ---- navigations ----
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/concepts/navigation-events

  async #onRequest(params) {
    const { requestId, request, resourceType, frameId } = params;
    const view = this.#viewOfFrame(frameId);
    const uri = request.url + (request.urlFragment ?? "");
    const resume = () => this.cdp.send("Fetch.continueRequest", { requestId }).catch(() => {});
    if (this.#dropped.has(frameId)) {
      return this.cdp.send("Fetch.failRequest", { requestId, errorReason: "Aborted" }).catch(() => {});
    }
    if (!view || view.closed) return resume();
    if (resourceType === "Document" && frameId === view.targetId) {
      // NavigationStarting, before the request; a redirect raises it again
      // with the same navigation id, and a host that cancels stops it.
      // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_navigationstarting
      const loaderId = params.networkId ?? requestId;
      const earlier = params.redirectedRequestId ? view.navigations.get(loaderId) : null;
      const navigation = earlier ?? { uri, committed: false, failed: null, completed: false };
      navigation.uri = uri;
      view.navigations.set(loaderId, navigation);
      const ref = this.#nextRef++;
      const started = this.#result("navigation-starting", ref);
      // IsUserInitiated: the protocol does not say whether a gesture led to
      // the navigation; the harsher answer is that none did.
      this.client.send({
        do: "navigation-starting",
        view: view.name,
        uri,
        redirected: Boolean(earlier),
        ...(earlier ? { navigation: earlier.id } : {}),
        ref,
      });
      navigation.started = started.then((answer) => {
        navigation.id = answer.navigation;
        return answer;
      });
      const answer = await navigation.started;
      // The settings the host left for the document that comes: IsScriptEnabled
      // now, IsWebMessageEnabled at the commit.
      // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2settings#put_isscriptenabled
      this.cdp.send("Emulation.setScriptExecutionDisabled", { value: !view.setting("IsScriptEnabled") }, view.session)
        .catch(() => {});
      if (answer.cancel) {
        navigation.failed = OPERATION_CANCELED;
        return this.cdp.send("Fetch.failRequest", { requestId, errorReason: "Aborted" }).catch(() => {});
      }
    }
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_webresourcerequested
    const context = RESOURCE_CONTEXTS[resourceType] ?? CONTEXT_OTHER;
    const ref = this.#nextRef++;
    const answered = this.#result("response", ref);
    this.client.send({
      do: "request",
      view: view.name,
      frame: this.#standInFrame(view, frameId),
      uri: request.url,
      method: request.method,
      context,
      ref,
    });
    // Not awaited in order: a host that defers its answer holds this
    // request only.
    answered.then((response) => {
      if (response.network) return resume();
      // The response as the host made it: its status, reason, headers
      // (CRLF-separated "name: value" lines) and the stream's bytes.
      // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2environment#createwebresourceresponse
      const responseHeaders = response.headers
        .split("\r\n")
        .filter(Boolean)
        .map((line) => ({ name: line.slice(0, line.indexOf(":")), value: line.slice(line.indexOf(":") + 1).trim() }));
      return this.cdp
        .send("Fetch.fulfillRequest", {
          requestId,
          responseCode: response.status,
          ...(response.reason ? { responsePhrase: response.reason } : {}),
          responseHeaders,
          body: response.body,
        })
        // A request whose page has gone meanwhile (its renderer ended)
        // takes no answer.
        .catch(() => {});
    }, (failure) => this.#fault(failure));
  }

  // The frame of the stand-in's a page frame is in: "main", an iframe the
  // runtime raised FrameCreated for, or the nearest such one above it.
  #standInFrame(view, frameId) {
    for (let id = frameId; id && id !== view.targetId; id = view.frames.get(id)?.parent) {
      if (view.frames.get(id)?.raised) return id;
    }
    return "main";
  }

  #viewOfFrame(frameId) {
    for (const view of this.views.values()) if (view.frames.has(frameId)) return view;
    return null;
  }

  // The navigation of `view` a loader id names; one that asked no network
  // (about:blank, same-origin data) raises its NavigationStarting now, too
  // late to be cancelled.
  async #navigationOf(view, loaderId, uri) {
    let navigation = view.navigations.get(loaderId);
    if (!navigation) {
      navigation = { uri, committed: false, failed: null, completed: false };
      view.navigations.set(loaderId, navigation);
      const ref = this.#nextRef++;
      const started = this.#result("navigation-starting", ref);
      this.client.send({ do: "navigation-starting", view: view.name, uri, redirected: false, ref });
      navigation.started = started.then((answer) => {
        navigation.id = answer.navigation;
        if (answer.cancel) this.#fault(new Error(`the host cancelled ${uri}, which had started before it was asked`));
        return answer;
      });
    }
    await navigation.started;
    return navigation;
  }

  async #onFrameNavigated(view, frame) {
    const url = frame.url + (frame.urlFragment ?? "");
    if (frame.parentId) {
      const known = view.frames.get(frame.id) ?? { parent: frame.parentId, raised: false };
      known.url = url;
      view.frames.set(frame.id, known);
      // The iframe's new document: its frame's ContentLoading.
      // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2frame2#add_contentloading
      if (known.raised) this.client.send({ do: "content-loading", view: view.name, frame: frame.id, uri: url });
      return;
    }
    view.frames.get(view.targetId).url = url;
    for (const [id, child] of view.frames) if (child.parent) view.frames.delete(id);
    const navigation = await this.#navigationOf(view, frame.loaderId, url);
    navigation.committed = true;
    navigation.webMessages = view.setting("IsWebMessageEnabled");
    view.current = navigation;
    view.console = [];
    // SourceChanged, ContentLoading, HistoryChanged: the new document is in.
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_contentloading
    const errorPage = Boolean(frame.unreachableUrl) || url.startsWith("chrome-error:");
    this.client.send({ do: "content-loading", view: view.name, navigation: navigation.id, uri: url, errorPage });
  }

  #onSameDocument(view, { frameId, url }) {
    const frame = view.frames.get(frameId);
    if (!frame) return;
    frame.url = url;
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_sourcechanged
    if (frameId === view.targetId) this.client.send({ do: "same-document", view: view.name, uri: url });
  }

  #onDomContentLoaded(view) {
    const navigation = view.current;
    if (!navigation || navigation.completed) return;
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2_2#add_domcontentloaded
    this.client.send({ do: "dom-content-loaded", view: view.name, navigation: navigation.id });
  }

  #complete(view, navigation, status) {
    if (navigation.completed) return;
    navigation.completed = true;
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs
    this.client.send({
      do: "navigation-completed",
      view: view.name,
      navigation: navigation.id,
      success: status === null,
      status: status ?? 0,
    });
  }

  #onLoaded(view) {
    const navigation = view.current;
    if (navigation) this.#complete(view, navigation, navigation.failed);
  }

  // A navigation that failed, or was answered, and never committed
  // (cancelled, a download, a 204) completes when loading stops, unsuccessful
  // (silent on the last two: the harsher answer); the old document stays. One
  // still on its way goes on.
  async #onStoppedLoading(view) {
    for (const navigation of view.navigations.values()) {
      if (navigation.completed || navigation.committed || !navigation.started) continue;
      if (navigation.failed === null && !navigation.responded) continue;
      await navigation.started;
      this.#complete(view, navigation, navigation.failed ?? UNEXPECTED_ERROR);
    }
  }

  // An HTTP error status ends the navigation unsuccessful, its page shown.
  #onResponse(view, { requestId, type, response }) {
    const navigation = view.navigations.get(requestId);
    if (type !== "Document" || !navigation) return;
    navigation.responded = true;
    if (response.status >= 400) navigation.failed = UNEXPECTED_ERROR;
  }

  #onLoadingFailed(view, { requestId, errorText, canceled }) {
    const navigation = view.navigations.get(requestId);
    if (!navigation || navigation.completed) return;
    const row = WEB_ERROR_STATUS.find(([pattern]) => pattern.test(errorText));
    navigation.failed = canceled ? OPERATION_CANCELED : row ? row[1] : UNEXPECTED_ERROR;
  }

  // ---- frames ----

  #onFrameAttached(view, { frameId, parentFrameId }) {
    view.frames.set(frameId, { url: "", parent: parentFrameId, raised: false });
    // FrameCreated is raised for the top-level document's iframes; deeper
    // ones are not raised on the web view.
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2_4#add_framecreated
    if (parentFrameId !== view.targetId) return;
    view.frames.get(frameId).raised = true;
    this.client.send({ do: "frame-created", view: view.name, frame: frameId });
  }

  #onFrameDetached(view, { frameId, reason }) {
    // A frame swapped into another process is still there.
    if (reason === "swap") return;
    const frame = view.frames.get(frameId);
    view.frames.delete(frameId);
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2frame#add_destroyed
    if (frame?.raised) this.client.send({ do: "frame-destroyed", view: view.name, frame: frameId });
  }

  // ---- messages ----

  #onPageCall(view, { executionContextId, payload }) {
    const frameId = view.contexts.get(executionContextId);
    const frame = view.frames.get(frameId);
    if (!frame) return;
    const call = JSON.parse(payload);
    if (call.kind === "close") {
      // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_windowcloserequested
      if (frameId === view.targetId) this.client.send({ do: "window-close-requested", view: view.name });
      return;
    }
    // A document loaded with IsWebMessageEnabled off posts nothing (the
    // runtime's postMessage would throw; this one's sends to no one).
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2settings#put_iswebmessageenabled
    if (view.current?.webMessages === false) return;
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_webmessagereceived
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2frame2#add_webmessagereceived
    if (frameId !== view.targetId && !frame.raised) return;
    this.client.send({
      do: "message",
      view: view.name,
      frame: frameId === view.targetId ? "main" : frameId,
      source: frame.url,
      json: call.json,
    });
  }

  // PostWebMessageAsJson to the frame's current document; a frame that has
  // moved on to another document since drops it, as the runtime does.
  #deliver(view, { frame, json }) {
    if (!view?.session || view.closed || view.current?.webMessages === false) return;
    const frameId = frame === "main" ? view.targetId : frame;
    const context = [...view.contexts].find(([, id]) => id === frameId)?.[0];
    if (context === undefined) return;
    this.cdp
      .send(
        "Runtime.callFunctionOn",
        {
          functionDeclaration: `function (json) { globalThis[${JSON.stringify(this.#hook)}](json); }`,
          executionContextId: context,
          arguments: [{ value: json }],
        },
        view.session,
      )
      .catch(() => {});
  }

  // ExecuteScript: the JSON of the script's value in the top-level
  // document; "null" for undefined, what JSON cannot carry and a throw.
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#executescript
  async #executeScript(view, { script, ref }) {
    let json = "null";
    try {
      const { result, exceptionDetails } = await this.cdp.send(
        "Runtime.evaluate",
        { expression: script, returnByValue: true, awaitPromise: false },
        view.session,
      );
      if (!exceptionDetails && result.type !== "undefined") json = JSON.stringify(result.value) ?? "null";
    } catch {
      json = "null";
    }
    this.client.send({ do: "script-result", ref, json });
  }

  // ---- new windows ----
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_newwindowrequested

  #onWindowOpen(view, { url, userGesture }) {
    const opens = this.#opens.get(view.targetId) ?? [];
    opens.push({ url, userGesture, opener: view });
    this.#opens.set(view.targetId, opens);
    this.#pairNewWindows(view.targetId);
  }

  #pairNewWindows(openerId) {
    const opens = this.#opens.get(openerId) ?? [];
    const popups = this.#popups.get(openerId) ?? [];
    while (opens.length && popups.length) this.#newWindow(opens.shift(), popups.shift());
  }

  async #newWindow({ url, userGesture, opener }, { targetId, sessionId }) {
    const ref = this.#nextRef++;
    const answered = this.#result("new-window", ref);
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2newwindowrequestedeventargs
    this.client.send({ do: "new-window", view: opener.name, uri: url, userInitiated: userGesture, ref });
    const answer = await answered;
    // Everything the host did before it answered (the new web view's
    // scripts, filters, settings) is taken in first.
    await this.#records;
    if (answer.newWindow) {
      // The host's web view shows the new page.
      // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2newwindowrequestedeventargs#put_newwindow
      const view = this.#view(answer.newWindow);
      if (view.session) {
        this.#fault(new Error(`${view.name} was handed over as a new window but already shows a page`));
        this.#dropped.add(targetId);
        await this.cdp.send("Runtime.runIfWaitingForDebugger", {}, sessionId).catch(() => {});
        return this.cdp.send("Target.closeTarget", { targetId }).catch(() => {});
      }
      return this.#bind(view, targetId);
    }
    if (answer.handled) {
      // Handled without a web view: no window opens. The page that asked
      // waits for the new window to run, so it runs, asking nothing of the
      // network, and is closed.
      this.#dropped.add(targetId);
      await this.cdp.send("Runtime.runIfWaitingForDebugger", {}, sessionId).catch(() => {});
      return this.cdp.send("Target.closeTarget", { targetId }).catch(() => {});
    }
    // Neither: the runtime's own window shows it, outside every web view of
    // the host's.
    this.runtimeWindows.push({ targetId, url });
    return this.cdp.send("Runtime.runIfWaitingForDebugger", {}, sessionId).catch(() => {});
  }

  // ---- script dialogs ----

  async #onDialog(view, params) {
    // With the default dialogs on, the runtime's own box, answered by the
    // user. Off, the runtime raises ScriptDialogOpening to a handler the
    // host added, which this stand-in does not raise; without a handler
    // the reference is silent, and the box is cancelled.
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2settings#put_aredefaultscriptdialogsenabled
    const shown = view.setting("AreDefaultScriptDialogsEnabled");
    const dialog = {
      type: params.type, message: params.message, defaultPrompt: params.defaultPrompt, url: params.url, view: view.name, shown,
    };
    this.dialogs.push(dialog);
    let accept = false;
    if (shown) {
      accept = Boolean(await this.onDialog?.(dialog));
    } else if (this.client.records.some((r) => r.event === "handler" && r.name === "ScriptDialogOpening" && r.view === view.name)) {
      this.#fault(new Error("the host handles ScriptDialogOpening, which this stand-in does not raise"));
    }
    await this.cdp.send("Page.handleJavaScriptDialog", { accept }, view.session).catch(() => {});
  }

  // ---- what tests use ----

  // The stand-in's record `event` carrying `ref`.
  #result(event, ref) {
    return this.client.next(`the stand-in's ${event} ${ref}`, (r) => r.event === event && r.ref === ref);
  }

  #fault(failure) {
    this.faults.push(String(failure?.stack ?? failure));
  }

  // The first open web view the host navigated: the window's.
  get main() {
    for (const view of this.views.values()) if (view.session && !view.closed) return view;
    return null;
  }

  // Waits until `view` (the window's by default) has completed a navigation
  // to an address that `match` accepts (a prefix, or a function), with its
  // document loaded.
  async loaded(match = "http://zolvi.localhost/", { view = null } = {}) {
    const accepts = typeof match === "function" ? match : (uri) => uri.startsWith(match);
    return waitFor(`a page at ${match}`, () => {
      const shown = view ?? this.main;
      const current = shown?.current;
      return current?.completed && accepts(current.uri) && shown;
    });
  }

  // The value of `fn(...args)` in the top-level document of `view` (the
  // window's by default), awaited; throws what the page threw.
  async evaluate(fn, ...args) {
    return this.evaluateIn(this.main, fn, ...args);
  }

  evaluateIn(view, fn, ...args) {
    return this.cdp.evaluate(view.session, fn, ...args);
  }

  // Waits until `fn(...args)` in the page gives something truthy; gives it.
  async until(what, fn, ...args) {
    return waitFor(what, () => this.evaluate(fn, ...args).catch(() => null));
  }

  // A left click in the middle of the element `selector` shows, as the
  // user's mouse gives it (a user gesture).
  async click(selector, { view = null } = {}) {
    const target = view ?? this.main;
    const box = await this.evaluateIn(target, (s) => {
      const element = document.querySelector(s);
      if (!element) return null;
      element.scrollIntoView({ block: "center" });
      const { x, y, width, height } = element.getBoundingClientRect();
      return { x: x + width / 2, y: y + height / 2 };
    }, selector);
    if (!box) throw new Error(`no ${selector} on the page`);
    for (const type of ["mousePressed", "mouseReleased"]) {
      await this.cdp.send(
        "Input.dispatchMouseEvent",
        { type, x: box.x, y: box.y, button: "left", buttons: type === "mousePressed" ? 1 : 0, clickCount: 1 },
        target.session,
      );
    }
  }

  // Clicks into the field `selector`, selects what it holds and types
  // `text` over it, as the keyboard would.
  async type(selector, text) {
    await this.click(selector);
    await this.evaluate((s) => document.querySelector(s).select(), selector);
    if (text === "") {
      await this.key("Delete");
    } else {
      await this.cdp.send("Input.insertText", { text }, this.main.session);
    }
  }

  // One key pressed and let go: "Enter", "Delete".
  async key(name) {
    const codes = { Enter: 13, Delete: 46 };
    const text = name === "Enter" ? "\r" : undefined;
    await this.cdp.send("Input.dispatchKeyEvent", {
      type: "keyDown", key: name, code: name, windowsVirtualKeyCode: codes[name], ...(text ? { text } : {}),
    }, this.main.session);
    await this.cdp.send("Input.dispatchKeyEvent", {
      type: "keyUp", key: name, code: name, windowsVirtualKeyCode: codes[name],
    }, this.main.session);
  }
}
