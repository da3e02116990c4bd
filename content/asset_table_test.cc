#include "content/asset_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "content/testing/asset_test_table.h"

namespace zolvi::content {
namespace {

namespace fs = std::filesystem;

const fs::path kStaging = ZOLVI_PAGE_STAGING_DIR;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Runs a shell command and returns what it printed.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(CompiledAssets, HoldsEveryStagedFileByteForByte) {
  const AssetTable table = make_compiled_asset_table();

  std::set<std::string> staged_keys;
  for (const auto& file : fs::recursive_directory_iterator(kStaging)) {
    if (!file.is_regular_file()) continue;
    std::string key = "/";  // appended: GCC's -Wrestrict misreads a "/" + text temporary
    key += file.path().lexically_relative(kStaging).generic_string();
    staged_keys.insert(key);
    const auto bytes = table.get(key);
    ASSERT_TRUE(bytes.has_value()) << key;
    EXPECT_TRUE(*bytes == read_file(file.path())) << key << " differs from its staged file";
  }

  std::set<std::string> table_keys;
  for (const AssetEntry& entry : table.entries()) table_keys.insert(std::string(entry.key));
  EXPECT_EQ(table_keys, staged_keys);
  EXPECT_EQ(table_keys, (std::set<std::string>{"/assets/gear-shield.svg", "/assets/square-mark.svg",
                                               "/index.html", "/main.js", "/styles.css", "/zolvi-logo.svg"}));
}

TEST(CompiledAssets, MainScriptIsFilledInFromTheBuildSettings) {
  const auto script = make_compiled_asset_table().get("/main.js");
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(script->find("@ZOLVI_SERVER_URL@"), std::string::npos);
  EXPECT_EQ(script->find("@PROJECT_VERSION@"), std::string::npos);
  EXPECT_NE(script->find("const APP_VERSION = \"0.2.0\";"), std::string::npos);
}

TEST(CompiledAssets, MainScriptHashMatchesOpenssl) {
#ifdef _WIN32
  GTEST_SKIP() << "the openssl tool runs on the build machine, not beside the Windows build's tests";
#endif
  const AssetTable table = make_compiled_asset_table();
  ASSERT_EQ(table.script_hashes().size(), 1u);

  // Normalise the line ends here, hash with the openssl tool, and compare.
  std::string script = read_file(kStaging / "main.js");
  std::string normalized;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '\r') {
      normalized += '\n';
      if (i + 1 < script.size() && script[i + 1] == '\n') ++i;
    } else {
      normalized += script[i];
    }
  }
  const fs::path temporary = fs::path(::testing::TempDir()) / "zolvi_main_js_normalized";
  std::ofstream(temporary, std::ios::binary) << normalized;
  const std::string digest =
      run("openssl dgst -sha256 -binary '" + temporary.string() + "' | openssl base64 -A");
  fs::remove(temporary);
  ASSERT_EQ(digest.size(), 44u) << "openssl printed: " << digest;
  EXPECT_EQ(table.script_hashes()[0], "'sha256-" + digest + "'");
}

TEST(AssetTable, KeysHaveExactlyOneLeadingSlash) {
  const AssetTable table = make_compiled_asset_table();
  for (const char* key : {"index.html", "//index.html", "/index.html/", "", "/", "/INDEX.HTML"}) {
    EXPECT_FALSE(table.get(key).has_value()) << key;
  }
  EXPECT_TRUE(table.get("/index.html").has_value());
}

TEST(AssetTable, CorruptEntryCountsAsNotFound) {
  const std::string text = "hello, page";
  const std::string good = testing::brotli_compress(text);
  testing::OwnedAssetTable owned({
      testing::good_entry("/good.txt", text),
      {"/empty-stream.txt", "", text.size()},
      {"/garbage.txt", "not a brotli stream at all", text.size()},
      {"/truncated.txt", good.substr(0, good.size() - 2), text.size()},
      {"/trailing-bytes.txt", good + "xyz", text.size()},
      {"/size-too-small.txt", good, text.size() - 1},
      {"/size-too-large.txt", good, text.size() + 1},
      {"/size-zero.txt", good, 0},
  });
  const AssetTable& table = owned.table();

  EXPECT_EQ(table.get("/good.txt"), text);
  for (const char* key : {"/empty-stream.txt", "/garbage.txt", "/truncated.txt", "/trailing-bytes.txt",
                          "/size-too-small.txt", "/size-too-large.txt", "/size-zero.txt"}) {
    EXPECT_TRUE(table.contains(key)) << key;
    EXPECT_FALSE(table.get(key).has_value()) << key << " was served";
  }
}

TEST(AssetTable, EmptyFileAndEmptyTable) {
  testing::OwnedAssetTable owned({testing::good_entry("/empty.txt", "")});
  EXPECT_EQ(owned.table().get("/empty.txt"), "");
  EXPECT_FALSE(AssetTable().get("/index.html").has_value());
  EXPECT_TRUE(AssetTable().entries().empty());
}

}  // namespace
}  // namespace zolvi::content
