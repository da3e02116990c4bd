#include "bridge/origin.h"

#include <optional>

#include "base/url.h"

namespace zolvi::bridge {

namespace {

bool same_origin(const Url& a, const Url& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() && a.port_or_default() == b.port_or_default();
}

// Whether `path` is `base` or lies inside it, comparing whole segments.
bool path_under(std::string_view path, std::string_view base) {
  if (base.empty() || base == "/") return true;
  if (path.substr(0, base.size()) != base) return false;
  return base.back() == '/' || path.size() == base.size() || path[base.size()] == '/';
}

}  // namespace

CallOrigin classify_origin(std::string_view frame_url, std::string_view local_host,
                           std::string_view start_url) {
  Result<Url> page = Url::parse(frame_url);
  // An address with credentials is not what the runtime reports for a page of
  // ours; such a page is never trusted.
  if (!page.ok() || !page->username().empty() || !page->password().empty()) return CallOrigin::kRemote;
  if (page->scheme() == "http" && page->host() == local_host && !page->port()) return CallOrigin::kLocal;
  Result<Url> start = Url::parse(start_url);
  if (start.ok() && start->host() && same_origin(*page, *start) && path_under(page->path(), start->path())) {
    return CallOrigin::kLocal;
  }
  return CallOrigin::kRemote;
}

}  // namespace zolvi::bridge
