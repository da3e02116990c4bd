// A DevTools protocol connection over any transport: commands with their
// replies, events to listeners. e2e/lib/cdp.mjs runs it over the runtime's
// WebSocket; the Wine tests' real page (tests/windows/lib/chromium_page.mjs)
// over the pipe of a browser they start themselves (pipeConnection).
//
//   const connection = new DevToolsConnection((text) => socket.send(text));
//   socket.on("message", (data) => connection.receive(data.toString()));
//   socket.on("close", () => connection.closed());
//   const { targetInfos } = await connection.send("Target.getTargets");
//   connection.on("Target.targetCreated", (params, sessionId) => ...);
export class DevToolsConnection {
  #write;
  #nextId = 1;
  #waiting = new Map(); // id → { resolve, reject, method }
  #listeners = new Map(); // method → [listener]
  #everything = [];
  #closed = false;

  // `write(text)` sends one message.
  constructor(write) {
    this.#write = write;
  }

  // The command's result; rejects with the runtime's error message, or when
  // the connection closes first.
  send(method, params = {}, sessionId = undefined) {
    if (this.#closed) return Promise.reject(new Error(`${method}: the connection closed`));
    const id = this.#nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.#waiting.set(id, { resolve, reject, method });
      this.#write(JSON.stringify(message));
    });
  }

  // The value of `fn(...args)` in the main document of the session's
  // target, awaited when it is a promise; `args` go as JSON. Throws what the
  // page threw.
  async evaluate(sessionId, fn, ...args) {
    const { result, exceptionDetails } = await this.send(
      "Runtime.evaluate",
      { expression: `(${fn})(...${JSON.stringify(args)})`, awaitPromise: true, returnByValue: true },
      sessionId,
    );
    if (exceptionDetails) {
      throw new Error(`the page threw: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    }
    return result.value;
  }

  // Calls `listener(params, sessionId)` for every event `method`.
  on(method, listener) {
    if (!this.#listeners.has(method)) this.#listeners.set(method, []);
    this.#listeners.get(method).push(listener);
  }

  // Calls `listener(method, params, sessionId)` for every event.
  onEvent(listener) {
    this.#everything.push(listener);
  }

  // One message from the runtime.
  receive(text) {
    const message = JSON.parse(text);
    if (message.id !== undefined) {
      const waiting = this.#waiting.get(message.id);
      if (!waiting) return;
      this.#waiting.delete(message.id);
      if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
      else waiting.resolve(message.result);
      return;
    }
    for (const listener of this.#listeners.get(message.method) ?? []) listener(message.params, message.sessionId);
    for (const listener of this.#everything) listener(message.method, message.params, message.sessionId);
  }

  // The transport is gone: every waiting command fails.
  closed() {
    this.#closed = true;
    for (const { reject, method } of this.#waiting.values()) reject(new Error(`${method}: the connection closed`));
    this.#waiting.clear();
  }
}

// A connection over the DevTools pipe of `child`, a browser started with
// --remote-debugging-pipe and stdio[3] and stdio[4] as pipes: commands go to
// its fd 3, replies and events come from its fd 4, each message ended by a
// NUL byte.
export function pipeConnection(child) {
  const commands = child.stdio[3];
  const replies = child.stdio[4];
  const connection = new DevToolsConnection((text) => commands.write(text + "\0"));
  commands.on("error", () => {});  // a browser that has gone; closed() tells the waiting
  let pending = Buffer.alloc(0);
  replies.on("data", (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (let end; (end = pending.indexOf(0)) >= 0; ) {
      const text = pending.subarray(0, end).toString("utf8");
      pending = pending.subarray(end + 1);
      connection.receive(text);
    }
  });
  replies.on("close", () => connection.closed());
  return connection;
}

// The text of a console call (Runtime.consoleAPICalled) as the page would
// print it.
export function consoleText(params) {
  return params.args.map((arg) => ("value" in arg ? String(arg.value) : arg.description ?? "")).join(" ");
}
