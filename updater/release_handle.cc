#include "updater/release_handle.h"

namespace zolvi::updater {

namespace {

constexpr std::string_view kFailedToFormatDate = "Failed to format date";

}  // namespace

Result<nlohmann::ordered_json> update_metadata(std::uint32_t rid, const ReleaseHandle& release) {
  nlohmann::ordered_json date = nullptr;
  if (release.date) {
    auto written = format_rfc3339(*release.date);
    if (!written) return make_error(std::string(kFailedToFormatDate));
    date = std::move(*written);
  }
  nlohmann::ordered_json metadata = nlohmann::ordered_json::object();
  metadata["rid"] = rid;
  metadata["currentVersion"] = release.current_version;
  metadata["version"] = release.version;
  metadata["date"] = std::move(date);
  metadata["body"] = release.notes ? nlohmann::ordered_json(*release.notes) : nlohmann::ordered_json(nullptr);
  // The parsed reply keeps every object's members in ascending key order, and
  // the copy keeps the order it is given.
  metadata["rawJson"] = nlohmann::ordered_json(release.raw_json);
  return metadata;
}

}  // namespace zolvi::updater
