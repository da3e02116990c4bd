// The answers to the web view's requests for the local origin
// ("http://zolvi.localhost/..."), taken from the compiled-in asset table.
// Nothing is read from disk and nothing reaches the network.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/http_header.h"
#include "content/asset_table.h"

namespace zolvi::content {

// Answers requests under the local origin from the asset table. Stateless and
// thread-safe: it keeps a reference to `assets`, which must outlive it, and
// every answer decompresses into its own buffer.
//
// Any address yields an answer: a known file, the start page for any name not
// in the table, or status 500 "asset not found: <path>" for a table without a
// start page. Dot components in the path are resolved within the table's root
// ("/a/../b" is "/b", and ".." at the root stays at the root), so no request
// names anything outside the table; the table is the only thing consulted.
class LocalContentHandler {
 public:
  LocalContentHandler(const AssetTable& assets, std::string origin);  // origin e.g. "http://zolvi.localhost"

  HttpReply answer(std::string_view url) const;  // full request address

 private:
  const AssetTable& assets_;
  std::string origin_;
};

}  // namespace zolvi::content
