// A program that only records how it was started: one JSON line with its
// command line as GetCommandLineW gives it, its own path and the user's
// temporary folder, appended to the file that ZOLVI_RECORD_FILE names. The
// Wine tests start it as a setup program, as msiexec.exe and as the handler
// of https addresses. Exits 0, or 3 without ZOLVI_RECORD_FILE.
//
// Built twice: recording_program (a console program) and recording_setup (a
// windowed one, as setup programs are). With ZOLVI_RECORD_READY_AFTER_MS,
// the windowed one stands for a setup program that takes that long to
// unpack and check itself: it records only then, and only after that waits
// for input (WaitForInputIdle in its starter returns).
#include <windows.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/windows/utf16.h"

namespace {

std::wstring module_path() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

std::wstring temp_path() {
  std::wstring path(MAX_PATH + 1, L'\0');
  path.resize(GetTempPathW(static_cast<DWORD>(path.size()), path.data()));
  return path;
}

}  // namespace

int main() {
  using zolvi::platform::to_utf8;
  wchar_t file[MAX_PATH + 1];
  if (!GetEnvironmentVariableW(L"ZOLVI_RECORD_FILE", file, MAX_PATH + 1)) return 3;
  wchar_t ready_after[16];
  const bool slow_start = GetEnvironmentVariableW(L"ZOLVI_RECORD_READY_AFTER_MS", ready_after, 16) > 0;
  if (slow_start) Sleep(static_cast<DWORD>(_wtoi(ready_after)));
  const std::string line = nlohmann::json{{"commandLine", to_utf8(GetCommandLineW())},
                                          {"module", to_utf8(module_path())},
                                          {"tempFolder", to_utf8(temp_path())}}
                               .dump() +
                           "\n";
  // Appends are whole lines; several starts may record into one file.
  HANDLE out = CreateFileW(file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 4;
  DWORD written = 0;
  WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(out);
  if (slow_start) {
    // Up and waiting for input: an empty look at the message queue says so.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    Sleep(200);
  }
  return 0;
}
