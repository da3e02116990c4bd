// Faults of the disk while the installer is placed, made real in a child
// process: a file size limit stands for a full disk (the write fails with
// EFBIG, SIGXFSZ ignored), and a temporary folder the child's user may not
// write to (as root, the child gives up root first, since root writes
// anywhere). Each ends with the system's text and leaves no partly written
// installer and no empty updater folder. Linux only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/testing/child_report.h"
#include "updater/installer_placement.h"
#include "updater/testing/scratch_folder.h"
#include "updater/testing/zip_fixture.h"

namespace zolvi::updater {
namespace {

namespace fs = std::filesystem;

// Runs place_installer in a child that first runs `fault`, and returns its
// error text ("" when it succeeded).
std::string place_in_child(const std::vector<std::uint8_t>& verified, const fs::path& root,
                           const std::function<void()>& fault) {
  const platform::testing::ChildReport report = platform::testing::run_in_child([&] {
    fault();
    auto placed = place_installer(verified, "Zolvi", "0.3.0", root.string());
    return placed.ok() ? std::string() : placed.error();
  });
  EXPECT_EQ(report.exit_status, 0) << "the child did not end normally";
  return report.text;
}

std::function<void()> file_size_limit(rlim_t limit) {
  return [limit] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit size{limit, limit};
    setrlimit(RLIMIT_FSIZE, &size);
  };
}

// The child may not write into `root`: mode 0555, and a user other than root.
std::function<void()> not_writable(const fs::path& root) {
  chmod(root.c_str(), 0555);
  return [] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
  };
}

std::string escaped(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

std::vector<std::uint8_t> setup_program(std::size_t size) {
  std::vector<std::uint8_t> setup(size, 0x90);
  setup[0] = 'M';
  setup[1] = 'Z';
  return setup;
}

TEST(PlacementFaults, EndWithTheSystemsTextAndLeaveNoInstallerAndNoEmptyFolder) {
  const std::string folder = R"(/Zolvi-0\.3\.0-updater-[A-Za-z0-9]{6})";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::function<std::function<void()>(const fs::path& root)> fault;
    std::string pattern;            // of the error text, after the root
    std::vector<std::string> left;  // what stays in the root
  };
  const std::vector<Case> cases = {
      {"disk full while the setup program is written",
       setup_program(256 * 1024),
       [](const fs::path&) { return file_size_limit(64 * 1024); },
       R"(File too large \(os error 27\) at path ")" + std::string("{root}") + folder +
           R"(/Zolvi-0\.3\.0-installer\.exe")",
       {}},
      {"temporary folder not writable",
       setup_program(1024),
       not_writable,
       R"(Permission denied \(os error 13\) at path ")" + std::string("{root}") + folder + "\"",
       {}},
  };
  for (const Case& c : cases) {
    testing::ScratchFolder scratch;
    const fs::path root = scratch.make_folder("tmp");
    const std::string error = place_in_child(c.bytes, root, c.fault(root));
    chmod(root.c_str(), 0700);
    std::string pattern = c.pattern;
    pattern.replace(pattern.find("{root}"), 6, escaped(root.string()));
    EXPECT_TRUE(std::regex_match(error, std::regex(pattern))) << c.name << ": " << error;
    EXPECT_EQ(testing::tree(root), c.left) << c.name;
  }
}

TEST(PlacementFaults, AnArchiveThatOutgrowsTheDiskLeavesNoPartlyExtractedEntry) {
  testing::ScratchFolder scratch;
  // 8 MiB of zeros deflate to a few kilobytes: a small bomb.
  const auto archive = testing::make_zip({{"a.txt", "small"}, {"bomb.exe", std::string(8 << 20, '\0')}});
  ASSERT_LT(archive.size(), 64u * 1024);
  const std::string error = place_in_child(archive, scratch.path(), file_size_limit(1 << 20));
  EXPECT_EQ(error, "i/o error");
  const auto left = testing::tree(scratch.path());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_TRUE(left[0].starts_with("Zolvi-0.3.0-updater-")) << left[0];
  EXPECT_EQ(left[1], left[0] + "a.txt");
}

}  // namespace
}  // namespace zolvi::updater
