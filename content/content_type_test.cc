#include "content/content_type.h"

#include <gtest/gtest.h>

namespace zolvi::content {
namespace {

TEST(ContentType, SignatureFirstThenTheExtension) {
  using namespace std::literals;
  struct Case {
    std::string_view path;
    std::string_view body;
    std::string_view type;
  } cases[] = {
      {"index.html", "<!DOCTYPE html>", "text/html"},
      {"a.HTM", "<p>", "text/html"},
      {"a.css", "body{}", "text/css"},
      {"a.js", "let a;", "text/javascript"},
      {"a.mjs", "export {}", "text/javascript"},
      {"a.svg", "<svg/>", "image/svg+xml"},
      {"a.json", "{}", "application/json"},
      {"a.txt", "text", "text/plain"},
      {"a.ico", "text", "image/vnd.microsoft.icon"},
      {"a.bin", "text", "application/octet-stream"},
      {"a.png", "text", "image/png"},
      {"a.JPG", "text", "image/jpeg"},
      {"a.woff2", "text", "font/woff2"},
      {"a.wasm", "text", "application/wasm"},
      {"a.xml", "<a/>", "application/xml"},
      {"a.unknown", "text", "text/html"},
      {"noextension", "text", "text/html"},
      {"dir.d/name", "text", "text/html"},
      {"", "", "text/html"},
      // Signatures win over the extension, except for ".svg" names.
      {"a.txt", "\x89PNG\r\n\x1A\nxx"sv, "image/png"},
      {"a.svg", "\x89PNG\r\n\x1A\nxx"sv, "image/svg+xml"},
      {"a.SVG", "GIF89a"sv, "image/svg+xml"},
      {"a", "\xFF\xD8\xFF\xE0"sv, "image/jpeg"},
      {"a", "GIF87a"sv, "image/gif"},
      {"a", "GIF89a"sv, "image/gif"},
      {"a", "RIFF\0\0\0\0WEBPVP8 "sv, "image/webp"},
      {"a", "RIFF\0\0\0\0WAVEfmt "sv, "audio/wav"},
      {"a", "RIFF\0\0\0\0"sv, "text/html"},
      {"a", "\0\0\1\0\1\0"sv, "image/vnd.microsoft.icon"},
      {"a", "%PDF-1.7"sv, "application/pdf"},
      {"a", "PK\3\4"sv, "application/zip"},
      {"a", "PK\5\6"sv, "application/zip"},
      {"a", "\x1F\x8B\x08\0"sv, "application/gzip"},
      {"a", "\0asm\1\0\0\0"sv, "application/wasm"},
      {"a", "wOFF"sv, "font/woff"},
      {"a", "wOF2"sv, "font/woff2"},
      {"a", "\0\1\0\0\0"sv, "font/ttf"},
      {"a",
       "\0\0\0\x1C"
       "ftypavifXX"sv,
       "image/avif"},
      {"a",
       "\0\0\0\x18"
       "ftypisom"sv,
       "video/mp4"},
      {"a", "OggS"sv, "audio/ogg"},
      {"a", "\x1A\x45\xDF\xA3"sv, "video/webm"},
      {"a.css", "\x89PN"sv, "text/css"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(content_type_for(c.path, c.body), c.type)
        << c.path << " with " << ::testing::PrintToString(std::string(c.body));
  }
}

}  // namespace
}  // namespace zolvi::content
