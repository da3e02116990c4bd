// A fresh folder in the user's temporary folder for one test, removed with
// everything in it afterwards. Windows tests only.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/windows/utf16.h"

namespace zolvi::platform::testing {

class ScratchFolder {
 public:
  ScratchFolder() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    for (unsigned attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      std::filesystem::path candidate =
          std::filesystem::path(temp) / (L"zolvi-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                         std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt));
      if (CreateDirectoryW(candidate.c_str(), nullptr)) path_ = candidate;
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder, and `name` inside it, as UTF-8.
  std::string folder() const { return to_utf8(path_.wstring()); }
  std::string at(const std::wstring& name) const { return to_utf8((path_ / name).wstring()); }

 private:
  std::filesystem::path path_;
};

}  // namespace zolvi::platform::testing
