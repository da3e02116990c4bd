#include "content/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cassert>

namespace zolvi::content {

AssetTable::AssetTable(std::span<const AssetEntry> entries, std::span<const std::string_view> script_hashes)
    : entries_(entries), script_hashes_(script_hashes) {
  assert(std::is_sorted(entries_.begin(), entries_.end(),
                        [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; }));
}

const AssetEntry* AssetTable::find(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;

  // The stored size lets the decoder write straight into the answer buffer
  // in one pass. A stream that is malformed, needs more room, ends early or
  // carries bytes after its end fails here, and such an entry is not served.
  std::string out(entry->size, '\0');
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (decoder == nullptr) return std::nullopt;
  std::size_t available_in = entry->compressed.size();
  const std::uint8_t* next_in = entry->compressed.data();
  std::size_t available_out = out.size();
  std::uint8_t* next_out = reinterpret_cast<std::uint8_t*>(out.data());
  const BrotliDecoderResult result =
      BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
  BrotliDecoderDestroyInstance(decoder);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || available_out != 0) return std::nullopt;
  return out;
}

}  // namespace zolvi::content
