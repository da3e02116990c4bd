#include "updater/installer_archive.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/ntfs_name_order.h"
#include "platform/private_files.h"

namespace zolvi::updater {

namespace {

// Extraction reads entries in pieces of this size, whatever sizes the archive
// declares, so a lying or enormous entry costs disk space, never memory.
constexpr std::size_t kReadChunk = 64 * 1024;

// What an archive may unpack to: this many times its own size, and at least
// the floor. An installer in an archive is compressed already and comes
// nowhere near; an archive made to fill the disk (kilobytes that unpack to
// gigabytes, or entries holding more than they declare, which the zip reader
// does not check) stops there.
constexpr std::uint64_t kUnpackRatio = 8;
constexpr std::uint64_t kUnpackFloor = 64ull * 1024 * 1024;

// Unix file types in the high half of a zip entry's external attributes.
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixRegular = 0100000;
constexpr std::uint32_t kUnixFolder = 0040000;
constexpr std::uint32_t kUnixSymbolicLink = 0120000;

Error invalid_path() { return make_error("invalid Zip archive: Invalid file path"); }
Error io_error() { return make_error("i/o error"); }
Error too_large(std::uint64_t limit) {
  return make_error("unsupported Zip archive: Unpacks to more than " + std::to_string(limit) + " bytes");
}

// libzip's message for `error`, under the heading its kind calls for.
Error zip_failure(zip_error_t* error) {
  const std::string detail = zip_error_strerror(error);
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_OPNOTSUPP:
      return make_error("unsupported Zip archive: " + detail);
    case ZIP_ER_MEMORY:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
      return io_error();
    default:
      return make_error("invalid Zip archive: " + detail);
  }
}

bool is_device_name(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper;
  for (char c : stem) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kDevices)
    if (upper == device) return true;
  if (upper.size() >= 4 && (upper.starts_with("COM") || upper.starts_with("LPT"))) {
    const std::string_view number = std::string_view(upper).substr(3);
    if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
    // Superscript one, two and three name ports too.
    if (number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3") return true;
  }
  return false;
}

}  // namespace

bool is_safe_file_name(std::string_view component) {
  if (component.empty() || component == "." || component == "..") return false;
  for (unsigned char c : component) {
    if (c < 0x20) return false;
    if (std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  // Windows drops trailing dots and spaces, so "x.exe." would land on "x.exe".
  if (component.back() == '.' || component.back() == ' ') return false;
  return !is_device_name(component);
}

namespace {

std::vector<std::string_view> split_components(std::string_view name) {
  std::vector<std::string_view> components;
  while (true) {
    const std::size_t slash = name.find('/');
    components.push_back(name.substr(0, slash));
    if (slash == std::string_view::npos) return components;
    name.remove_prefix(slash + 1);
  }
}

struct ArchiveEntry {
  zip_uint64_t index;
  std::vector<std::string> components;
  bool folder;
};

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryReader = std::unique_ptr<zip_file_t, EntryCloser>;

Result<Archive> open_archive(std::span<const std::uint8_t> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    Error failure = zip_failure(&error);
    zip_error_fini(&error);
    return failure;
  }
  // ZIP_CHECKCONS compares every local header with the central directory and
  // refuses names that repeat.
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) {
    zip_source_free(source);
    Error failure = zip_failure(&error);
    zip_error_fini(&error);
    return failure;
  }
  zip_error_fini(&error);
  return Archive(archive);
}

// Every entry's name and type, checked before anything is written: a name
// that could leave the folder, a link or device, two entries that would land
// on one name in a Windows folder, or declared sizes beyond `limit` in all
// refuse the whole archive.
Result<std::vector<ArchiveEntry>> read_entries(zip_t* archive, std::uint64_t limit) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) return zip_failure(zip_get_error(archive));
  std::uint64_t declared = 0;

  enum class Seen { kFile, kFolder, kImpliedFolder };
  std::map<std::u16string, Seen> seen;  // by name key, as a Windows folder compares names
  std::vector<ArchiveEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    if (!raw) return zip_failure(zip_get_error(archive));
    std::string_view name = raw;
    if (Status checked = check_archive_entry_name(name); !checked) return checked.take_error();

    ArchiveEntry entry{index, {}, name.ends_with('/')};
    if (entry.folder) name.remove_suffix(1);
    for (std::string_view component : split_components(name)) entry.components.emplace_back(component);

    zip_stat_t stat;
    if (zip_stat_index(archive, index, 0, &stat) != 0) return zip_failure(zip_get_error(archive));
    if (stat.valid & ZIP_STAT_SIZE) {
      if (stat.size > limit - declared) return too_large(limit);
      declared += stat.size;
    }

    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
      return zip_failure(zip_get_error(archive));
    if (system == ZIP_OPSYS_UNIX) {
      const std::uint32_t type = (attributes >> 16) & kUnixTypeMask;
      if (type == kUnixSymbolicLink) return make_error("invalid Zip archive: Symbolic link entry");
      if (type != 0 && type != kUnixRegular && type != kUnixFolder)
        return make_error("invalid Zip archive: Unsupported entry type");
    }

    std::u16string key;
    for (std::size_t i = 0; i < entry.components.size(); ++i) {
      if (i > 0) key += u'/';
      key += ntfs_name_key(entry.components[i]);
      const bool last = i + 1 == entry.components.size();
      auto [at, inserted] = seen.try_emplace(key, !last          ? Seen::kImpliedFolder
                                                  : entry.folder ? Seen::kFolder
                                                                 : Seen::kFile);
      if (inserted) continue;
      // An existing name may only be a folder that this entry passes
      // through, or one it states explicitly for the first time.
      if (at->second == Seen::kFile) return make_error("invalid Zip archive: Duplicate file path");
      if (!last) continue;
      if (!entry.folder || at->second == Seen::kFolder)
        return make_error("invalid Zip archive: Duplicate file path");
      at->second = Seen::kFolder;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Writes one entry below `folder`, taking what it writes from `budget`.
Status extract_entry(zip_t* archive, const ArchiveEntry& entry, const std::string& folder,
                     std::uint64_t limit, std::uint64_t& budget) {
  std::string path = folder;
  const std::size_t folders = entry.folder ? entry.components.size() : entry.components.size() - 1;
  for (std::size_t i = 0; i < folders; ++i) {
    path = platform::join_path(path, entry.components[i]);
    if (!platform::create_private_folder(path)) return io_error();
  }
  if (entry.folder) return {};

  EntryReader reader(zip_fopen_index(archive, entry.index, 0));
  if (!reader) return zip_failure(zip_get_error(archive));
  auto file = platform::NewFile::create(platform::join_path(path, entry.components.back()));
  if (!file) return io_error();
  // Dropping `file` before finish() removes what was written of it.
  std::vector<std::uint8_t> chunk(kReadChunk);
  while (true) {
    const zip_int64_t got = zip_fread(reader.get(), chunk.data(), chunk.size());
    if (got < 0) return zip_failure(zip_file_get_error(reader.get()));
    if (got == 0) break;
    if (static_cast<std::uint64_t>(got) > budget) return too_large(limit);
    budget -= static_cast<std::uint64_t>(got);
    if (!(*file)->write(std::span(chunk).first(static_cast<std::size_t>(got)))) return io_error();
  }
  if (!(*file)->finish()) return io_error();
  return {};
}

}  // namespace

Result<PlacedInstaller> extract_installer_archive(std::span<const std::uint8_t> bytes,
                                                  const std::string& folder) {
  auto archive = open_archive(bytes);
  if (!archive) return archive.take_error();
  const std::uint64_t limit = std::max<std::uint64_t>(kUnpackFloor, kUnpackRatio * bytes.size());
  auto entries = read_entries(archive->get(), limit);
  if (!entries) return entries.take_error();
  std::uint64_t budget = limit;
  for (const ArchiveEntry& entry : *entries) {
    if (Status extracted = extract_entry(archive->get(), entry, folder, limit, budget); !extracted)
      return extracted.take_error();
  }

  auto listing = platform::list_folder(folder);
  if (!listing) return listing.take_error();
  for (const platform::FolderEntry& found : *listing) {
    if (found.type != platform::EntryType::kRegularFile) continue;
    const std::optional<InstallerKind> kind = installer_kind_for_name(found.name);
    if (!kind) continue;
    return PlacedInstaller{*kind, platform::join_path(folder, found.name), {}};
  }
  return make_error("binary for the current target not found in the archive");
}

Status check_archive_entry_name(std::string_view name) {
  if (name.ends_with('/')) name.remove_suffix(1);
  if (name.empty()) return invalid_path();
  for (std::string_view component : split_components(name)) {
    if (!is_safe_file_name(component)) return invalid_path();
  }
  return {};
}

}  // namespace zolvi::updater
