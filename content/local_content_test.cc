#include "content/local_content.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "content/testing/asset_test_table.h"

namespace zolvi::content {
namespace {

using testing::good_entry;
using testing::OwnedAssetTable;

constexpr std::string_view kOrigin = "http://zolvi.localhost";

std::string headers_text(const HttpReply& response) {
  std::string out;
  for (const HttpHeader& header : response.headers) out += header.name + ": " + header.value + "\n";
  return out;
}

std::string ok_headers(std::string_view type) {
  return "Access-Control-Allow-Origin: http://zolvi.localhost\nContent-Type: " + std::string(type) + "\n";
}

TEST(LocalContent, AnswersFromTheCompiledTable) {
  const AssetTable table = make_compiled_asset_table();
  const LocalContentHandler handler(table, std::string(kOrigin));

  struct Case {
    std::string_view url;
    std::string_view key;  // the entry whose bytes are the body
    std::string_view type;
  } cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"http://zolvi.localhost", "/index.html", "text/html"},
      {"http://zolvi.localhost/", "/index.html", "text/html"},
      {"http://zolvi.localhost/index.html", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},
      {"/main.js?v=2", "/main.js", "text/javascript"},
      {"/main.js#x", "/main.js", "text/javascript"},
      {"http://zolvi.localhost/main.js?v=2#x", "/main.js", "text/javascript"},
      {"http://zolvi.localhost/main.js#x?v=2", "/main.js", "text/javascript"},
      {"/main%2Ejs", "/main.js", "text/javascript"},
      {"/main%2ejs", "/main.js", "text/javascript"},
      {"/%6D%61%69%6E.js", "/main.js", "text/javascript"},
      {"//main.js", "/main.js", "text/javascript"},
      {"/styles.css", "/styles.css", "text/css"},
      {"/styles.css/", "/styles.css", "text/css"},
      {"http://zolvi.localhost/styles.css/", "/styles.css", "text/css"},
      {"/zolvi-logo.svg", "/zolvi-logo.svg", "image/svg+xml"},
      {"/assets/gear-shield.svg", "/assets/gear-shield.svg", "image/svg+xml"},
      {"/assets/square-mark.svg", "/assets/square-mark.svg", "image/svg+xml"},
      {"/assets%2Fsquare-mark.svg", "/assets/square-mark.svg", "image/svg+xml"},
      {"/assets%5Csquare-mark.svg", "/assets/square-mark.svg", "image/svg+xml"},
      {"/assets\\square-mark.svg", "/assets/square-mark.svg", "image/svg+xml"},
      {"\\assets\\\\gear-shield.svg", "/assets/gear-shield.svg", "image/svg+xml"},
      {"/assets/./gear-shield.svg", "/assets/gear-shield.svg", "image/svg+xml"},
      {"/assets/%2E%2E/main.js", "/main.js", "text/javascript"},
      {"/assets/", "/index.html", "text/html"},
      {"/assets/missing.svg", "/index.html", "image/svg+xml"},
      {"/login", "/index.html", "text/html"},
      {"/login/", "/index.html", "text/html"},
      {"/login?next=/main.js", "/index.html", "text/html"},
      // The type follows the requested name, not the entry that answers it.
      {"/login.css", "/index.html", "text/css"},
      {"/..%2F..%2Fetc/passwd", "/index.html", "text/html"},
      {"/../../etc/passwd", "/index.html", "text/html"},
      {"/..\\..\\main.js", "/main.js", "text/javascript"},
      {"/%C3%28", "/index.html", "text/html"},
      {"/%FF", "/index.html", "text/html"},
      {"/%FFmain.js", "/index.html", "text/javascript"},
      {"/%", "/index.html", "text/html"},
      {"/%zz/%4", "/index.html", "text/html"},
      {"/%00", "/index.html", "text/html"},
      {"http://zolvi.localhost:8080/main.js", "/index.html", "text/javascript"},
      {"http://other.example/main.js", "/index.html", "text/javascript"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "request: " << ::testing::PrintToString(std::string(c.url)));
    const HttpReply response = handler.answer(c.url);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(headers_text(response), ok_headers(c.type));
    const auto expected = table.get(c.key);
    ASSERT_TRUE(expected.has_value());
    EXPECT_TRUE(response.body == *expected) << "body is not " << c.key;
  }
}

TEST(LocalContent, TriesTheFourKeysInOrder) {
  OwnedAssetTable owned({
      good_entry("/index.html", "start"),
      good_entry("/a", "a"),
      good_entry("/a.html", "a.html"),
      good_entry("/a/index.html", "a/index.html"),
      good_entry("/b.html", "b.html"),
      good_entry("/b/index.html", "b/index.html"),
      good_entry("/c/index.html", "c/index.html"),
  });
  const LocalContentHandler handler(owned.table(), std::string(kOrigin));
  struct Case {
    std::string_view url;
    std::string_view body;
  } cases[] = {
      {"/a", "a"}, {"/b", "b.html"}, {"/c", "c/index.html"}, {"/c/", "c/index.html"}, {"/d", "start"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(handler.answer(c.url).body, c.body) << c.url;
  }
}

TEST(LocalContent, CorruptEntryIsPassedOver) {
  const std::string login = testing::brotli_compress("login page");
  OwnedAssetTable owned({
      good_entry("/index.html", "start"),
      {"/login.html", login.substr(0, login.size() / 2), 10},
  });
  const HttpReply response = LocalContentHandler(owned.table(), std::string(kOrigin)).answer("/login");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "start");
  EXPECT_EQ(headers_text(response), ok_headers("text/html"));
}

TEST(LocalContent, NoStartPageGivesTheNotFoundAnswer) {
  const std::string start = testing::brotli_compress("start");
  OwnedAssetTable without_start({good_entry("/a.txt", "a")});
  OwnedAssetTable corrupt_start({{"/index.html", start, start.size() + 5}});
  struct Case {
    const AssetTable* table;
    std::string_view url;
    std::string_view body;
  } cases[] = {
      {&without_start.table(), "/nope", "asset not found: nope"},
      {&without_start.table(), "http://zolvi.localhost/", "asset not found: index.html"},
      {&without_start.table(), "/dir/x%20y.png?q", "asset not found: dir/x y.png"},
      {&without_start.table(), "/%FF%C3%28", "asset not found: \xEF\xBF\xBD\xEF\xBF\xBD("},
      {&corrupt_start.table(), "/", "asset not found: index.html"},
  };
  for (const Case& c : cases) {
    const HttpReply response = LocalContentHandler(*c.table, std::string(kOrigin)).answer(c.url);
    EXPECT_EQ(response.status, 500) << c.url;
    EXPECT_EQ(headers_text(response),
              "Content-Type: text/plain\nAccess-Control-Allow-Origin: http://zolvi.localhost\n")
        << c.url;
    EXPECT_EQ(response.body, c.body) << c.url;
  }
  EXPECT_EQ(LocalContentHandler(without_start.table(), std::string(kOrigin)).answer("/a.txt").body, "a");
}

TEST(LocalContent, RepairsInvalidUtf8InHtmlOnly) {
  const std::string broken = "<p>\xFF caf\xC3\xA9 \xC3(</p>";
  OwnedAssetTable owned({good_entry("/index.html", broken), good_entry("/raw.txt", broken)});
  const LocalContentHandler handler(owned.table(), std::string(kOrigin));
  EXPECT_EQ(handler.answer("/").body, "<p>\xEF\xBF\xBD caf\xC3\xA9 \xEF\xBF\xBD(</p>");
  // Served under another name, the document is still repaired: the key decides.
  EXPECT_EQ(handler.answer("/raw").body, "<p>\xEF\xBF\xBD caf\xC3\xA9 \xEF\xBF\xBD(</p>");
  EXPECT_EQ(handler.answer("/raw.txt").body, broken);
}

TEST(LocalContent, SniffsSignaturesExceptForSvgNames) {
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "rest of image";
  OwnedAssetTable owned({
      good_entry("/index.html", "<!DOCTYPE html>"),
      good_entry("/image.bin", png),
      good_entry("/image.svg", png),
      good_entry("/image", png),
      good_entry("/notes.json", "{\"a\": 1}"),
  });
  const LocalContentHandler handler(owned.table(), std::string(kOrigin));
  struct Case {
    std::string_view url;
    std::string_view type;
  } cases[] = {
      {"/image.bin", "image/png"},
      {"/image.svg", "image/svg+xml"},
      {"/image", "image/png"},
      {"/notes.json", "application/json"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(headers_text(handler.answer(c.url)), ok_headers(c.type)) << c.url;
  }
}

TEST(LocalContent, NeverSendsAContentSecurityPolicy) {
  const AssetTable table = make_compiled_asset_table();
  const LocalContentHandler handler(table, std::string(kOrigin));
  for (const char* url : {"/", "/main.js", "/styles.css", "/zolvi-logo.svg", "/nothing", "/%FF"}) {
    for (const HttpHeader& header : handler.answer(url).headers) {
      EXPECT_NE(header.name, "Content-Security-Policy") << url;
    }
  }
}

TEST(LocalContent, AnswersFromSeveralThreadsAtOnce) {
  const AssetTable table = make_compiled_asset_table();
  const LocalContentHandler handler(table, std::string(kOrigin));
  const char* urls[] = {"/", "/styles.css", "/main.js", "/zolvi-logo.svg"};
  std::vector<std::string> expected;
  for (const char* url : urls) expected.push_back(handler.answer(url).body);

  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const std::size_t k = (t + i) % 4;
        if (handler.answer(urls[k]).body != expected[k]) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace zolvi::content
