#include "updater/fresh_folder.h"

#include <sodium.h>

#include "base/quoted_path.h"
#include "platform/private_files.h"

namespace zolvi::updater {
namespace {

constexpr std::string_view kSuffixAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;

}  // namespace

std::string random_folder_suffix() {
  // Safe to call again and from any thread. Its result says only whether the
  // library was set up before; the random source reads the system's either way.
  [[maybe_unused]] const int initialised = sodium_init();
  std::string suffix;
  for (std::size_t i = 0; i < kSuffixLength; ++i)
    suffix += kSuffixAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kSuffixAlphabet.size()))];
  return suffix;
}

bool is_random_folder_suffix(std::string_view suffix) {
  return suffix.size() == kSuffixLength &&
         suffix.find_first_not_of(kSuffixAlphabet) == std::string_view::npos;
}

Result<std::string> create_fresh_folder(const std::string& temp_root, std::string_view prefix,
                                        const std::function<std::string()>& draw_suffix) {
  for (int attempt = 0; attempt < kFolderNameAttempts; ++attempt) {
    std::string path = platform::join_path(temp_root, std::string(prefix) + draw_suffix());
    auto created = platform::create_private_folder(path);
    if (!created) return created.take_error();
    if (*created == platform::FolderCreation::kCreated) return path;
  }
  return make_error("too many temporary files exist at path " + quote_path(temp_root));
}

}  // namespace zolvi::updater
