#include "base/windows_proxy_text.h"

#include <cstdint>
#include <optional>

#include "base/strings.h"

namespace zolvi {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The non-empty pieces of `text` between any of `separators` and blanks.
std::vector<std::string_view> split_entries(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> entries;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !is_blank(text[i]) && separators.find(text[i]) == std::string_view::npos) continue;
    if (i > start) entries.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return entries;
}

std::uint16_t default_proxy_port(std::string_view proxy_scheme) {
  if (proxy_scheme == "https") return 443;
  if (proxy_scheme == "socks4" || proxy_scheme == "socks5") return 1080;
  return 80;
}

// Where "host:port" or "[v6]:port" ends its host; npos when it names no port.
std::size_t port_colon(std::string_view host_port) {
  const std::size_t colon = host_port.rfind(':');
  const std::size_t bracket = host_port.rfind(']');
  if (colon == std::string_view::npos) return colon;
  if (bracket != std::string_view::npos && colon < bracket) return std::string_view::npos;
  if (host_port.front() != '[' && host_port.find(':') != colon) return std::string_view::npos;  // bare v6
  return colon;
}

// One proxy entry's value ("host:port" or "<scheme>://host:port") as
// "<scheme>://host:port", with `proxy_scheme` unless the value names one.
std::optional<std::string> proxy_address(std::string_view value, std::string proxy_scheme) {
  if (const std::size_t marker = value.find("://"); marker != std::string_view::npos) {
    proxy_scheme = ascii_lower(value.substr(0, marker));
    value.remove_prefix(marker + 3);
  }
  if (proxy_scheme != "http" && proxy_scheme != "https" && proxy_scheme != "socks4" &&
      proxy_scheme != "socks5" && proxy_scheme != "socks")
    return std::nullopt;
  if (proxy_scheme == "socks") proxy_scheme = "socks4";
  while (!value.empty() && value.back() == '/') value.remove_suffix(1);
  if (value.empty() || value.find_first_of("/?#@") != std::string_view::npos) return std::nullopt;
  // The URL parser checks the host and the port.
  auto parsed = Url::parse("http://" + std::string(value));
  if (!parsed || !parsed->host() || parsed->host()->empty()) return std::nullopt;
  std::uint16_t port = default_proxy_port(proxy_scheme);
  if (port_colon(value) != std::string_view::npos && port_colon(value) + 1 < value.size())
    port = parsed->port_or_default().value_or(port);
  return proxy_scheme + "://" + *parsed->host() + ":" + std::to_string(port);
}

// Whether `pattern`, where "*" stands for any run of characters and every
// other character for itself ("[" included, as in "[::1]"), matches all of
// `text`.
bool star_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool is_ip_literal(std::string_view host) {
  if (host.starts_with('[')) return true;
  for (char c : host) {
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  return true;
}

bool bypass_entry_matches(std::string_view entry, const Url& address) {
  const std::string host = ascii_lower(address.host().value_or(""));
  std::string pattern = ascii_lower(entry);
  if (pattern == "<local>") return host.find('.') == std::string::npos && !is_ip_literal(host);
  if (const std::size_t marker = pattern.find("://"); marker != std::string::npos) {
    if (pattern.substr(0, marker) != address.scheme()) return false;
    pattern.erase(0, marker + 3);
  }
  if (const std::size_t colon = port_colon(pattern); colon != std::string::npos) {
    const std::string port = pattern.substr(colon + 1);
    pattern.erase(colon);
    if (port != "*" && port != std::to_string(address.port_or_default().value_or(0))) return false;
  }
  if (pattern.starts_with('.')) pattern.insert(0, "*");
  return !pattern.empty() && star_match(pattern, host);
}

}  // namespace

std::vector<std::string> windows_proxies_for(std::string_view list, std::string_view scheme) {
  std::vector<std::string> own;    // entries for `scheme`, or for every scheme
  std::vector<std::string> socks;  // socks= entries, for schemes without their own
  for (std::string_view entry : split_entries(list, ";")) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (auto proxy = proxy_address(entry, "http")) own.push_back(std::move(*proxy));
      continue;
    }
    const std::string key = ascii_lower(entry.substr(0, equals));
    const std::string_view value = entry.substr(equals + 1);
    if (key == "socks") {
      if (auto proxy = proxy_address(value, "socks4")) socks.push_back(std::move(*proxy));
    } else if (key == scheme) {
      if (auto proxy = proxy_address(value, "http")) own.push_back(std::move(*proxy));
    }
  }
  return own.empty() ? socks : own;
}

bool windows_proxy_bypassed(std::string_view list, const Url& address) {
  for (std::string_view entry : split_entries(list, ";,")) {
    if (bypass_entry_matches(entry, address)) return true;
  }
  return false;
}

}  // namespace zolvi
