// Builds a well-formed zip archive from the input, entry by entry, and places
// it like installer_placement_fuzz does. Mutating raw archive bytes rarely
// gets past the archive's own checks; this target spends its time on entry
// names, types and contents instead.
//
// Input: records of [type byte][name length byte][name][content length
// byte][content]; the type's low three bits choose no Unix mode, a regular
// file, a folder, a symbolic link, a named pipe or a device, and its fourth
// and fifth bits together deflate the entry (it is stored otherwise).
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "updater/fuzz/placement_check.h"
#include "updater/installer_placement.h"

namespace {

std::vector<std::uint8_t> build_archive(const std::uint8_t* data, std::size_t size) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  if (!buffer) std::abort();
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
  if (!archive) std::abort();
  zip_source_keep(buffer);

  static constexpr std::uint32_t kModes[] = {0, 0100644, 0040755, 0120777, 0010644, 0020644, 0100755, 0};
  std::size_t at = 0;
  auto take = [&](std::size_t n) {
    const std::size_t available = std::min(n, size - at);
    std::string out(reinterpret_cast<const char*>(data + at), available);
    at += available;
    return out;
  };
  std::deque<std::string> contents;  // kept alive, in place, until zip_close reads them
  while (at + 2 <= size) {
    const std::uint8_t type = data[at++];
    const std::string name = take(data[at++]);
    const std::string content = at < size ? take(data[at++]) : std::string();
    if (name.empty() || name.find('\0') != std::string::npos) continue;
    contents.push_back(content);
    zip_source_t* source = zip_source_buffer(archive, contents.back().data(), contents.back().size(), 0);
    if (!source) continue;
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW);
    if (index < 0) {
      zip_source_free(source);
      continue;
    }
    // Stored unless the input asks for deflate, one entry type in four:
    // compressing sets up a fresh deflate state (a quarter MiB, zeroed) per
    // entry, which would be most of a run's time for no gain in what
    // placement sees (zlib's output always inflates to the same bytes).
    const bool deflate = (type & 0x18) == 0x18;
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    if (const std::uint32_t mode = kModes[type & 0x07])
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       mode << 16);
  }
  std::vector<std::uint8_t> bytes;
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    zip_source_free(buffer);
    return bytes;
  }
  zip_stat_t stat;
  if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
    bytes.resize(stat.size);
    if (zip_source_read(buffer, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size()))
      std::abort();
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zolvi::updater;
  const std::vector<std::uint8_t> archive = build_archive(data, size);
  if (archive.empty()) return 0;
  const fuzzing::Scratch& s = fuzzing::scratch();
  auto placed = place_installer(archive, "Zolvi", "0.3.0", s.temp.string());
  fuzzing::check_and_clean(s, placed);
  return 0;
}
