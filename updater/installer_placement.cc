#include "updater/installer_placement.h"

#include "base/quoted_path.h"
#include "platform/private_files.h"
#include "updater/fresh_folder.h"
#include "updater/installer_archive.h"
#include "updater/installer_format.h"

namespace zolvi::updater {

Result<PlacedInstaller> place_installer(std::span<const std::uint8_t> verified, std::string_view product,
                                        std::string_view version, const std::string& temp_root) {
  auto format = recognise_installer_format(verified);
  if (!format) return format.take_error();

  const std::string stem = std::string(product) + "-" + std::string(version);
  // A name with a separator or a Windows device name in it would put the
  // folder somewhere else than in `temp_root`.
  const std::string folder_prefix = stem + std::string(kUpdaterFolderMark);
  if (!is_safe_file_name(folder_prefix + "A") || !is_safe_file_name(stem + "-installer.exe"))
    return make_error("cannot name the installer after " + quote_path(stem));

  auto folder = create_fresh_folder(temp_root, folder_prefix, random_folder_suffix);
  if (!folder) return folder.take_error();
  // A failed placement takes back the folder when nothing stayed in it (a
  // setup program or package that could not be written is removed again), so
  // a full disk or a refused write leaves no empty updater folder behind.
  auto fail = [&folder](Error error) -> Result<PlacedInstaller> {
    platform::remove_empty_folder(*folder);
    return error;
  };

  PlacedInstaller placed{InstallerKind::kNsisSetup, {}, {}};
  switch (*format) {
    case InstallerFormat::kZip: {
      auto extracted = extract_installer_archive(verified, *folder);
      if (!extracted) return fail(extracted.take_error());
      placed = std::move(*extracted);
      break;
    }
    case InstallerFormat::kNsisSetup:
    case InstallerFormat::kMsiPackage: {
      const bool package = *format == InstallerFormat::kMsiPackage;
      placed.kind = package ? InstallerKind::kMsiPackage : InstallerKind::kNsisSetup;
      placed.path = platform::join_path(*folder, stem + (package ? "-installer.msi" : "-installer.exe"));
      if (Status written = platform::write_new_file(placed.path, verified); !written)
        return fail(written.take_error());
      break;
    }
  }
  if (placed.kind == InstallerKind::kMsiPackage) placed.quoted_path = "\"" + placed.path + "\"";
  return placed;
}

}  // namespace zolvi::updater
