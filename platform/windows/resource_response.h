// Answers a WebView2 resource request with a reply of the host's.
#pragma once

#include <windows.h>

#include "platform/web_view_host.h"
#include "platform/windows/webview2.h"

namespace zolvi::platform {

// Gives the request of `args` the reply `reply` (status, reason phrase,
// headers, body), made by `environment`. When the reply cannot be made (no
// memory for the body), an empty 500 answers instead: an unanswered request
// would go on to the network.
void respond_with(ICoreWebView2Environment& environment, ICoreWebView2WebResourceRequestedEventArgs& args,
                  const HttpReply& reply);

}  // namespace zolvi::platform
