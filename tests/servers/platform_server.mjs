// A stand-in for the platform server, for the browser tests: HTTPS on
// 127.0.0.1 with the test CA's server certificate. It answers the CORS
// preflight from the client's local origin (and from no other origin),
// answers POST /api/auth/login with a reply the test chooses, records every
// request it sees, and serves the platform's start page at "/", which reads
// the session token from the address fragment and shows it.
//
// In a test:
//   const server = await startPlatformServer({ port: 47443 });
//   server.setReply({ status: 200, json: { token: "t0k3n" } });
//   ... server.requests ...
//   await server.stop();
//
// From a shell (serves a token to every sign-in until the time limit):
//   node tests/servers/platform_server.mjs [port]
//
// Bounded: the server stops by itself after `lifetimeMs` or `maxRequests`
// requests, whichever comes first, and stop() ends every held or endless
// reply. It listens on 127.0.0.1 only.

import { pathToFileURL } from "node:url";

import { createTestHttpsServer, defaultCertDir, listenOnLoopback } from "./tls.mjs";

export const LOCAL_ORIGIN = "http://zolvi.localhost";
const BODY_RECORD_LIMIT = 1024 * 1024;

// The platform's start page: takes the token from "#token=<encoded>", shows
// it, and removes nothing (tests read the address too).
const START_PAGE = `<!DOCTYPE html>
<html lang="en">
<head><meta charset="UTF-8"><title>Zolvi Platform</title></head>
<body style="background:#0a0e14;color:#e8eef5;font-family:sans-serif;padding:40px">
<h1>Platform</h1>
<p>Signed in with token: <code id="token"></code></p>
<script>
  const match = /^#token=(.*)$/.exec(location.hash);
  document.getElementById("token").textContent = match ? decodeURIComponent(match[1]) : "";
</script>
</body>
</html>
`;

function corsHeaders(origin) {
  return origin === LOCAL_ORIGIN ? { "Access-Control-Allow-Origin": LOCAL_ORIGIN, Vary: "Origin" } : { Vary: "Origin" };
}

// Reply descriptions accepted by setReply():
//   { status, json }                 JSON body (any value, sent as JSON text)
//   { status, body, contentType }    body sent as given (text or Buffer)
//   { hold: true, ...reply }         the reply waits until release() is called
//   { drop: true }                   the connection is cut in the middle of the body
//   { hugeBytes: n, status }         a valid JSON body of about n bytes, sent in
//                                    chunks without Content-Length
//   { endless: true, status }        headers and the start of a body, then nothing
//                                    more until the server stops
// or a function that is given each sign-in request's record and returns one
// of them.
export class PlatformServer {
  #server;
  #reply = { status: 200, json: { token: "test-token" } };
  #held = [];
  #endless = new Set();
  #lifetimeTimer;
  #maxRequests;
  #stopped = false;
  #waiters = [];

  /** Every request seen, in arrival order: method, path, requestLine, headers, rawHeaders, body. */
  requests = [];
  port = 0;

  constructor({ certDir = defaultCertDir(), maxRequests = 2000 } = {}) {
    this.#maxRequests = maxRequests;
    this.#server = createTestHttpsServer(certDir);
    this.#server.on("request", (req, res) => this.#onRequest(req, res));
  }

  get origin() {
    return `https://127.0.0.1:${this.port}`;
  }

  async listen(port, lifetimeMs) {
    this.port = await listenOnLoopback(this.#server, port);
    this.#lifetimeTimer = setTimeout(() => this.stop(), lifetimeMs);
    this.#lifetimeTimer.unref();
    return this;
  }

  /** Forgets the recorded requests and goes back to the default reply. */
  reset() {
    for (const { res } of this.#held) {
      res.destroy();
    }
    this.#held = [];
    this.requests.length = 0;
    this.#reply = { status: 200, json: { token: "test-token" } };
  }

  /** Chooses the reply to every following sign-in request. */
  setReply(reply) {
    this.#reply = reply;
  }

  /** Sends the replies that are waiting because they were set with hold. */
  release() {
    const held = this.#held;
    this.#held = [];
    for (const { send } of held) {
      send();
    }
  }

  /** The sign-in requests seen so far. */
  get logins() {
    return this.requests.filter((r) => r.method === "POST" && r.path === "/api/auth/login");
  }

  /** Resolves once a recorded request satisfies `predicate` (checked on every arrival). */
  waitForRequest(predicate) {
    const found = this.requests.find(predicate);
    if (found) {
      return Promise.resolve(found);
    }
    return new Promise((resolve) => this.#waiters.push({ predicate, resolve }));
  }

  /** Resolves once `count` held replies are waiting. */
  async waitForHeld(count = 1) {
    while (this.#held.length < count && !this.#stopped) {
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }

  /** How many endless replies still have their connection open. */
  get openEndless() {
    return this.#endless.size;
  }

  /** Resolves once every endless reply's connection has been closed by the client. */
  async waitForEndlessClosed() {
    while (this.#endless.size > 0 && !this.#stopped) {
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }

  async stop() {
    if (this.#stopped) {
      return;
    }
    this.#stopped = true;
    clearTimeout(this.#lifetimeTimer);
    this.#held = [];
    for (const res of this.#endless) {
      res.destroy();
    }
    this.#endless.clear();
    await new Promise((resolve) => {
      this.#server.close(() => resolve());
      this.#server.closeAllConnections();
    });
  }

  #onRequest(req, res) {
    const chunks = [];
    let size = 0;
    req.on("data", (chunk) => {
      size += chunk.length;
      if (size <= BODY_RECORD_LIMIT) {
        chunks.push(chunk);
      }
    });
    req.on("end", () => {
      const record = {
        method: req.method,
        path: req.url,
        requestLine: `${req.method} ${req.url} HTTP/${req.httpVersion}`,
        headers: req.headers,
        rawHeaders: req.rawHeaders,
        body: Buffer.concat(chunks).toString("utf8"),
      };
      this.requests.push(record);
      this.#waiters = this.#waiters.filter((w) => {
        if (w.predicate(record)) {
          w.resolve(record);
          return false;
        }
        return true;
      });
      if (this.requests.length >= this.#maxRequests) {
        res.on("finish", () => this.stop());
      }
      this.#route(req, res, record);
    });
  }

  #route(req, res, record) {
    const origin = req.headers.origin;
    const pathname = req.url.split("?")[0];

    if (pathname === "/api/auth/login" && req.method === "OPTIONS") {
      if (origin !== LOCAL_ORIGIN) {
        res.writeHead(403, { "Content-Type": "text/plain" }).end("origin not allowed");
        return;
      }
      res.writeHead(204, {
        ...corsHeaders(origin),
        "Access-Control-Allow-Methods": "POST",
        "Access-Control-Allow-Headers": "Content-Type",
        "Access-Control-Max-Age": "0",
      });
      res.end();
      return;
    }
    if (pathname === "/api/auth/login" && req.method === "POST") {
      const reply = typeof this.#reply === "function" ? this.#reply(record) : this.#reply;
      this.#answerLogin(res, reply, corsHeaders(origin));
      return;
    }
    if (pathname === "/" && req.method === "GET") {
      res.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
      res.end(START_PAGE);
      return;
    }
    res.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
  }

  #answerLogin(res, reply, cors) {
    if (reply.hold) {
      const { hold, ...rest } = reply;
      this.#held.push({ res, send: () => this.#answerLogin(res, rest, cors) });
      return;
    }
    if (reply.drop) {
      // Cut in the middle of the body: the browser has started reading a
      // reply, so it does not send the request again.
      res.writeHead(reply.status ?? 200, { ...cors, "Content-Type": "application/json", "Content-Length": "100" });
      res.write('{"token":"cut', () => res.destroy());
      return;
    }
    const status = reply.status ?? 200;
    if (reply.endless) {
      res.writeHead(status, { ...cors, "Content-Type": "application/json" });
      res.write('{"token": "never-finished');
      this.#endless.add(res);
      res.on("close", () => this.#endless.delete(res));
      return;
    }
    if (reply.hugeBytes) {
      this.#sendHuge(res, status, reply.hugeBytes, cors);
      return;
    }
    let body;
    let contentType;
    if ("json" in reply) {
      body = JSON.stringify(reply.json);
      contentType = "application/json";
    } else {
      body = reply.body ?? "";
      contentType = reply.contentType ?? "text/plain";
    }
    res.writeHead(status, { ...cors, "Content-Type": contentType });
    res.end(body);
  }

  // {"error":"xxxx...","token":"..."}: valid JSON whose token would count, so
  // only a size limit on the client's side keeps it from signing in.
  #sendHuge(res, status, bytes, cors) {
    res.writeHead(status, { ...cors, "Content-Type": "application/json" });
    const piece = Buffer.alloc(64 * 1024, "x");
    let left = bytes;
    res.write('{"error":"');
    const pump = () => {
      while (left > 0) {
        const n = Math.min(left, piece.length);
        left -= n;
        if (!res.write(n === piece.length ? piece : piece.subarray(0, n))) {
          res.once("drain", pump);
          return;
        }
      }
      res.end('","token":"huge-token"}');
    };
    res.on("close", () => {
      left = 0;
    });
    pump();
  }
}

/** Starts a platform server on 127.0.0.1:`port` (0 picks a free port). */
export async function startPlatformServer({ port = 0, lifetimeMs = 10 * 60 * 1000, ...options } = {}) {
  const server = new PlatformServer(options);
  return server.listen(port, lifetimeMs);
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const port = Number(process.argv[2] ?? 47443);
  const server = await startPlatformServer({ port });
  console.log(`platform server on ${server.origin} (stops by itself in 10 minutes)`);
  const stop = () => server.stop().then(() => process.exit(0));
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
}
