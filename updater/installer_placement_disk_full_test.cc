// A disk that fills while the installer is written, made real with a file
// size limit in a child process: the write fails with EFBIG (SIGXFSZ is
// ignored) and nothing of the partly written file may stay. Linux only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "updater/installer_placement.h"
#include "updater/testing/scratch_folder.h"
#include "updater/testing/zip_fixture.h"

namespace zolvi::updater {
namespace {

namespace fs = std::filesystem;

// Runs place_installer in a child whose files may not grow beyond `limit`
// bytes and returns its error text ("" when it succeeded).
std::string place_with_size_limit(const std::vector<std::uint8_t>& verified, const fs::path& root,
                                  rlim_t limit) {
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit size{limit, limit};
    setrlimit(RLIMIT_FSIZE, &size);
    auto placed = place_installer(verified, "Zolvi", "0.3.0", root.string());
    const std::string text = placed.ok() ? "" : placed.error();
    (void)!write(report[1], text.data(), text.size());
    _exit(0);
  }
  close(report[1]);
  std::string text;
  char buffer[512];
  ssize_t got;
  while ((got = read(report[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not end normally";
  return text;
}

fs::path only_folder(const fs::path& root) {
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(root)) folders.push_back(entry.path());
  EXPECT_EQ(folders.size(), 1u);
  return folders.empty() ? fs::path() : folders.front();
}

TEST(DiskFull, LeavesNoPartlyWrittenInstaller) {
  testing::ScratchFolder scratch;
  std::vector<std::uint8_t> setup(256 * 1024, 0x90);
  setup[0] = 'M';
  setup[1] = 'Z';
  const std::string error = place_with_size_limit(setup, scratch.path(), 64 * 1024);
  const fs::path folder = only_folder(scratch.path());
  EXPECT_EQ(error, "File too large (os error 27) at path \"" +
                       (folder / "Zolvi-0.3.0-installer.exe").string() + "\"");
  EXPECT_EQ(testing::tree(folder), std::vector<std::string>{});
}

TEST(DiskFull, AnArchiveThatOutgrowsTheDiskLeavesNoPartlyExtractedEntry) {
  testing::ScratchFolder scratch;
  // 8 MiB of zeros deflate to a few kilobytes: a small bomb.
  const auto archive = testing::make_zip({{"a.txt", "small"}, {"bomb.exe", std::string(8 << 20, '\0')}});
  ASSERT_LT(archive.size(), 64u * 1024);
  const std::string error = place_with_size_limit(archive, scratch.path(), 1 << 20);
  EXPECT_EQ(error, "i/o error");
  EXPECT_EQ(testing::tree(only_folder(scratch.path())), std::vector<std::string>{"a.txt"});
}

}  // namespace
}  // namespace zolvi::updater
