// Zip archives made while a test runs, with libzip's writer: any entry name,
// content and Unix mode, so tests can hold exactly the archive they describe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolvi::updater::testing {

struct ZipEntry {
  ZipEntry(std::string name, std::string content = {}, std::optional<std::uint32_t> unix_mode = {},
           bool stored = false)
      : name(std::move(name)), content(std::move(content)), unix_mode(unix_mode), stored(stored) {}

  std::string name;  // written as given; a final "/" makes a folder entry
  std::string content;
  std::optional<std::uint32_t> unix_mode;  // e.g. 0120777 for a symbolic link
  bool stored;                             // true: no compression
};

// The bytes of an archive holding `entries` in this order. Fails the calling
// test (and returns no bytes) when libzip refuses.
std::vector<std::uint8_t> make_zip(const std::vector<ZipEntry>& entries);

// `bytes` with every occurrence of `from` replaced by `to` (of the same
// length): how a test gives two entries one name, which the writer refuses.
std::vector<std::uint8_t> replace_bytes(std::vector<std::uint8_t> bytes, std::string_view from,
                                        std::string_view to);

}  // namespace zolvi::updater::testing
