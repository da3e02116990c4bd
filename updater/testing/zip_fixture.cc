/*
 * Builds zip archives in memory with libzip and patches finished ones byte by byte. Entries are
 * queued on an archive that writes to a growing buffer; closing the archive produces the bytes,
 * which are then read back from that buffer. A failure while building is recorded as a test
 * failure and gives an empty result.
 */
#include "updater/testing/zip_fixture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>

namespace zolvi::updater::testing {

std::vector<std::uint8_t> make_zip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) {
    ADD_FAILURE() << "zip_source_buffer_create: " << zip_error_strerror(&error);
    zip_error_fini(&error);
    return {};
  }
  // On success the archive owns `buffer`; on failure it still belongs to this function and must be
  // freed here. The extra reference taken below is what each later return gives back.
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) {
    ADD_FAILURE() << "zip_open_from_source: " << zip_error_strerror(&error);
    zip_error_fini(&error);
    zip_source_free(buffer);
    return {};
  }
  zip_error_fini(&error);
  zip_source_keep(buffer);  // the bytes are read from it after zip_close

  for (const ZipEntry& entry : entries) {
    zip_int64_t index;
    if (!entry.name.empty() && entry.name.back() == '/') {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      // libzip does not copy the content and reads it only in zip_close(), so `entries` must stay
      // unchanged until then.
      zip_source_t* content = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
      index = content ? zip_file_add(archive, entry.name.c_str(), content, ZIP_FL_ENC_RAW) : -1;
      // zip_file_add() takes over `content` only when it succeeds.
      if (index < 0 && content) zip_source_free(content);
    }
    if (index < 0) {
      ADD_FAILURE() << "adding " << entry.name << ": " << zip_strerror(archive);
      zip_discard(archive);
      zip_source_free(buffer);
      return {};
    }
    if (entry.stored) zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
    // The Unix mode sits in the upper 16 bits of the attributes: 0100755 is 0x81ED and becomes
    // 0x81ED0000.
    if (entry.unix_mode)
      zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, *entry.unix_mode << 16);
  }
  if (zip_close(archive) != 0) {
    ADD_FAILURE() << "zip_close: " << zip_strerror(archive);
    // A failed close leaves the archive open, so it has to be discarded.
    zip_discard(archive);
    zip_source_free(buffer);
    return {};
  }

  std::vector<std::uint8_t> bytes;
  zip_stat_t stat;
  if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
    bytes.resize(stat.size);
    const zip_int64_t got = zip_source_read(buffer, bytes.data(), bytes.size());
    if (got != static_cast<zip_int64_t>(bytes.size())) ADD_FAILURE() << "reading the archive back";
    zip_source_close(buffer);
  } else {
    ADD_FAILURE() << "reading the archive back";
  }
  zip_source_free(buffer);
  return bytes;
}

std::vector<std::uint8_t> replace_bytes(std::vector<std::uint8_t> bytes, std::string_view from,
                                        std::string_view to) {
  // Equal lengths keep the offsets and sizes recorded in an archive valid. Nothing is recomputed,
  // checksums included.
  EXPECT_EQ(from.size(), to.size());
  auto at = bytes.begin();
  // Replaces each occurrence, which a name needs because a zip holds it in the local header and in
  // the central directory. The search goes on behind the copied bytes, so a replacement is not
  // matched again.
  while ((at = std::search(at, bytes.end(), from.begin(), from.end())) != bytes.end())
    at = std::copy(to.begin(), to.end(), at);
  return bytes;
}

}  // namespace zolvi::updater::testing
