// A scripted update server for tests: HTTPS on 127.0.0.1 with the test CA's
// server certificate ($ZOLVI_TEST_DIR/testca, or --cert-dir). Every request is
// answered by the first rule whose `path` matches the request's path and
// query ("*" at the end of a rule's path matches any rest); requests that no
// rule matches get 404.
//
// A rule:
//   { path, status = 200 }                          status only, empty body
//   { path, status, json }                          a JSON body
//   { path, status, body, contentType }             a body sent as given
//   { path, status, bodyBytes }                     a body of that many "z"s
//   { path, status, bodyBase64 }                    a body of these bytes
//   { path, status, nestedArrays }                  a JSON body of that many
//                                                   arrays, one inside the other
//   { path, status, file }                          that file's bytes (streamed
//                                                   unless shaped as below)
//   { path, status, streamBytes }                   that many "z"s, made while
//                                                   they are sent (for bodies
//                                                   too large to hold)
//   { path, status, headers: {name: value} }        extra response headers
//   { path, ..., delayMs }                          the head waits that long
//   { path, ..., bodyDelayMs }                      the head and the first half
//                                                   of the body, then a wait
//                                                   before the rest
//   { path, redirect: location, status = 302 }      a redirect
//   { path, ..., holdAfterBytes }                   the head and that many
//                                                   bytes of the body, then
//                                                   the rest once the test
//                                                   calls releaseHeld()
//   { path, ..., chunked: true, chunkSize = 4096 }  no Content-Length: chunked
//                                                   encoding, one write per
//                                                   piece, each on a later turn
//   { path, ..., rawHeaders: [[name, value], ...] } the status line and exactly
//                                                   these headers (no
//                                                   Content-Length unless
//                                                   listed), the body, then the
//                                                   connection closes
//   { path, ..., closeAfterBytes }                  the head with the whole
//                                                   length, that many bytes of
//                                                   the body, then the
//                                                   connection is cut
//   { path, ..., stallAfterBytes }                  the head and that many bytes
//                                                   of the body, then nothing
//                                                   until the server stops
//   { path, ..., trickleMs }                        the head with the whole
//                                                   length, then the body one
//                                                   byte every that many ms
//   { path, status, endless: true }                 no Content-Length and "z"s
//                                                   without end, as fast as the
//                                                   client takes them, until it
//                                                   goes away
//
// In a Node test:
//   const server = await startUpdateServer({ rules: [...] });
//   ... server.origin, server.requests ...
//   await server.stop();
//
// As a child process (how the C++ tests and the bench use it):
//   node update_server.mjs --port 0 --rules '<JSON list>' [--cert-dir DIR]
//        [--max-requests N] [--lifetime-ms N] [--connect-proxy N]
//        [--proxy-auth '["negotiate", ""]'] [--pac TEXT] [--pac-delay-ms N]
// prints {"port": N} as its first line, then one line per request before it
// is answered: {"method", "url", "headers": [name, value, ...]} (raw header
// pairs as received). With --connect-proxy it also runs that many plain HTTP
// proxies that serve CONNECT to 127.0.0.1 only, adds "proxyPort" (the
// first's) and "proxyPorts" to the first line and reports each tunnel asked
// for as {"connect": "host:port", "proxy": index, "authorization": the
// Proxy-Authorization header or null}; a request to forward is refused and
// reported the same way with its address. --proxy-auth lists what each proxy
// asks: "negotiate" answers every request with 407 and "Proxy-Authenticate:
// Negotiate" (a sign-in it never accepts), "" none. With --pac it serves TEXT
// as a PAC script at http://127.0.0.1:<pacPort>/proxy.pac, "{{proxyN}}" in it
// replaced by "127.0.0.1:<port of proxy N>", adds "pacPort" to the first line
// and reports each fetch as {"pac": path}; --pac-delay-ms holds each answer
// that long. It ends when its standard input closes, on SIGTERM, or by itself
// after the lifetime or the request limit, whichever comes first. It listens
// on 127.0.0.1 only.

import { createReadStream, readFileSync, statSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import { Readable } from "node:stream";
import { pathToFileURL } from "node:url";

import { createTestHttpsServer, defaultCertDir, listenOnLoopback } from "./tls.mjs";

function matches(rule, url) {
  if (rule.path === undefined) return true;
  if (rule.path.endsWith("*")) return url.startsWith(rule.path.slice(0, -1));
  return url === rule.path;
}

export class UpdateServer {
  #server;
  #rules;
  #maxRequests;
  #lifetimeTimer;
  #timers = new Set();
  #held = [];
  #stopped = false;
  #onRequestSeen;
  #onStopped;

  /** Every request seen, in arrival order: { method, url, headers, rawHeaders }. */
  requests = [];
  port = 0;

  constructor({ rules = [], certDir = defaultCertDir(), maxRequests = 1000, onRequest, onStopped } = {}) {
    this.#rules = rules;
    this.#maxRequests = maxRequests;
    this.#onRequestSeen = onRequest;
    this.#onStopped = onStopped;
    this.#server = createTestHttpsServer(certDir);
    this.#server.keepAliveTimeout = 1000;
    this.#server.on("request", (req, res) => this.#onRequest(req, res));
  }

  get origin() {
    return `https://127.0.0.1:${this.port}`;
  }

  /** How many replies a holdAfterBytes rule holds back now. */
  get heldCount() {
    return this.#held.length;
  }

  /** Sends the rest of every reply that a holdAfterBytes rule holds back. */
  releaseHeld() {
    const held = this.#held;
    this.#held = [];
    for (const send of held) send();
  }

  /** Replaces the rules for the requests that follow. */
  setRules(rules) {
    this.#rules = rules;
  }

  async listen(port, lifetimeMs) {
    this.port = await listenOnLoopback(this.#server, port);
    this.#lifetimeTimer = setTimeout(() => this.stop(), lifetimeMs);
    this.#lifetimeTimer.unref();
    return this;
  }

  async stop() {
    if (this.#stopped) return;
    this.#stopped = true;
    clearTimeout(this.#lifetimeTimer);
    for (const timer of this.#timers) clearTimeout(timer);
    this.#timers.clear();
    this.#held = [];
    await new Promise((resolve) => {
      this.#server.close(() => resolve());
      this.#server.closeAllConnections();
    });
    this.#onStopped?.();
  }

  #later(ms, fn) {
    const timer = setTimeout(() => {
      this.#timers.delete(timer);
      fn();
    }, ms);
    this.#timers.add(timer);
  }

  #onRequest(req, res) {
    const record = { method: req.method, url: req.url, headers: req.headers, rawHeaders: req.rawHeaders };
    this.requests.push(record);
    this.#onRequestSeen?.(record);
    if (this.requests.length >= this.#maxRequests) res.on("finish", () => this.stop());
    req.resume();
    const rule = this.#rules.find((r) => matches(r, req.url));
    if (!rule) {
      res.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
      return;
    }
    if (rule.delayMs) this.#later(rule.delayMs, () => this.#answer(res, rule));
    else this.#answer(res, rule);
  }

  // A body that is not held whole: its length and a fresh stream of it.
  static #streamedBody(rule) {
    if (rule.file !== undefined) {
      return { length: statSync(rule.file).size, open: () => createReadStream(rule.file, { highWaterMark: 1 << 20 }) };
    }
    const length = rule.streamBytes;
    const piece = Buffer.alloc(Math.min(length, 1 << 20), "z");
    return {
      length,
      open: () =>
        Readable.from(
          (function* () {
            for (let left = length; left > 0; left -= piece.length) {
              yield left >= piece.length ? piece : piece.subarray(0, left);
            }
          })(),
        ),
    };
  }

  #answerRaw(res, rule, status, bytes) {
    const socket = res.socket;
    const head = [`HTTP/1.1 ${status} ${http.STATUS_CODES[status] ?? "Whatever"}`];
    for (const [name, value] of rule.rawHeaders) head.push(`${name}: ${value}`);
    head.push("Connection: close", "", "");
    socket.write(head.join("\r\n"));
    socket.end(bytes);
  }

  #answerInPieces(res, bytes, size) {
    let offset = 0;
    const next = () => {
      if (res.destroyed) return;
      if (offset >= bytes.length) {
        res.end();
        return;
      }
      const piece = bytes.subarray(offset, offset + size);
      offset += piece.length;
      res.write(piece, () => this.#later(1, next));
    };
    next();
  }

  // Writes while the client reads; ends when the client or the server closes
  // the connection.
  #answerEndlessly(res) {
    const piece = Buffer.alloc(1 << 16, "z");
    const more = () => {
      while (!res.destroyed && !this.#stopped) {
        if (!res.write(piece)) return void res.once("drain", more);
      }
    };
    more();
  }

  #answer(res, rule) {
    if (res.destroyed) return;
    if (rule.redirect !== undefined) {
      res.writeHead(rule.status ?? 302, { Location: rule.redirect }).end();
      return;
    }
    const status = rule.status ?? 200;
    let body = "";
    const headers = { ...(rule.headers ?? {}) };
    if ("json" in rule) {
      body = JSON.stringify(rule.json);
      headers["Content-Type"] ??= "application/json";
    } else if (rule.body !== undefined) {
      body = rule.body;
      if (rule.contentType) headers["Content-Type"] = rule.contentType;
    }
    if (rule.endless) {
      res.writeHead(status, headers);
      this.#answerEndlessly(res);
      return;
    }
    const shaped = ["rawHeaders", "chunked", "closeAfterBytes", "stallAfterBytes", "bodyDelayMs", "trickleMs"].some(
      (k) => k in rule,
    );
    if ((rule.file !== undefined && !shaped) || rule.streamBytes !== undefined) {
      const streamed = UpdateServer.#streamedBody(rule);
      headers["Content-Length"] ??= String(streamed.length);
      res.writeHead(status, headers);
      streamed.open().pipe(res);
      return;
    }
    let bytes = Buffer.from(body);
    if (rule.nestedArrays) bytes = Buffer.from("[".repeat(rule.nestedArrays) + "]".repeat(rule.nestedArrays));
    else if (rule.bodyBytes) bytes = Buffer.alloc(rule.bodyBytes, "z");
    else if (rule.bodyBase64 !== undefined) bytes = Buffer.from(rule.bodyBase64, "base64");
    else if (rule.file !== undefined) bytes = readFileSync(rule.file);
    if (rule.rawHeaders) {
      this.#answerRaw(res, rule, status, bytes);
      return;
    }
    if (rule.chunked) {
      res.writeHead(status, headers);
      this.#answerInPieces(res, bytes, rule.chunkSize ?? 4096);
      return;
    }
    if (status !== 204 && status !== 304) headers["Content-Length"] ??= String(bytes.length);
    res.writeHead(status, headers);
    if (status === 204 || status === 304) {
      res.end();
      return;
    }
    if (rule.closeAfterBytes !== undefined) {
      res.write(bytes.subarray(0, rule.closeAfterBytes), () => res.socket?.destroy());
      return;
    }
    if (rule.trickleMs !== undefined) {
      let offset = 0;
      const next = () => {
        if (res.destroyed) return;
        if (offset >= bytes.length) return void res.end();
        res.write(bytes.subarray(offset, ++offset));
        this.#later(rule.trickleMs, next);
      };
      next();
      return;
    }
    if (rule.stallAfterBytes !== undefined) {
      res.write(bytes.subarray(0, rule.stallAfterBytes));
      return;
    }
    if (rule.holdAfterBytes !== undefined) {
      const first = Math.min(rule.holdAfterBytes, bytes.length);
      res.write(bytes.subarray(0, first));
      this.#held.push(() => {
        if (!res.destroyed) res.end(bytes.subarray(first));
      });
      return;
    }
    if (!rule.bodyDelayMs) {
      res.end(bytes);
      return;
    }
    const half = Math.floor(bytes.length / 2);
    res.write(bytes.subarray(0, half));
    this.#later(rule.bodyDelayMs, () => {
      if (!res.destroyed) res.end(bytes.subarray(half));
    });
  }
}

/**
 * A plain HTTP proxy on 127.0.0.1 that opens CONNECT tunnels to loopback
 * addresses only; anything else is refused, requests to forward included.
 * With `auth` "negotiate" it asks every request for a Negotiate sign-in and
 * never takes one. `onConnect` gets each target (a CONNECT's host and port, a
 * forwarded request's address) and the request's Proxy-Authorization
 * header. Resolves to { port, close() }.
 */
export async function startConnectProxy({ onConnect, auth = "" } = {}) {
  const sockets = new Set();
  const proxy = http.createServer((req, res) => {
    // A request to forward: only ever refused, with the sign-in asked for
    // when the proxy asks for one.
    onConnect?.(req.url, req.headers["proxy-authorization"] ?? null);
    if (auth === "negotiate") res.writeHead(407, { "Proxy-Authenticate": "Negotiate" }).end("sign in first");
    else res.writeHead(405).end();
  });
  // A CONNECT's socket is the handler's from the request on, errors
  // included: a peer may reset it after a refusal (a browser dropping its
  // own background request), or a tunnel's far end may go away.
  const keep = (socket, ...others) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
    socket.on("error", () => {
      socket.destroy();
      for (const other of others) other.destroy();
    });
  };
  proxy.on("connect", (req, client, head) => {
    keep(client);
    onConnect?.(req.url, req.headers["proxy-authorization"] ?? null);
    if (auth === "negotiate") {
      client.end("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Negotiate\r\n" +
        "Content-Length: 0\r\n\r\n");
      return;
    }
    const [host, port] = req.url.split(":");
    if (host !== "127.0.0.1" && host !== "localhost") {
      client.end("HTTP/1.1 403 Forbidden\r\n\r\n");
      return;
    }
    const upstream = net.connect(Number(port), "127.0.0.1", () => {
      client.write("HTTP/1.1 200 Connection Established\r\n\r\n");
      upstream.write(head);
      upstream.pipe(client);
      client.pipe(upstream);
    });
    keep(upstream, client);
    client.on("error", () => upstream.destroy());
  });
  await new Promise((resolve) => proxy.listen(0, "127.0.0.1", resolve));
  return {
    port: proxy.address().port,
    close: () => {
      for (const socket of sockets) socket.destroy();
      proxy.close();
    },
  };
}

/**
 * Serves `script` as a PAC file at http://127.0.0.1:<port>/proxy.pac (and
 * 404 elsewhere), each answer after `delayMs`. `onFetch` gets each path
 * asked for. Resolves to { port, close() }.
 */
export async function startPacServer({ script, delayMs = 0, onFetch } = {}) {
  const timers = new Set();
  const server = http.createServer((req, res) => {
    onFetch?.(req.url);
    const timer = setTimeout(() => {
      timers.delete(timer);
      if (req.url !== "/proxy.pac") return res.writeHead(404).end();
      res.writeHead(200, { "Content-Type": "application/x-ns-proxy-autoconfig" }).end(script);
    }, delayMs);
    timers.add(timer);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    port: server.address().port,
    close: () => {
      for (const timer of timers) clearTimeout(timer);
      server.closeAllConnections();
      server.close();
    },
  };
}

/** Starts an update server on 127.0.0.1:`port` (0 picks a free port). */
export async function startUpdateServer({ port = 0, lifetimeMs = 10 * 60 * 1000, ...options } = {}) {
  const server = new UpdateServer(options);
  return server.listen(port, lifetimeMs);
}

function parseArgs(argv) {
  const options = { port: 0, rules: [], lifetimeMs: 120 * 1000, maxRequests: 1000 };
  for (let i = 0; i < argv.length; i += 2) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error(`${name} needs a value`);
    if (name === "--port") options.port = Number(value);
    else if (name === "--rules") options.rules = JSON.parse(value);
    else if (name === "--cert-dir") options.certDir = value;
    else if (name === "--max-requests") options.maxRequests = Number(value);
    else if (name === "--lifetime-ms") options.lifetimeMs = Number(value);
    else if (name === "--connect-proxy") options.connectProxy = Number(value);
    else if (name === "--proxy-auth") options.proxyAuth = JSON.parse(value);
    else if (name === "--pac") options.pac = value;
    else if (name === "--pac-delay-ms") options.pacDelayMs = Number(value);
    else throw new Error(`unknown option ${name}`);
  }
  return options;
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const { connectProxy = 0, proxyAuth = [], pac, pacDelayMs, ...options } = parseArgs(process.argv.slice(2));
  const print = (value) => process.stdout.write(JSON.stringify(value) + "\n");
  const proxies = [];
  for (let i = 0; i < connectProxy; i++) {
    proxies.push(await startConnectProxy({
      auth: proxyAuth[i] ?? "",
      onConnect: (target, authorization) => print({ connect: target, proxy: i, authorization }),
    }));
  }
  let script = pac;
  proxies.forEach((proxy, i) => {
    script = script?.replaceAll(`{{proxy${i}}}`, `127.0.0.1:${proxy.port}`);
  });
  const pacServer = pac === undefined ? null : await startPacServer({
    script,
    delayMs: pacDelayMs,
    onFetch: (path) => print({ pac: path }),
  });
  const server = await startUpdateServer({
    ...options,
    onRequest: (r) => print({ method: r.method, url: r.url, headers: r.rawHeaders }),
    // Whatever stopped it (the lifetime, the request limit, a signal or the
    // parent going away), the process ends with it.
    onStopped: () => {
      for (const proxy of proxies) proxy.close();
      pacServer?.close();
      process.exit(0);
    },
  });
  const ready = { port: server.port };
  if (proxies.length > 0) {
    ready.proxyPort = proxies[0].port;
    ready.proxyPorts = proxies.map((proxy) => proxy.port);
  }
  if (pacServer) ready.pacPort = pacServer.port;
  print(ready);
  const stop = () => server.stop();
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
  process.stdin.on("end", stop);
  process.stdin.on("error", stop);
  process.stdin.resume();
}
