// What the web view host is asked for one window of the configuration: its
// profile folder, browser arguments, size limits, page behaviour and where it
// goes on the screen. Main thread.
#pragma once

#include "app/shell_config.h"
#include "base/result.h"
#include "platform/web_view_host.h"

namespace zolvi::app {

// The host's options for `window`, whose first page is `start_url`. Fails
// when the profile folder cannot be named (the system's message).
Result<platform::WebViewOptions> web_view_options(const ShellConfig& config, const WindowSpec& window,
                                                  std::string start_url);

}  // namespace zolvi::app
