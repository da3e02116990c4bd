// A WebView2Loader.dll for the release tests: it records how the process that
// loads it was started (one JSON line with GetCommandLineW and the module
// path, appended to the file ZOLVI_RECORD_FILE names) and then ends that
// process with status 0 at its first call, in place of the runtime-missing
// dialog that would wait for a click. Installed beside zolvi.exe, it shows
// which command line an installer relaunched the client with. Without
// ZOLVI_RECORD_FILE it only reports that no runtime is installed.
#include <windows.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/executable_path.h"
#include "platform/windows/utf16.h"

namespace {

constexpr HRESULT kNoRuntime = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

HRESULT record_and_end() {
  wchar_t file[MAX_PATH + 1];
  if (!GetEnvironmentVariableW(L"ZOLVI_RECORD_FILE", file, MAX_PATH + 1)) return kNoRuntime;
  using zolvi::platform::to_utf8;
  const auto module = zolvi::platform::current_executable_path();
  const std::string line =
      nlohmann::json{{"commandLine", to_utf8(GetCommandLineW())}, {"module", module ? *module : module.error()}}
          .dump() +
      "\n";
  HANDLE out = CreateFileW(file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(out);
  }
  ExitProcess(0);
}

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  if (version) *version = nullptr;
  return record_and_end();
}

__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR, void*, void*) {
  return record_and_end();
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CompareBrowserVersions(PCWSTR, PCWSTR, int* result) {
  if (result) *result = 0;
  return E_NOTIMPL;
}

}  // extern "C"
