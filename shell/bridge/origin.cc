#include "shell/bridge/origin.h"

#include <algorithm>
#include <optional>
#include <string>

namespace zolvi::shell {

namespace {

// The parts of an http or https address that the origin decision needs.
struct HttpAddress {
  std::string scheme;  // lower case
  std::string host;    // lower case
  std::string port;    // empty for the scheme's default port
  std::string_view path;
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

// Reads hierarchical http(s) addresses the way a web browser does for the
// parts used here ("\" ends the host like "/"). Anything unusual, such as
// credentials, IPv6 hosts, spaces or control characters, gives nothing: the
// runtime reports addresses in their serialised form, so a local page never
// looks like that, and an address that cannot be read is never local.
std::optional<HttpAddress> read_http_address(std::string_view url) {
  if (std::any_of(url.begin(), url.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
    return std::nullopt;
  }
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  HttpAddress address;
  address.scheme = lowered(url.substr(0, colon));
  if (address.scheme != "http" && address.scheme != "https") return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  if (rest.size() < 2 || (rest[0] != '/' && rest[0] != '\\') || (rest[1] != '/' && rest[1] != '\\')) {
    return std::nullopt;
  }
  rest.remove_prefix(2);
  std::size_t end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, end);
  address.path = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (authority.find_first_of("@[]%") != std::string_view::npos) return std::nullopt;
  std::size_t port_colon = authority.find(':');
  std::string_view host = authority.substr(0, port_colon);
  if (host.empty()) return std::nullopt;
  address.host = lowered(host);
  if (port_colon != std::string_view::npos) {
    std::string_view port = authority.substr(port_colon + 1);
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    // Leading zeros go; "http://host:" and the default port both mean no port.
    std::size_t first_digit = port.find_first_not_of('0');
    if (first_digit == std::string_view::npos) first_digit = port.empty() ? 0 : port.size() - 1;
    port.remove_prefix(first_digit);
    if (port.size() > 5) return std::nullopt;
    std::string_view default_port = address.scheme == "http" ? "80" : "443";
    if (!port.empty() && port != default_port) address.port = std::string(port);
  }
  return address;
}

bool same_origin(const HttpAddress& a, const HttpAddress& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// Whether `path` is `base` or lies inside it, comparing whole segments.
bool path_under(std::string_view path, std::string_view base) {
  if (base.empty() || base == "/") return true;
  if (path.substr(0, base.size()) != base) return false;
  return base.back() == '/' || path.size() == base.size() || path[base.size()] == '/' ||
         path[base.size()] == '?' || path[base.size()] == '#';
}

}  // namespace

CallOrigin classify_origin(std::string_view frame_url, std::string_view local_host,
                           std::string_view start_url) {
  std::optional<HttpAddress> page = read_http_address(frame_url);
  if (!page) return CallOrigin::kRemote;
  if (page->scheme == "http" && page->host == lowered(local_host) && page->port.empty())
    return CallOrigin::kLocal;
  std::optional<HttpAddress> start = read_http_address(start_url);
  if (start && same_origin(*page, *start) && path_under(page->path, start->path)) return CallOrigin::kLocal;
  return CallOrigin::kRemote;
}

}  // namespace zolvi::shell
