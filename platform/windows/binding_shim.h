// The scripts the WebView2 backend puts into every document, in order: first
// the binding shim (binding_shim.js), which turns each binding name into a
// global function that posts to the host, then the host's own scripts.
// For the Windows sources and their tests. Any thread.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace zolvi::platform {

// binding_shim.js is one function expression; the names reach it as the
// JSON array it is called with, written after its last line, so no comment
// or string inside the shim can take them in.
std::string binding_shim_script(std::span<const std::string> bindings);

// The shim for `bindings`, then `scripts` unchanged.
std::vector<std::string> scripts_for_every_document(std::span<const std::string> bindings,
                                                    std::span<const std::string> scripts);

}  // namespace zolvi::platform
