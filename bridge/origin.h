// Decides whether a bridge call comes from a local page.
//
// The address is the one the web view runtime reports for the frame that owns
// the calling execution context; nothing the page sends takes part. It is read
// the way the browser reads it (base/url.h). A page is local when its address
// has scheme http, the local host name and no port, or lies under the start
// address; every other page is remote, and so is any address that cannot be
// read or carries credentials (about:blank, data:, blob: and srcdoc frames
// included). Pure function, safe from any thread.
#pragma once

#include <string_view>

#include "bridge/grants.h"

namespace zolvi::bridge {

CallOrigin classify_origin(std::string_view frame_url, std::string_view local_host,
                           std::string_view start_url);

}  // namespace zolvi::bridge
