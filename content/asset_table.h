// The page files compiled into the executable. Each entry is one file of the
// page folder under its asset key ("/" + its path, "/" between components),
// stored Brotli-compressed. The table is a read-only view over bytes that live
// for the whole process (the compiled-in constants, or a caller's buffers that
// outlive it), so copies are cheap and every thread may read it without a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zolvi::content {

struct AssetEntry {
  std::string_view key;                      // "/index.html", "/assets/x.svg", ...
  std::span<const std::uint8_t> compressed;  // Brotli stream of the file
  std::size_t size = 0;                      // bytes after decompression
};

class AssetTable {
 public:
  // An empty table.
  AssetTable() = default;
  // A view over `entries`, which must be sorted by key with no key twice and
  // must outlive the table (as must `script_hashes`).
  AssetTable(std::span<const AssetEntry> entries, std::span<const std::string_view> script_hashes);

  // The decompressed bytes stored under `key`, in a fresh buffer on every
  // call. Nothing is found for a key that is not in the table, and nothing
  // for an entry whose stored bytes do not decompress to exactly its size (a
  // build fault, counted as not found).
  std::optional<std::string> get(std::string_view key) const;

  bool contains(std::string_view key) const { return find(key) != nullptr; }

  std::span<const AssetEntry> entries() const { return entries_; }

  // Content-security-policy source expressions ("'sha256-...'"), one per
  // script file of the page folder, in key order.
  std::span<const std::string_view> script_hashes() const { return script_hashes_; }

 private:
  const AssetEntry* find(std::string_view key) const;

  std::span<const AssetEntry> entries_;
  std::span<const std::string_view> script_hashes_;
};

// The table of the page files that the build packed into this executable.
AssetTable make_compiled_asset_table();

}  // namespace zolvi::content
