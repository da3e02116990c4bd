#include "platform/linux/runtime_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zolvi::platform {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a runtime writes, through the log's pipe, until it closes its end.
std::string logged(const std::filesystem::path& path, const std::string& written, std::size_t limit) {
  asio::io_context loop;
  auto log = RuntimeLog::open(loop, path.string(), limit);
  EXPECT_TRUE(log.ok()) << log.error();
  if (!log) return {};
  int writer = dup((*log)->child_end());  // the runtime's copy
  (*log)->start();
  EXPECT_EQ(write(writer, written.data(), written.size()), static_cast<ssize_t>(written.size()));
  close(writer);
  loop.run();  // ends once the pipe is drained and closed
  return read_file(path);
}

TEST(RuntimeLog, ReplacesTheFileAndKeepsAtMostTheLimit) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "zolvi_runtime_log_test.log";
  std::ofstream(path) << "the previous start's lines\n";
  EXPECT_EQ(logged(path, "short\n", 64), "short\n");
  EXPECT_EQ(logged(path, "0123456789abcdef", 10),
            "0123456789\n[the runtime wrote more; the rest was dropped]\n");
  EXPECT_EQ(logged(path, "0123456789", 10), "0123456789");
  std::filesystem::remove(path);
}

// A runtime that fails at start writes why and ends; the client stops its
// loop at once. What the loop had no turn to read is kept all the same, and
// a helper process that still holds the pipe open does not hold the end up.
TEST(RuntimeLog, DrainKeepsWhatTheLoopHadNoTurnToRead) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "zolvi_runtime_log_drain.log";
  asio::io_context loop;
  auto log = RuntimeLog::open(loop, path.string(), 64);
  ASSERT_TRUE(log.ok()) << log.error();
  int writer = dup((*log)->child_end());
  (*log)->start();
  const std::string last_words = "Running as root without --no-sandbox is not supported.\n";
  ASSERT_EQ(write(writer, last_words.data(), last_words.size()), static_cast<ssize_t>(last_words.size()));
  (*log)->drain();
  EXPECT_EQ(read_file(path), last_words);
  close(writer);
  std::filesystem::remove(path);
}

// Chromium's word that it has no sandbox is noticed wherever the pipe's
// reads split it, also past the log's limit; other lines are not taken for it.
TEST(RuntimeLog, NoticesTheRuntimesWordThatItHasNoSandbox) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "zolvi_runtime_log_sandbox.log";
  const std::string word =
      "[1:1:ERROR:zygote_host_impl_linux.cc(130)] No usable sandbox! If this is a Debian system";
  const struct {
    std::vector<std::string> writes;
    std::size_t limit;
    bool noticed;
  } cases[] = {
      {{word + "\n"}, 1024, true},
      {{"[1:1:ERROR] No usable sa", "ndbox! If this"}, 1024, true},
      {{"[1:1:ERROR] No usable sandbox", "!"}, 1024, true},
      {{std::string(100, 'x'), word}, 16, true},
      {{"No usable", " display\n", "sandbox!\n"}, 1024, false},
      {{"Running as root without --no-sandbox is not supported.\n"}, 1024, false},
  };
  for (const auto& c : cases) {
    asio::io_context loop;
    auto log = RuntimeLog::open(loop, path.string(), c.limit);
    ASSERT_TRUE(log.ok()) << log.error();
    int writer = dup((*log)->child_end());
    (*log)->start();
    for (const std::string& piece : c.writes) {
      ASSERT_EQ(write(writer, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      (*log)->drain();  // one read per piece, as a runtime writing slowly gives them
    }
    close(writer);
    EXPECT_EQ((*log)->said_no_usable_sandbox(), c.noticed) << c.writes.front();
  }
  std::filesystem::remove(path);
}

// The runtime ended and the client started another: its lines go on in the
// same file, after a mark, and the first one's last lines are kept.
TEST(RuntimeLog, ARuntimeStartedAgainWritesOnInTheSameFile) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "zolvi_runtime_log_again.log";
  asio::io_context loop;
  auto log = RuntimeLog::open(loop, path.string(), 1024);
  ASSERT_TRUE(log.ok()) << log.error();
  int first = dup((*log)->child_end());
  (*log)->start();
  ASSERT_EQ(write(first, "first\n", 6), 6);
  close(first);
  ASSERT_TRUE((*log)->next_runtime().ok());
  int second = dup((*log)->child_end());
  (*log)->start();
  ASSERT_EQ(write(second, "second\n", 7), 7);
  close(second);
  loop.run();
  EXPECT_EQ(read_file(path), "first\n\n[the runtime ended and was started again]\nsecond\n");
  std::filesystem::remove(path);
}

TEST(RuntimeLog, AFolderThatCannotHoldItIsReported) {
  asio::io_context loop;
  auto log = RuntimeLog::open(loop, "/nonexistent-folder/runtime.log");
  ASSERT_FALSE(log.ok());
  EXPECT_EQ(log.error(),
            "No such file or directory (os error 2) at path \"/nonexistent-folder/runtime.log\"");
}

}  // namespace
}  // namespace zolvi::platform
