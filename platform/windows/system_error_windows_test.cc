#include <gtest/gtest.h>
#include <windows.h>

#include "platform/system_error.h"
#include "platform/windows/hresult_text.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {
namespace {

// The system's own message for `code`, as FormatMessageW gives it.
std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = to_utf8(std::wstring_view(buffer, length));
  LocalFree(buffer);
  return text;
}

TEST(SystemErrorText, IsTheSystemsMessageWithoutItsLineEndFollowedByTheCode) {
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS}) {
    std::string message = system_message(code);
    ASSERT_GE(message.size(), 2u) << code;
    ASSERT_EQ(message.substr(message.size() - 2), "\r\n") << code;
    EXPECT_EQ(system_error_text(static_cast<int>(code)),
              message.substr(0, message.size() - 2) + " (os error " + std::to_string(code) + ")");
  }
}

TEST(SystemErrorText, SaysSoWhenTheSystemHasNoMessage) {
  EXPECT_EQ(system_error_text(0x2fffffff),
            "OS Error 805306367 (FormatMessageW() returned error 317) (os error 805306367)");
}

TEST(SystemErrorText, ReadsTheThreadsLastError) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(last_system_error_text(), system_error_text(ERROR_FILE_NOT_FOUND));
}

// A failed known-folder lookup once read "HRESULT -2147024894": an HRESULT
// is the system's message and the code in hexadecimal.
TEST(HresultText, IsTheSystemsMessageFollowedByTheCodeInHexadecimal) {
  const struct {
    HRESULT result;
    std::string expected;
  } cases[] = {
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
       system_message(ERROR_FILE_NOT_FOUND).substr(0, system_message(ERROR_FILE_NOT_FOUND).size() - 2) +
           " (HRESULT 0x80070002)"},
      {E_ACCESSDENIED,
       system_message(ERROR_ACCESS_DENIED).substr(0, system_message(ERROR_ACCESS_DENIED).size() - 2) +
           " (HRESULT 0x80070005)"},
      {static_cast<HRESULT>(0xA0FF1234), "HRESULT 0xA0FF1234"},
  };
  for (const auto& row : cases) EXPECT_EQ(hresult_text(row.result), row.expected) << std::hex << row.result;
}

}  // namespace
}  // namespace zolvi::platform
