// The proxy texts of Windows' Internet Options and of WinHTTP (a proxy server
// list and a bypass list), read as WinHTTP and the desktop's browsers read
// them. The Windows system-proxy lookup uses them; they are pure text rules,
// so they live here and are tested on every system. Pure functions; any
// thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/url.h"

namespace zolvi {

// The proxies that the server list `list` names for an address whose scheme
// is `scheme` ("http" or "https"), in order, each as "<scheme>://host:port".
// Entries are split by ";" or blanks:
//   host:port                    an HTTP proxy for every scheme; several such
//                                entries are tried in order (WinHTTP's answer
//                                to a PAC script reads "a:80;b:8080")
//   http=host:port, https=...    an HTTP proxy for that scheme only
//   socks=host:port              a SOCKS4 proxy for the schemes that have no
//                                entry of their own
//   <scheme>://host:port         any entry may name its proxy's scheme
//                                (http, https, socks4, socks5)
// A missing port is the proxy scheme's own (80, 443, 1080). An entry that does
// not read as a host and port is left out; a scheme with no entry gets none.
std::vector<std::string> windows_proxies_for(std::string_view list, std::string_view scheme);

// Whether the bypass list `list` (entries split by ";", "," or blanks) sends
// `address` straight to its server, as WinHTTP decides:
//   <local>               any host name without a dot (not an IP address)
//   *.corp.example, 10.*  a host pattern, "*" any run of characters, case
//                         ignored; ".corp.example" is read as
//                         "*.corp.example"
//   host:port, http://host  a pattern may also name the port or the scheme
bool windows_proxy_bypassed(std::string_view list, const Url& address);

}  // namespace zolvi
