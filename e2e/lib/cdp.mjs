// A DevTools connection of its own to the client's runtime, for windows that
// Playwright may never report. Some runtime versions now and then leave a
// window's move to a new document unreported; Playwright waits for that move
// before it reports a page, and names the page by the document before it.
// The runtime's own target list and a session per window do not depend on
// it.
//
//   const cdp = await connectCdp(client.endpoint);
//   cdp.on("Target.attachedToTarget", (params, sessionId) => ...);
//   const [window] = await cdp.pagesAt("http://zolvi.localhost/");
//   const session = await cdp.attach(targetId);
//   await cdp.evaluate(session, () => document.title);
//   cdp.close();

import WebSocket from "ws";

export async function connectCdp(endpoint) {
  const socket = new WebSocket(endpoint, { perMessageDeflate: false });
  await new Promise((resolve, reject) => {
    socket.once("open", resolve);
    socket.once("error", reject);
  });
  return new CdpConnection(socket);
}

class CdpConnection {
  #socket;
  #nextId = 1;
  #waiting = new Map(); // id → { resolve, reject, method }
  #listeners = new Map(); // method → [listener]

  constructor(socket) {
    this.#socket = socket;
    socket.on("message", (data) => this.#receive(JSON.parse(data.toString())));
    socket.on("close", () => {
      for (const { reject, method } of this.#waiting.values()) reject(new Error(`${method}: the connection closed`));
      this.#waiting.clear();
    });
  }

  // The command's result; rejects with the runtime's error message.
  send(method, params = {}, sessionId = undefined) {
    const id = this.#nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.#waiting.set(id, { resolve, reject, method });
      this.#socket.send(JSON.stringify(message));
    });
  }

  // Calls `listener(params, sessionId)` for every event `method`.
  on(method, listener) {
    if (!this.#listeners.has(method)) this.#listeners.set(method, []);
    this.#listeners.get(method).push(listener);
  }

  // A session attached to the target (flat mode: commands name it).
  async attach(targetId) {
    const { sessionId } = await this.send("Target.attachToTarget", { targetId, flatten: true });
    return sessionId;
  }

  // The value of `fn()` in the main document of the session's target,
  // awaited when it is a promise; throws what the page threw.
  async evaluate(sessionId, fn) {
    const { result, exceptionDetails } = await this.send(
      "Runtime.evaluate",
      { expression: `(${fn})()`, awaitPromise: true, returnByValue: true },
      sessionId,
    );
    if (exceptionDetails) {
      throw new Error(`the page threw: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    }
    return result.value;
  }

  // The target ids of the windows whose address starts with `prefix`, as
  // the runtime lists them.
  async pagesAt(prefix) {
    const { targetInfos } = await this.send("Target.getTargets");
    return targetInfos
      .filter((target) => target.type === "page" && target.url.startsWith(prefix))
      .map((target) => target.targetId);
  }

  close() {
    this.#socket.close();
  }

  #receive(message) {
    if (message.id !== undefined) {
      const waiting = this.#waiting.get(message.id);
      if (!waiting) return;
      this.#waiting.delete(message.id);
      if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
      else waiting.resolve(message.result);
      return;
    }
    for (const listener of this.#listeners.get(message.method) ?? []) listener(message.params, message.sessionId);
  }
}

// The text of a console call as the page would print it.
export function consoleText(params) {
  return params.args.map((arg) => ("value" in arg ? String(arg.value) : arg.description ?? "")).join(" ");
}
