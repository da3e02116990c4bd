const SERVER_URL = "@ZOLVI_SERVER_URL@";
const APP_VERSION = "@PROJECT_VERSION@";

// Behaviour of the start page: signs the user in against the platform server
// with one request straight from the page, hands the window over to the
// platform's web app with the session token in the address fragment, and asks
// the client's updater once per load whether a newer release exists.

const LOGIN_PATH = "/api/auth/login";
const HANDOVER_PATH = "/#token=";
const USERNAME_KEY = "zolvi_username";
const PLATFORM_TOKEN_KEY = "vardo_jwt";

const FOCUS_DELAY_MS = 100;
const HANDOVER_DELAY_MS = 500;
// A sign-in reply is a few hundred bytes. A server that stalls or streams
// without end must not keep the form locked, so the whole exchange (connect,
// headers and body) gets a time limit and the body a size limit; hitting
// either is a connection failure like any other.
const LOGIN_TIME_LIMIT_MS = 30000;
const LOGIN_REPLY_LIMIT_BYTES = 1024 * 1024;

const TEXT_FILL_ALL_FIELDS = "Plotëso të gjitha fushat";
const TEXT_LOGIN_FAILED = "Login deshtoi";
const TEXT_CONNECTION_FAILED = "Lidhja deshtoi. Kontrollo internetin.";
const BUTTON_READY = "CONNECT";
const BUTTON_CONNECTING = "CONNECTING...";
const BUTTON_CONNECTED = "CONNECTED";

const UPDATE_QUESTION_HEAD = "Version i ri Zolvi ka dale: v";
const UPDATE_QUESTION_TAIL =
  "A do ta instaloni tani? Aplikacioni do te rinis automatikisht.";

// The platform keeps its session token in this origin's storage under its own
// key; a new start must never reuse it. The remembered user name stays.
function clearJwtOnly() {
  localStorage.removeItem(PLATFORM_TOKEN_KEY);
  sessionStorage.clear();
  console.info("[Zolvi] Session token cleared; remembered username kept");
}

clearJwtOnly();

const form = document.getElementById("login-form");
const usernameInput = document.getElementById("username");
const passwordInput = document.getElementById("password");
const rememberBox = document.getElementById("remember-username");
const submitButton = document.getElementById("submit-btn");
const errorLine = document.getElementById("error-msg");
const versionLabel = document.getElementById("version");

versionLabel.textContent = "v" + APP_VERSION;

function showError(msg) {
  errorLine.textContent = msg;
  errorLine.classList.add("show");
}

function clearError() {
  errorLine.classList.remove("show");
}

function setButton(text, state) {
  submitButton.textContent = text;
  submitButton.disabled = state === "disabled";
}

async function init() {
  checkForUpdate();

  const remembered = localStorage.getItem(USERNAME_KEY);
  if (remembered) {
    usernameInput.value = remembered;
    rememberBox.checked = true;
    setTimeout(() => passwordInput.focus(), FOCUS_DELAY_MS);
  } else {
    setTimeout(() => usernameInput.focus(), FOCUS_DELAY_MS);
  }
}

// Reads the reply body as text, giving up past the size limit. Rejects when
// the connection fails, the time limit aborts the read, or the body is too big.
async function readLimitedText(response) {
  const declared = Number(response.headers.get("Content-Length"));
  if (declared > LOGIN_REPLY_LIMIT_BYTES) {
    throw new Error("reply larger than " + LOGIN_REPLY_LIMIT_BYTES + " bytes");
  }
  if (!response.body) {
    return "";
  }
  const reader = response.body.getReader();
  const chunks = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) {
      break;
    }
    total += value.byteLength;
    if (total > LOGIN_REPLY_LIMIT_BYTES) {
      reader.cancel().catch(() => {});
      throw new Error("reply larger than " + LOGIN_REPLY_LIMIT_BYTES + " bytes");
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return new TextDecoder("utf-8").decode(bytes);
}

// Sends the sign-in request and returns the HTTP status and the parsed JSON
// body. Rejects on any connection, time-limit, size or JSON failure.
async function requestLogin(username, password) {
  const abort = new AbortController();
  const timer = setTimeout(
    () => abort.abort(new Error("no complete reply within " + LOGIN_TIME_LIMIT_MS + " ms")),
    LOGIN_TIME_LIMIT_MS,
  );
  try {
    const response = await fetch(SERVER_URL + LOGIN_PATH, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ username: username, password: password, remember: false }),
      signal: abort.signal,
    });
    const text = await readLimitedText(response);
    return { status: response.status, data: JSON.parse(text) };
  } finally {
    clearTimeout(timer);
  }
}

// Only a string counts as a member's value; a reply that is valid JSON but
// not an object carries no members.
function textMember(data, name) {
  if (data === null || typeof data !== "object" || Array.isArray(data)) {
    return "";
  }
  const value = data[name];
  return typeof value === "string" ? value : "";
}

// The session token of a sign-in reply: a non-empty text, or a number as the
// server wrote it; anything else is no token.
function tokenMember(data) {
  if (data === null || typeof data !== "object" || Array.isArray(data)) {
    return "";
  }
  const value = data.token;
  if (typeof value === "number" && Number.isFinite(value)) {
    return String(value);
  }
  return typeof value === "string" ? value : "";
}

async function onSubmit(event) {
  event.preventDefault();
  clearError();

  const username = usernameInput.value.trim();
  const password = passwordInput.value;
  const remember = rememberBox.checked;

  if (!username || !password) {
    showError(TEXT_FILL_ALL_FIELDS);
    return;
  }

  setButton(BUTTON_CONNECTING, "disabled");

  try {
    const reply = await requestLogin(username, password);
    const token = tokenMember(reply.data);
    const succeeded = reply.status >= 200 && reply.status <= 299 && token !== "";
    if (!succeeded) {
      showError(textMember(reply.data, "error") || TEXT_LOGIN_FAILED);
      setButton(BUTTON_READY, "enabled");
      return;
    }

    // Built before anything is stored, so a token that cannot be encoded
    // (a lone surrogate) fails here and changes nothing.
    const handoverAddress = SERVER_URL + HANDOVER_PATH + encodeURIComponent(token);

    if (remember) {
      localStorage.setItem(USERNAME_KEY, username);
    } else {
      localStorage.removeItem(USERNAME_KEY);
    }

    setButton(BUTTON_CONNECTED, "disabled");
    setTimeout(() => {
      window.location.href = handoverAddress;
    }, HANDOVER_DELAY_MS);
  } catch (err) {
    console.error("[connect]", err);
    showError(TEXT_CONNECTION_FAILED);
    setButton(BUTTON_READY, "enabled");
  }
}

async function checkForUpdate() {
  const bridge = typeof ScriptBridge === "undefined" ? undefined : ScriptBridge;
  if (!bridge || !bridge.updater) {
    console.info("[update] Updater not available (page is not running in the client)");
    return;
  }

  try {
    const update = await bridge.updater.check();
    if (update && update.available) {
      console.log("[update] New version available:", update.version);
      const question = UPDATE_QUESTION_HEAD + update.version + "\n\n" + UPDATE_QUESTION_TAIL;
      if (window.confirm(question)) {
        await update.downloadAndInstall();
      }
    } else {
      console.log("[update] No updates available");
    }
  } catch (err) {
    console.warn("[update] Check failed:", err);
  }
}

init();

form.addEventListener("submit", onSubmit);
