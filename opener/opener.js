// The link opener's member of ScriptBridge: open addresses and files with the
// system's default handlers, show items in the file manager. The shell checks
// every call against the page's grants and the opener's address scope.
(() => {
  "use strict";
  const bridge = globalThis.ScriptBridge;
  if (!bridge) return;
  const { invoke } = bridge.core;

  bridge.opener = Object.freeze({
    openUrl: (url, openWith) => invoke("plugin:opener|open_url", { url, with: openWith }),
    openPath: (path, openWith) => invoke("plugin:opener|open_path", { path, with: openWith }),
    revealItemInDir: (paths) =>
      invoke("plugin:opener|reveal_item_in_dir", { paths: typeof paths === "string" ? [paths] : paths }),
  });
})();
