#include "content/local_content.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "base/strings.h"

namespace zolvi::content {
namespace {

using namespace std::literals;

// ---- path handling ------------------------------------------------------------

// The text after the last "." of the last component, or nothing.
std::string_view extension_of(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return name.substr(dot + 1);
}

// ---- content types ------------------------------------------------------------

struct SignaturePart {
  std::size_t offset;
  std::string_view bytes;
};

struct Signature {
  SignaturePart first;
  SignaturePart second;  // empty bytes: none
  std::string_view type;
};

// Binary file signatures. Text formats have none here: their bytes are plain
// text and their type comes from the extension. The more specific "ftyp"
// brands come before the generic one.
constexpr Signature kSignatures[] = {
    {{0, "\x89PNG\r\n\x1A\n"sv}, {}, "image/png"},
    {{0, "\xFF\xD8\xFF"sv}, {}, "image/jpeg"},
    {{0, "GIF87a"sv}, {}, "image/gif"},
    {{0, "GIF89a"sv}, {}, "image/gif"},
    {{0, "RIFF"sv}, {8, "WEBP"sv}, "image/webp"},
    {{0, "RIFF"sv}, {8, "WAVE"sv}, "audio/wav"},
    {{4, "ftypavif"sv}, {}, "image/avif"},
    {{4, "ftyp"sv}, {}, "video/mp4"},
    {{0, "\0\0\1\0"sv}, {}, "image/vnd.microsoft.icon"},
    {{0, "%PDF-"sv}, {}, "application/pdf"},
    {{0, "PK\3\4"sv}, {}, "application/zip"},
    {{0, "PK\5\6"sv}, {}, "application/zip"},
    {{0, "PK\7\x08"sv}, {}, "application/zip"},
    {{0, "\x1F\x8B\x08"sv}, {}, "application/gzip"},
    {{0, "\0asm"sv}, {}, "application/wasm"},
    {{0, "wOFF"sv}, {}, "font/woff"},
    {{0, "wOF2"sv}, {}, "font/woff2"},
    {{0, "\0\1\0\0\0"sv}, {}, "font/ttf"},
    {{0, "OggS"sv}, {}, "audio/ogg"},
    {{0, "fLaC"sv}, {}, "audio/flac"},
    {{0, "\x1A\x45\xDF\xA3"sv}, {}, "video/webm"},
};

struct ExtensionType {
  std::string_view extension;  // lower case
  std::string_view type;
};

constexpr ExtensionType kExtensionTypes[] = {
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"svg", "image/svg+xml"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"txt", "text/plain"},
    {"csv", "text/csv"},
    {"md", "text/markdown"},
    {"xml", "application/xml"},
    {"ico", "image/vnd.microsoft.icon"},
    {"bin", "application/octet-stream"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"gz", "application/gzip"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"flac", "audio/flac"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
};

bool matches(std::string_view body, const SignaturePart& part) {
  if (part.bytes.empty()) return true;
  return body.size() >= part.offset + part.bytes.size() &&
         body.substr(part.offset, part.bytes.size()) == part.bytes;
}

std::string_view sniff(std::string_view body) {
  for (const Signature& signature : kSignatures) {
    if (matches(body, signature.first) && matches(body, signature.second)) return signature.type;
  }
  return {};
}

}  // namespace

std::string requested_path(std::string_view url, std::string_view origin) {
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  if (path.starts_with(origin)) path.remove_prefix(origin.size());
  if (path.ends_with('/')) path.remove_suffix(1);

  std::string decoded = repair_utf8(percent_decode(path));
  if (decoded.empty()) return "index.html";
  // Drop the leading character: one whole code point (the text is valid
  // UTF-8 now, so its lead byte tells the length), so that what is left
  // stays valid UTF-8 whatever came first.
  const auto lead = static_cast<unsigned char>(decoded[0]);
  decoded.erase(0, lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4);
  return decoded;
}

std::string asset_key(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }

  if (parts.empty()) return std::string(1, '/');
  std::string key;
  key.reserve(path.size() + 1);
  for (std::string_view part : parts) {
    key += '/';
    key += part;
  }
  return key;
}

std::string_view content_type_for(std::string_view path, std::string_view body) {
  const std::string extension = ascii_lower(extension_of(path));
  if (extension != "svg") {
    if (std::string_view type = sniff(body); !type.empty()) return type;
  }
  for (const ExtensionType& entry : kExtensionTypes) {
    if (entry.extension == extension) return entry.type;
  }
  return "text/html";
}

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
