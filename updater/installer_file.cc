#include "updater/installer_file.h"

namespace zolvi::updater {

std::optional<InstallerKind> installer_kind_for_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = name.substr(dot + 1);
  if (extension == "exe") return InstallerKind::kNsisSetup;
  if (extension == "msi") return InstallerKind::kMsiPackage;
  return std::nullopt;
}

}  // namespace zolvi::updater
