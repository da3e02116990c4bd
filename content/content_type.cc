#include "content/content_type.h"

#include <cstddef>

#include "base/strings.h"

namespace zolvi::content {
namespace {

using namespace std::literals;

// The text after the last "." of the last component, or nothing.
std::string_view extension_of(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return name.substr(dot + 1);
}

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

}  // namespace zolvi::content
