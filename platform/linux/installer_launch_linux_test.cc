#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/installer_launch.h"

namespace zolvi::platform {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PATH set for one test and put back after it.
class PathSetting {
 public:
  explicit PathSetting(const std::string& value) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~PathSetting() {
    if (old_) {
      setenv("PATH", old_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }

 private:
  std::optional<std::string> old_;
};

class InstallerLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zolvi-launch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "bin");
  }
  void TearDown() override { fs::remove_all(root_); }

  // A `wine` that writes each argument it gets on a line of its own, then
  // moves the record into place in one step.
  void install_recording_wine() {
    const fs::path script = root_ / "bin" / "wine";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                          << (root_ / "record.part").string() << "'\n"
                          << "/bin/mv '" << (root_ / "record.part").string() << "' '"
                          << (root_ / "record").string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
  }

  // The record, once the detached `wine` has written it. The wait has a
  // generous bound so that a broken launch fails instead of hanging.
  std::string wait_for_record() {
    const fs::path record = root_ / "record";
    for (int i = 0; i < 6000 && !fs::exists(record); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_file(record);
  }

  // What open_installer writes on standard error.
  std::string capture_stderr(const std::string& file, const std::string& parameters) {
    const fs::path captured = root_ / "stderr";
    const int saved = dup(STDERR_FILENO);
    const int out = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(out, STDERR_FILENO);
    close(out);
    open_installer(file, parameters);
    dup2(saved, STDERR_FILENO);
    close(saved);
    return read_file(captured);
  }

  fs::path root_;
};

TEST_F(InstallerLaunch, WineGetsTheFileAndEachParameterAsOneArgument) {
  install_recording_wine();
  PathSetting path((root_ / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
  EXPECT_EQ(capture_stderr("msiexec.exe", R"(/i "C:\x y.msi" /passive LAUNCHAPPARGS="""a b""")"), "");
  EXPECT_EQ(wait_for_record(), "msiexec.exe\n/i\nC:\\x y.msi\n/passive\nLAUNCHAPPARGS=\"a b\"\n");
}

TEST_F(InstallerLaunch, AFileWithSpacesStaysOneArgument) {
  install_recording_wine();
  PathSetting path((root_ / "bin").string() + ":/usr/bin:/bin");
  open_installer("/tmp/a b/Zolvi-0.3.0-installer.exe", "/P /R /UPDATE /ARGS \"--x=a b\"");
  EXPECT_EQ(wait_for_record(), "/tmp/a b/Zolvi-0.3.0-installer.exe\n/P\n/R\n/UPDATE\n/ARGS\n--x=a b\n");
}

TEST_F(InstallerLaunch, WithoutWineOneLineNamesTheFileAndParameters) {
  // Only an empty folder and an entry that is not executable on PATH.
  std::ofstream(root_ / "bin" / "wine") << "not a program";
  fs::permissions(root_ / "bin" / "wine", fs::perms::owner_read | fs::perms::owner_write);
  PathSetting path((root_ / "bin").string() + "::" + (root_ / "empty").string());
  EXPECT_EQ(capture_stderr("C:\\T\\setup.exe", "/P /R /UPDATE /ARGS"),
            "installer not opened, no wine on PATH: file \"C:\\\\T\\\\setup.exe\", parameters \"/P /R "
            "/UPDATE /ARGS\"\n");
  EXPECT_FALSE(fs::exists(root_ / "record"));
}

}  // namespace
}  // namespace zolvi::platform
