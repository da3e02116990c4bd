// The link hook: a link meant for a new window (target "_blank", or any link
// clicked with Ctrl or Shift) opens in the default browser through the link
// opener instead of inside the client's window. Web, mail and telephone
// addresses only; every other link is left to the web view. The opener's
// answer is not awaited, and a refusal shows nowhere on the page.
//
// Only HTML <a> elements count as links here; an SVG <a> is left to the web
// view. Links inside open shadow trees count; a closed shadow tree hides its
// nodes from a listener on the window, so its links are left to the web view
// as well. "_blank" is recognised in any letter case, as browsers do.
(() => {
  "use strict";
  // Runs before the page's own scripts: keep what the hook relies on, so a
  // page that replaces these globals does not change what a link is.
  const Anchor = globalThis.HTMLAnchorElement;
  const URLParser = globalThis.URL;
  const installed = Symbol.for("zolvi.opener.linkHook");
  if (typeof Anchor !== "function" || globalThis[installed]) return;
  Object.defineProperty(globalThis, installed, { value: true });

  const divertedSchemes = new Set(["http:", "https:", "mailto:", "tel:"]);

  const onClick = (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node instanceof Anchor);
    if (!anchor || !anchor.hasAttribute("href")) return;
    const newWindow = anchor.target.toLowerCase() === "_blank";
    if (!newWindow && !event.ctrlKey && !event.shiftKey) return;

    let address;
    try {
      address = new URLParser(anchor.href);
    } catch {
      return;
    }
    if (!divertedSchemes.has(address.protocol)) return;
    const opener = globalThis.ScriptBridge?.opener;
    if (typeof opener?.openUrl !== "function") return;

    event.preventDefault();
    try {
      Promise.resolve(opener.openUrl(address.href)).catch(() => {});
    } catch {
      // A refusal is no business of the page.
    }
  };

  globalThis.addEventListener("click", onClick);
})();
