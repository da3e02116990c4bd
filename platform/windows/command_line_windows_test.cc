/*
 * Checks how a raw command line is split by starting a real child process and reading back,
 * through a pipe, the JSON list it prints. The helper returns a failure as a one-element list of
 * text, so it shows up in the comparison of the case that met it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/executable_path.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {
namespace {

// Runs print_arguments.exe (beside this test) with `arguments` as the rest of
// its command line; gives what it split them into.
std::vector<std::string> arguments_seen_by_child(const std::wstring& arguments) {
  auto self = current_executable_path();
  if (!self) return {"no executable path: " + self.error()};
  // Keeps the trailing backslash, so the program's name can follow directly.
  const std::string folder = self->substr(0, self->find_last_of('\\') + 1);
  std::wstring program = *to_wide(folder + "print_arguments.exe");
  std::wstring command_line = L"\"" + program + L"\" " + arguments;

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return {"no pipe"};
  // The attributes above make both ends inheritable; the child needs only the write end, so the
  // read end is taken back.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  // The child has its own copy by now. While this one stayed open, the read loop below would never
  // see the end of the pipe.
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return {"not started"};
  }
  std::string output;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
  CloseHandle(read_end);
  // Waiting comes after reading: a child blocked on a full pipe would never exit.
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  // With exceptions off, bad JSON gives a discarded value, which is no array.
  auto parsed = nlohmann::json::parse(output, nullptr, false);
  if (!parsed.is_array()) return {"not a list: " + output};
  std::vector<std::string> seen = parsed.get<std::vector<std::string>>();
  if (!seen.empty()) seen.erase(seen.begin());  // the program path
  return seen;
}

// Backslashes are special only before a quote. In the third case two of them give one and the
// quote closes the argument; in the fourth, three give one backslash and a literal quote.
TEST(CommandLineArguments, FollowTheWindowsRulesAndKeepEveryCharacter) {
  const struct {
    std::wstring command_line;
    std::vector<std::string> expected;
  } cases[] = {
      {L"", {}},
      {L"plain --mode=x", {"plain", "--mode=x"}},
      {L"\"C:\\My Files\\\\\" next", {"C:\\My Files\\", "next"}},
      {L"a\\\\\\\"b \"\"", {"a\\\"b", ""}},
      {L"\"--name=a b\"", {"--name=a b"}},
      {L"Zoë \u65e5\u672c \U0001F600", {"Zo\xc3\xab", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80"}},
      // A lone surrogate is no character: it becomes U+FFFD.
      {L"x\xd800y", {"x\xef\xbf\xbdy"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arguments_seen_by_child(c.command_line), c.expected) << to_utf8(c.command_line);
  }
}

}  // namespace
}  // namespace zolvi::platform
