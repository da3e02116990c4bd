// Calls the link opener as the bridge does for a page of the main window:
// open_url with the scope the compiled grant table gives the main window, or
// reveal_in_folder with the paths. Prints "ok" or the failure and exits 0 or
// 1.
//
//   opener_probe.exe open-url <address>
//   opener_probe.exe reveal <path>...
#include <cstdio>
#include <string>
#include <vector>

#include "bridge/grants.h"
#include "bridge/testing/test_grants.h"
#include "opener/open_target.h"
#include "opener/reveal.h"
#include "platform/command_line.h"

int main(int argc, char** argv) {
  using namespace zolvi;
  const auto arguments = platform::command_line_arguments(argc, argv);
  if (arguments.size() < 2) return 2;
  Status done;
  if (arguments[1] == "open-url" && arguments.size() == 3) {
    const bridge::GrantEntry* entry = bridge::testing::test_grant_table().find("plugin:opener|open_url");
    if (!entry || entry->allow.empty()) return 2;
    const bridge::Scope* scopes[] = {entry->allow.front().scope};
    done = opener::open_url(scopes, arguments[2], std::nullopt);
  } else if (arguments[1] == "reveal") {
    const std::vector<std::string> paths(arguments.begin() + 2, arguments.end());
    done = opener::reveal_in_folder(paths);
  } else {
    return 2;
  }
  std::printf("%s\n", done.ok() ? "ok" : done.error().c_str());
  return done.ok() ? 0 : 1;
}
