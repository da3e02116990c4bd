/*
 * Chooses a build by exact key lookup in the release's platform table and stops at the first key
 * that is present; a release holding one build skips the lookup and ignores the other arguments.
 */
#include "updater/platform_resolution.h"

#include <string>
#include <vector>

namespace zolvi::updater {

Result<PlatformEntry> resolve_platform(const ReleaseInfo& release, std::string_view os, std::string_view arch,
                                       std::optional<std::string_view> target, BundleType bundle) {
  const auto* single = std::get_if<PlatformEntry>(&release.platforms);
  if (single) return *single;
  // The single form has returned above, so the variant holds the table here.
  const auto& table = std::get<PlatformTable>(release.platforms);

  if (target) {
    auto it = table.find(std::string(*target));
    if (it == table.end())
      return make_error("the platform `" + std::string(*target) +
                        "` was not found in the response `platforms` object");
    return it->second;
  }

  std::vector<std::string> candidates;
  std::string os_arch = std::string(os) + "-" + std::string(arch);
  if (bundle != BundleType::kUnknown)
    candidates.push_back(os_arch + "-" + std::string(bundle_type_name(bundle)));
  // Comes after the bundle key so that a build made for this bundle wins: NSIS on windows and
  // x86_64 tries windows-x86_64-nsis, then windows-x86_64.
  candidates.push_back(os_arch);
  for (const auto& key : candidates)
    if (auto it = table.find(key); it != table.end()) return it->second;

  std::string list = "[";
  for (std::size_t i = 0; i < candidates.size(); ++i) list += (i ? ", \"" : "\"") + candidates[i] + "\"";
  list += "]";
  return make_error("None of the fallback platforms `" + list +
                    "` were found in the response `platforms` object");
}

}  // namespace zolvi::updater
