#include "content/local_content.h"

#include <optional>
#include <utility>

#include "base/strings.h"
#include "content/asset_key.h"
#include "content/content_type.h"

namespace zolvi::content {

LocalContentHandler::LocalContentHandler(const AssetTable& assets, std::string origin)
    : assets_(assets), origin_(std::move(origin)) {}

HttpReply LocalContentHandler::answer(std::string_view url) const {
  const std::string path = requested_path(url, origin_);

  // The name itself, then as a page, then as a folder, then the start page.
  // Each key is made only when the one before it was not found.
  constexpr std::string_view kSuffixes[] = {"", ".html", "/index.html"};
  std::string key;
  std::optional<std::string> body;
  for (std::string_view suffix : kSuffixes) {
    key = asset_key(suffix.empty() ? path : path + std::string(suffix));
    body = assets_.get(key);
    if (body) break;
  }
  if (!body) {
    key = asset_key("index.html");
    body = assets_.get(key);
  }

  HttpReply response;
  if (!body) {
    response.status = 500;
    response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", origin_}};
    response.body = "asset not found: " + path;
    return response;
  }

  if (key.ends_with(".html")) *body = repair_utf8(std::move(*body));
  response.headers = {{"Access-Control-Allow-Origin", origin_},
                      {"Content-Type", std::string(content_type_for(path, *body))}};
  response.body = std::move(*body);
  return response;
}

}  // namespace zolvi::content
