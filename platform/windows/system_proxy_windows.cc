#include <windows.h>
#include <winhttp.h>

#include "base/url.h"
#include "base/windows_proxy_text.h"
#include "platform/system_proxy.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {
namespace {

// WinHTTP's functions, from winhttp.dll loaded on the first lookup: a client
// that never asks for a proxy never loads it.
struct WinHttp {
  decltype(&WinHttpOpen) open = nullptr;
  decltype(&WinHttpCloseHandle) close_handle = nullptr;
  decltype(&WinHttpGetIEProxyConfigForCurrentUser) user_config = nullptr;
  decltype(&WinHttpGetProxyForUrl) proxy_for_url = nullptr;
  decltype(&WinHttpGetDefaultProxyConfiguration) machine_config = nullptr;
};

template <typename Function>
void find(HMODULE module, const char* name, Function& function) {
  // Through void (*)(), which converts to any function pointer without a warning.
  function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The strings WinHTTP hands over belong to the caller, who frees them with
// GlobalFree.
struct GlobalText {
  LPWSTR text = nullptr;
  ~GlobalText() {
    if (text) GlobalFree(text);
  }
  std::string utf8() const { return text ? to_utf8(text) : std::string(); }
};

ProxyList direct() { return {"direct://"}; }

// A server list and its bypass list, WinHTTP's manual form, for `address`.
ProxyList from_server_list(const std::string& servers, const std::string& bypass, const Url& address) {
  if (windows_proxy_bypassed(bypass, address)) return direct();
  ProxyList proxies = windows_proxies_for(servers, address.scheme());
  return proxies.empty() ? direct() : proxies;
}

}  // namespace

// Both through SSPI, with the signed-in user's own credentials.
ProxySignIn integrated_proxy_sign_in() { return ProxySignIn::kNegotiateOrNtlm; }

struct SystemProxyResolver::State {
  HMODULE module = nullptr;
  WinHttp api;
  // WinHTTP keeps what automatic detection found with the session, so that
  // later lookups need not search again.
  HINTERNET session = nullptr;

  ~State() {
    if (session) api.close_handle(session);
    if (module) FreeLibrary(module);
  }

  bool ready() const { return session != nullptr; }

  // Automatic detection and the PAC address of the user's settings; none
  // when neither is set or neither gives an answer.
  std::optional<ProxyList> automatic(const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& user,
                                     const std::wstring& wide, const Url& address) {
    if (!user.fAutoDetect && !user.lpszAutoConfigUrl) return std::nullopt;
    WINHTTP_AUTOPROXY_OPTIONS options = {};
    if (user.fAutoDetect) {
      options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (user.lpszAutoConfigUrl) {
      options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
      options.lpszAutoConfigUrl = user.lpszAutoConfigUrl;
    }
    // A PAC server that asks who is fetching the script gets the user's own
    // sign-in, as the desktop's browser gives it.
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info = {};
    if (!api.proxy_for_url(session, wide.c_str(), &options, &info)) return std::nullopt;
    GlobalText servers{info.lpszProxy};
    GlobalText bypass{info.lpszProxyBypass};
    // WinHTTP gives the script's proxies in order ("a:80;b:8080") and no
    // access type but "no proxy" for a script that says DIRECT.
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !servers.text) return direct();
    return from_server_list(servers.utf8(), bypass.utf8(), address);
  }

  std::optional<ProxyList> lookup(const std::string& text) {
    auto address = Url::parse(text);
    auto wide = to_wide(text);
    if (!address || !wide) return std::nullopt;

    // The user's Internet Options: automatic detection and a PAC script first,
    // then the manual servers when neither answers, as WinHTTP's own
    // applications and the desktop's browsers go through them.
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user = {};
    if (api.user_config(&user)) {
      GlobalText pac{user.lpszAutoConfigUrl};
      GlobalText servers{user.lpszProxy};
      GlobalText bypass{user.lpszProxyBypass};
      if (auto found = automatic(user, *wide, *address)) return found;
      if (servers.text) return from_server_list(servers.utf8(), bypass.utf8(), *address);
    }
    // Then WinHTTP's machine setting ("netsh winhttp set proxy").
    WINHTTP_PROXY_INFO machine = {};
    if (api.machine_config(&machine)) {
      GlobalText servers{machine.lpszProxy};
      GlobalText bypass{machine.lpszProxyBypass};
      if (machine.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && servers.text)
        return from_server_list(servers.utf8(), bypass.utf8(), *address);
    }
    return std::nullopt;
  }
};

SystemProxyResolver::SystemProxyResolver(std::unique_ptr<State> state) : state_(std::move(state)) {}
SystemProxyResolver::~SystemProxyResolver() = default;

std::unique_ptr<SystemProxyResolver> SystemProxyResolver::create() {
  auto state = std::make_unique<State>();
  state->module = LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (state->module) {
    find(state->module, "WinHttpOpen", state->api.open);
    find(state->module, "WinHttpCloseHandle", state->api.close_handle);
    find(state->module, "WinHttpGetIEProxyConfigForCurrentUser", state->api.user_config);
    find(state->module, "WinHttpGetProxyForUrl", state->api.proxy_for_url);
    find(state->module, "WinHttpGetDefaultProxyConfiguration", state->api.machine_config);
    const WinHttp& api = state->api;
    if (api.open && api.close_handle && api.user_config && api.proxy_for_url && api.machine_config) {
      state->session = api.open(L"zolvi-updater", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
    }
  }
  return std::unique_ptr<SystemProxyResolver>(new SystemProxyResolver(std::move(state)));
}

std::vector<std::optional<ProxyList>> SystemProxyResolver::proxies_for(
    std::span<const std::string> addresses) {
  std::vector<std::optional<ProxyList>> answers;
  answers.reserve(addresses.size());
  for (const std::string& address : addresses)
    answers.push_back(state_->ready() ? state_->lookup(address) : std::nullopt);
  return answers;
}

}  // namespace zolvi::platform
