// The proxies the system's own settings name for an address, as the desktop's
// browser would use them. On Windows: the user's Internet Options as WinHTTP
// reads them (automatic detection, a PAC address, a manual server list with
// its bypass list), then WinHTTP's machine setting. On Linux: libproxy's
// answer (the *_proxy variables, the desktop's settings, PAC scripts), asked
// through libproxy's own `proxy` program so that its plug-ins (a JavaScript
// engine among them) never load into the client.
//
// A resolver is made on first use and costs nothing before it; it is used by
// one thread at a time. Lookups block, for as long as a PAC script takes to
// fetch and run or a search for one (WPAD) to end, so they belong on a
// thread that waits for nothing else.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zolvi::platform {

// How to reach one address, in the order to try: each "direct://" or
// "<scheme>://[user:password@]host:port" with the scheme http, https, socks
// (version 4 or 5), socks4, socks4a or socks5.
using ProxyList = std::vector<std::string>;

// How a proxy that asks for a sign-in is answered with the user's own
// credentials, without asking them: Negotiate (Kerberos) through GSS-API on
// Linux; Negotiate or NTLM through SSPI on Windows.
enum class ProxySignIn { kNegotiate, kNegotiateOrNtlm };
ProxySignIn integrated_proxy_sign_in();

class SystemProxyResolver {
 public:
  // Never fails: a system whose settings cannot be read names no proxy.
  static std::unique_ptr<SystemProxyResolver> create();
  ~SystemProxyResolver();
  SystemProxyResolver(const SystemProxyResolver&) = delete;
  SystemProxyResolver& operator=(const SystemProxyResolver&) = delete;

  // For each of `addresses` (absolute http or https URLs), in order, its
  // list; none when the system names no setting of its own for it, and the
  // environment's *_proxy variables decide as they would without it.
  std::vector<std::optional<ProxyList>> proxies_for(std::span<const std::string> addresses);

 private:
  struct State;
  explicit SystemProxyResolver(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace zolvi::platform
