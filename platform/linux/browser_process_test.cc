#include "platform/linux/browser_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <string>

namespace zolvi::platform {
namespace {

// Reads everything from `fd` until end of file.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

BrowserProcess::Ending wait_for_end(BrowserProcess& process) {
  while (true) {
    if (auto ending = process.poll()) return *ending;
    usleep(1000);
  }
}

// A descriptor the parent holds open without close-on-exec must still not
// reach the child: the child gets 0, 1, 2 and the two pipe ends only.
TEST(BrowserProcess, ChildInheritsOnlyStandardStreamsAndThePipes) {
  int stray = open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
  ASSERT_GE(stray, 0);
  // ls lists its own descriptors: the inherited ones, then (last) the one it
  // reads the listing through.
  auto process = BrowserProcess::launch("/bin/sh", {"-c", "exec ls -1 /proc/self/fd >&4"});
  close(stray);
  ASSERT_TRUE(process.ok()) << process.error();
  int commands = (*process)->take_command_fd();
  int replies = (*process)->take_reply_fd();
  close(commands);
  EXPECT_EQ(read_all(replies), "0\n1\n2\n3\n4\n5\n");
  close(replies);
  auto ending = wait_for_end(**process);
  EXPECT_EQ(ending.kind, BrowserProcess::Ending::Kind::kExited);
  EXPECT_EQ(ending.code, 0);
}

TEST(BrowserProcess, CommandsGoToFd3AndRepliesComeFromFd4) {
  auto process = BrowserProcess::launch("/bin/sh", {"-c", "tr a-z A-Z <&3 >&4"});
  ASSERT_TRUE(process.ok()) << process.error();
  int commands = (*process)->take_command_fd();
  int replies = (*process)->take_reply_fd();
  ASSERT_EQ(write(commands, "hello\0", 6), 6);
  close(commands);
  EXPECT_EQ(read_all(replies), std::string("HELLO\0", 6));
  close(replies);
  EXPECT_EQ(wait_for_end(**process).code, 0);
}

TEST(BrowserProcess, EndingsAreDescribed) {
  struct Case {
    std::vector<std::string> script;
    BrowserProcess::Ending::Kind kind;
    int code;
    std::string text;
  } cases[] = {
      {{"-c", "exit 21"}, BrowserProcess::Ending::Kind::kExited, 21, "exit status 21"},
      {{"-c", "kill -9 $$"}, BrowserProcess::Ending::Kind::kSignalled, SIGKILL, "signal 9 (SIGKILL)"},
  };
  for (const Case& c : cases) {
    auto process = BrowserProcess::launch("/bin/sh", c.script);
    ASSERT_TRUE(process.ok()) << process.error();
    auto ending = wait_for_end(**process);
    EXPECT_EQ(ending.kind, c.kind) << c.text;
    EXPECT_EQ(ending.code, c.code) << c.text;
    EXPECT_EQ(describe(ending), c.text);
  }
}

TEST(BrowserProcess, AProgramThatCannotRunEndsWith127) {
  auto process = BrowserProcess::launch("/nonexistent/chromium", {});
  ASSERT_TRUE(process.ok()) << process.error();
  EXPECT_EQ(wait_for_end(**process).code, 127);
}

TEST(BrowserProcess, DestroyingTheOwnerEndsTheChild) {
  pid_t pid;
  {
    auto process = BrowserProcess::launch("/bin/sleep", {"60"});
    ASSERT_TRUE(process.ok()) << process.error();
    pid = (*process)->pid();
  }
  EXPECT_EQ(kill(pid, 0), -1);  // reaped, so no such process any more
}

}  // namespace
}  // namespace zolvi::platform
