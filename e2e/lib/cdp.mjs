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

import { DevToolsConnection } from "../../tests/lib/devtools_connection.mjs";

export async function connectCdp(endpoint) {
  const socket = new WebSocket(endpoint, { perMessageDeflate: false });
  await new Promise((resolve, reject) => {
    socket.once("open", resolve);
    socket.once("error", reject);
  });
  return new CdpConnection(socket);
}

class CdpConnection extends DevToolsConnection {
  #socket;

  constructor(socket) {
    super((text) => socket.send(text));
    this.#socket = socket;
    socket.on("message", (data) => this.receive(data.toString()));
    socket.on("close", () => this.closed());
  }

  // A session attached to the target (flat mode: commands name it).
  async attach(targetId) {
    const { sessionId } = await this.send("Target.attachToTarget", { targetId, flatten: true });
    return sessionId;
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
}

// The text of a console call as the page would print it.
export { consoleText } from "../../tests/lib/devtools_connection.mjs";
