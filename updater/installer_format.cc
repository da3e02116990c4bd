#include "updater/installer_format.h"

#include <algorithm>
#include <array>

namespace zolvi::updater {

namespace {

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& prefix) {
  return bytes.size() >= N && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

Result<InstallerFormat> recognise_installer_format(std::span<const std::uint8_t> bytes) {
  // A local file header, an empty archive's end record, a spanning marker,
  // and the "PK00" marker that some tools put before the first header.
  constexpr std::array<std::uint8_t, 4> kZipLocal{'P', 'K', 0x03, 0x04};
  constexpr std::array<std::uint8_t, 4> kZipEmpty{'P', 'K', 0x05, 0x06};
  constexpr std::array<std::uint8_t, 4> kZipSpanned{'P', 'K', 0x07, 0x08};
  constexpr std::array<std::uint8_t, 8> kZipMarked{'P', 'K', '0', '0', 'P', 'K', 0x03, 0x04};
  constexpr std::array<std::uint8_t, 2> kExecutable{'M', 'Z'};
  constexpr std::array<std::uint8_t, 8> kCompoundFile{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

  if (starts_with(bytes, kZipLocal) || starts_with(bytes, kZipEmpty) || starts_with(bytes, kZipSpanned) ||
      starts_with(bytes, kZipMarked))
    return InstallerFormat::kZip;
  if (starts_with(bytes, kExecutable)) return InstallerFormat::kNsisSetup;
  if (starts_with(bytes, kCompoundFile)) return InstallerFormat::kMsiPackage;
  return make_error("invalid updater binary format");
}

}  // namespace zolvi::updater
