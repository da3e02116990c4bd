// Test helper: an asset table over bytes the test chooses, compressed with the
// same encoder settings as the asset packer. Owns its storage; not copyable.
#pragma once

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/asset_table.h"

namespace zolvi::content::testing {

inline std::string brotli_compress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

struct StoredEntry {
  std::string key;
  std::string compressed;  // as stored, possibly corrupt
  std::size_t size;        // stored decompressed size
};

// A stored entry holding `bytes` compressed correctly.
inline StoredEntry good_entry(std::string key, std::string_view bytes) {
  return StoredEntry{std::move(key), brotli_compress(bytes), bytes.size()};
}

class OwnedAssetTable {
 public:
  explicit OwnedAssetTable(std::vector<StoredEntry> stored) : stored_(std::move(stored)) {
    std::sort(stored_.begin(), stored_.end(),
              [](const StoredEntry& a, const StoredEntry& b) { return a.key < b.key; });
    for (const StoredEntry& entry : stored_) {
      entries_.push_back(AssetEntry{
          entry.key,
          {reinterpret_cast<const std::uint8_t*>(entry.compressed.data()), entry.compressed.size()},
          entry.size});
    }
    table_ = AssetTable(entries_, {});
  }
  OwnedAssetTable(const OwnedAssetTable&) = delete;
  OwnedAssetTable& operator=(const OwnedAssetTable&) = delete;

  const AssetTable& table() const { return table_; }

 private:
  std::vector<StoredEntry> stored_;
  std::vector<AssetEntry> entries_;
  AssetTable table_;
};

}  // namespace zolvi::content::testing
