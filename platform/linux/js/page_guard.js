// Put into every document of the window: keeps the page from zooming with
// Ctrl and the keyboard or the wheel, and keeps a file dropped on the window
// from replacing the page, as the window's settings ask. The host writes the
// settings below when it starts.
(() => {
  "use strict";
  const settings = __ZOLVI_PAGE_GUARD__;
  if (Object.prototype.hasOwnProperty.call(globalThis, "__zolviPageGuard")) return;
  Object.defineProperty(globalThis, "__zolviPageGuard", { value: true });

  const options = { capture: true, passive: false };
  if (!settings.zoomKeys) {
    const zoomKeys = new Set(["+", "=", "-", "_", "0"]);
    addEventListener("keydown", (event) => {
      if ((event.ctrlKey || event.metaKey) && zoomKeys.has(event.key)) event.preventDefault();
    }, options);
    addEventListener("wheel", (event) => {
      if (event.ctrlKey) event.preventDefault();
    }, options);
  }
  if (!settings.fileDropsToPage) {
    const carriesFiles = (event) => !!event.dataTransfer && Array.from(event.dataTransfer.types).includes("Files");
    for (const type of ["dragenter", "dragover", "drop"]) {
      addEventListener(type, (event) => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        event.stopImmediatePropagation();
        event.dataTransfer.dropEffect = "none";
      }, options);
    }
  }
})();
