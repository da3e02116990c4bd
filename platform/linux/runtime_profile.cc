#include "platform/linux/runtime_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/private_files.h"
#include "platform/system_error.h"

namespace zolvi::platform {

namespace {

using json = nlohmann::json;

constexpr std::string_view kPreferencesName = "Preferences";
constexpr std::string_view kBadSuffix = ".bad";

// The file's bytes; none when it does not exist.
Result<std::optional<std::string>> read_if_there(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return error_at_path(errno, path);
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int saved = errno;
      ::close(fd);
      return error_at_path(saved, path);
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(text));
}

// Replaces `path` with `text` through a new file beside it, so that a reader
// sees the old file or the new one, never part of either.
Status replace_file(const std::string& path, const std::string& text) {
  std::string temporary = path + ".zolvi-XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return error_at_path(errno, temporary);
  std::string_view rest = text;
  int error = 0;
  while (!rest.empty() && error == 0) {
    ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0)
      error = written < 0 ? errno : EIO;
    else
      rest.remove_prefix(static_cast<std::size_t>(written));
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error_at_path(error, path);
  }
  return {};
}

// Sets `name` to false in `object`; whether that changed it.
bool set_false(json& object, const char* name) {
  auto found = object.find(name);
  if (found != object.end() && found->is_boolean() && !found->get<bool>()) return false;
  object[name] = false;
  return true;
}

}  // namespace

Status make_folders(const std::string& path) {
  // From the top down: each folder's parent exists when it is made.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string folder = path.substr(0, end);
    if (!folder.empty())
      if (auto made = create_private_folder(folder); !made) return made.take_error();
    if (end == std::string::npos) break;
  }
  struct stat made;
  if (::stat(path.c_str(), &made) != 0) return error_at_path(errno, path);
  if (!S_ISDIR(made.st_mode)) return error_at_path(ENOTDIR, path);
  return {};
}

Status turn_off_password_saving(const std::string& user_data_folder, std::string_view profile_name) {
  const std::string profile = join_path(user_data_folder, profile_name);
  if (Status made = make_folders(profile); !made) return made;
  const std::string path = join_path(profile, kPreferencesName);
  auto text = read_if_there(path);
  if (!text) return text.take_error();

  json preferences = json::object();
  if (*text && !(*text)->empty()) {
    json read = json::parse(**text, nullptr, /*allow_exceptions=*/false);
    if (read.is_object()) {
      preferences = std::move(read);
    } else {
      const std::string bad = path + std::string(kBadSuffix);
      if (::rename(path.c_str(), bad.c_str()) != 0) return error_at_path(errno, bad);
    }
  }

  bool changed = set_false(preferences, "credentials_enable_service");
  json& branch = preferences["profile"];
  if (!branch.is_object()) branch = json::object();
  changed = set_false(branch, "password_manager_enabled") || changed;
  if (!changed) return {};
  // Text the runtime wrote is valid UTF-8; anything else is kept readable
  // rather than refused.
  return replace_file(path, preferences.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace zolvi::platform
