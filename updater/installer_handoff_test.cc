// The whole hand-off in a child process, as the client runs it: the installer
// placed in the temporary folder that TMPDIR names, the clean-up run, a
// recording `wine` on PATH started with the installer and its arguments, and
// the child ended with status 0. Failures return to the caller instead, with
// nothing cleaned up and nothing started.
#include "updater/installer_handoff.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/child_report.h"
#include "updater/testing/scratch_folder.h"
#include "updater/testing/zip_fixture.h"

namespace zolvi::updater {
namespace {

namespace fs = std::filesystem;
using testing::make_zip;
using testing::ScratchFolder;
using testing::tree;
using testing::ZipEntry;

// The child's exit status when the hand-off returned instead of ending it.
constexpr int kReturned = 3;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::string show(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items) out += "<" + item + ">";
  return out + "]";
}

struct Outcome {
  int status = -1;       // the child's exit status; -1 when it did not exit
  std::string returned;  // the hand-off's error text, when it returned
};

class HandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = scratch_.make_folder("temp");
    bin_ = scratch_.make_folder("bin");
    // Writes each argument on a line of its own and moves the record into
    // place in one step (absolute paths: PATH holds only this folder). It is
    // made executable by the clean-up only, so a launch before the clean-up
    // would find no wine at all.
    std::ofstream(wine()) << "#!/bin/sh\n"
                          << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record().string()
                          << ".part'\n"
                          << "/bin/mv '" << record().string() << ".part' '" << record().string() << "'\n";
    fs::permissions(wine(), fs::perms::owner_read | fs::perms::owner_write);
  }

  fs::path wine() const { return bin_ / "wine"; }
  fs::path cleaned() const { return scratch_.path() / "cleaned"; }
  fs::path record() const { return scratch_.path() / "record"; }

  // A release of Zolvi 0.3.0 as the check makes it, and the client it is
  // handed from, whose clean-up lists the temporary folder into `cleaned()`,
  // makes the recording wine executable, and writes a line to standard
  // output that only a flush before the end gets out.
  struct Handed {
    UpdaterContext app;
    ReleaseHandle release;
  };
  Handed release(InstallMode mode, std::vector<std::string> process_args,
                  std::vector<std::string> installer_args = {}) const {
    Handed handed{.app = {}, .release = {.download_url = *Url::parse("https://127.0.0.1/x")}};
    handed.app.process_args = std::move(process_args);
    handed.app.pre_exit_cleanup = [temp = temp_, cleaned = cleaned(), wine = wine()] {
      std::ofstream out(cleaned, std::ios::app);
      for (const std::string& name : tree(temp)) out << name << "\n";
      std::error_code absent;
      fs::permissions(wine, fs::perms::owner_all, absent);
      std::fputs("written before the end\n", stdout);
    };
    ReleaseHandle& handle = handed.release;
    handle.app_name = "Zolvi";
    handle.current_version = "0.2.0";
    handle.version = "0.3.0";
    handle.config.windows = UpdaterWindowsConfig{mode, installer_args};
    handle.installer_args = std::move(installer_args);
    return handed;
  }

  // Runs the hand-off in a child with TMPDIR at the scratch temporary folder,
  // the recording wine first on PATH, SYSTEMROOT as given, and standard
  // output going to a file.
  Outcome run(const Handed& handed, const std::vector<std::uint8_t>& verified,
              std::optional<std::string> system_root = std::nullopt,
              std::optional<fs::path> temp_root = std::nullopt) {
    const fs::path out = scratch_.path() / "stdout";
    const auto report = platform::testing::run_in_child(
        [&] {
          const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
          dup2(file, STDOUT_FILENO);
          close(file);
          setenv("TMPDIR", temp_root.value_or(temp_).c_str(), 1);
          // Only the recording wine: the machine may have a real one.
          setenv("PATH", bin_.c_str(), 1);
          if (system_root) {
            setenv("SYSTEMROOT", system_root->c_str(), 1);
          } else {
            unsetenv("SYSTEMROOT");
          }
          Status status = hand_off_installer(handed.app, handed.release, verified);
          return status ? std::string("returned without an error") : status.error();
        },
        kReturned);
    Outcome outcome;
    outcome.returned = report.text;
    if (report.exit_status) outcome.status = *report.exit_status;
    return outcome;
  }

  // The recording wine's lines, once it has written them. The wait has a
  // generous bound so that a launch that never happens fails the test.
  std::vector<std::string> wait_for_record() const {
    for (int i = 0; i < 6000 && !fs::exists(record()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return lines(read_file(record()));
  }

  // The one folder the hand-off made in the temporary folder.
  fs::path made_folder() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(temp_)) found.push_back(entry.path());
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? fs::path() : found.front();
  }

  ScratchFolder scratch_;
  fs::path temp_;
  fs::path bin_;
};

struct LaunchCase {
  std::string label;
  InstallMode mode;
  std::vector<std::string> process_args;
  std::vector<std::string> installer_args;
  std::vector<std::uint8_t> verified;
  std::optional<std::string> system_root;
  std::string installer;           // its name in the new folder
  std::string file;                // what wine was given to open; "" for the installer itself
  std::vector<std::string> after;  // wine's arguments after the file; "@" stands for the installer's path
};

TEST_F(HandOff, PlacesTheInstallerCleansUpStartsItAndEndsWithStatusZero) {
  const std::string package("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package", 16);
  const LaunchCase cases[] = {
      {"passive setup program, client started without arguments",
       InstallMode::kPassive,
       {"/opt/zolvi/zolvi"},
       {},
       bytes("MZ setup"),
       std::nullopt,
       "Zolvi-0.3.0-installer.exe",
       "",
       {"/P", "/R", "/UPDATE", "/ARGS"}},
      {"setup program with the client's arguments and installer arguments",
       InstallMode::kPassive,
       {"/opt/zolvi/zolvi", "--flag", "a b", "x/y", R"(C:\My Files\)", "", "say \"hi\""},
       {"/D=C:\\Zolvi", "/NCRC"},
       bytes("MZ setup"),
       std::nullopt,
       "Zolvi-0.3.0-installer.exe",
       "",
       {"/P", "/R", "/UPDATE", "/ARGS", "--flag", "a b", "x/y", R"(C:\My Files\)", "", "say \"hi\"",
        "/D=C:\\Zolvi", "/NCRC"}},
      {"quiet setup program",
       InstallMode::kQuiet,
       {"zolvi", "--x"},
       {},
       bytes("MZ"),
       std::nullopt,
       "Zolvi-0.3.0-installer.exe",
       "",
       {"/S", "/R", "/UPDATE", "/ARGS", "--x"}},
      {"basic setup program",
       InstallMode::kBasicUi,
       {},
       {},
       bytes("MZ"),
       std::nullopt,
       "Zolvi-0.3.0-installer.exe",
       "",
       {"/UPDATE", "/ARGS"}},
      {"arguments that are not UTF-8 get replacement characters",
       InstallMode::kPassive,
       {"zolvi", "caf\xE9", "\xFF"},
       {},
       bytes("MZ"),
       std::nullopt,
       "Zolvi-0.3.0-installer.exe",
       "",
       {"/P", "/R", "/UPDATE", "/ARGS", "caf\xEF\xBF\xBD", "\xEF\xBF\xBD"}},
      {"package through SYSTEMROOT's msiexec",
       InstallMode::kPassive,
       {"zolvi", "--name=a b", "plain"},
       {"/l*v", "log.txt"},
       bytes(package),
       "C:\\Windows",
       "Zolvi-0.3.0-installer.msi",
       "C:\\Windows\\System32\\msiexec.exe",
       {"/i", "@", "/passive", "/promptrestart", "/l*v", "log.txt", "AUTOLAUNCHAPP=True",
        "LAUNCHAPPARGS=--name=\"a b\" plain"}},
      {"package without SYSTEMROOT",
       InstallMode::kBasicUi,
       {"zolvi"},
       {},
       bytes(package),
       std::nullopt,
       "Zolvi-0.3.0-installer.msi",
       "msiexec.exe",
       {"/i", "@", "/qb+", "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS="}},
      {"package with a SYSTEMROOT that is not text",
       InstallMode::kQuiet,
       {"zolvi", ""},
       {},
       bytes(package),
       "C:\\Win\xFF",
       "Zolvi-0.3.0-installer.msi",
       "msiexec.exe",
       {"/i", "@", "/quiet", "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"\""}},
      {"setup program from an archive",
       InstallMode::kPassive,
       {"zolvi"},
       {},
       make_zip({{"readme.txt", "hi"}, {"setup.exe", "MZ in a zip"}}),
       std::nullopt,
       "setup.exe",
       "",
       {"/P", "/R", "/UPDATE", "/ARGS"}},
  };
  for (const LaunchCase& c : cases) {
    SCOPED_TRACE("case: " + c.label);
    fs::remove_all(temp_);
    fs::create_directory(temp_);
    fs::remove(cleaned());
    fs::remove(record());
    fs::permissions(wine(), fs::perms::owner_read | fs::perms::owner_write);

    const Outcome outcome = run(release(c.mode, c.process_args, c.installer_args), c.verified, c.system_root);
    ASSERT_EQ(outcome.status, 0) << "returned: " << outcome.returned;

    const fs::path folder = made_folder();
    EXPECT_TRUE(
        std::regex_match(folder.filename().string(), std::regex("Zolvi-0\\.3\\.0-updater-[A-Za-z0-9]{6}")))
        << folder;
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    const fs::path installer = folder / c.installer;
    if (c.verified.front() != 'P') {
      EXPECT_EQ(read_file(installer), std::string(c.verified.begin(), c.verified.end()));
      EXPECT_EQ(tree(folder), std::vector<std::string>{c.installer});
    }

    // The clean-up ran once, after the installer was in place.
    const std::string in_folder = folder.filename().string() + "/" + c.installer;
    const std::vector<std::string> listed = lines(read_file(cleaned()));
    EXPECT_EQ(std::count(listed.begin(), listed.end(), folder.filename().string() + "/"), 1) << show(listed);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), in_folder), 1) << show(listed);
    EXPECT_EQ(read_file(scratch_.path() / "stdout"), "written before the end\n");

    std::vector<std::string> expected{c.file.empty() ? installer.string() : c.file};
    for (const std::string& argument : c.after)
      expected.push_back(argument == "@" ? installer.string() : argument);
    EXPECT_EQ(show(wait_for_record()), show(expected));
  }
}

struct FailureCase {
  std::string label;
  std::vector<std::uint8_t> verified;
  std::string error;                     // the whole text, or its start when it ends in "..."
  std::vector<std::string> left_behind;  // tree(temp folder) afterwards, the made folder shown as "F/"
};

// A failure leaves what an archive had already given in its folder, and no
// empty folder.
TEST_F(HandOff, AFailureReturnsItsTextWithNothingCleanedUpOrStarted) {
  const FailureCase cases[] = {
      {"one byte", bytes("M"), "invalid updater binary format", {}},
      {"no kind at all", bytes("#!/bin/sh\n"), "invalid updater binary format", {}},
      {"archive with the installer only in a subfolder",
       make_zip({{"bin/setup.exe", "MZ"}}),
       "binary for the current target not found in the archive",
       {"F/", "F/bin/", "F/bin/setup.exe"}},
      {"archive with SETUP.EXE in capitals",
       make_zip({{"SETUP.EXE", "MZ"}}),
       "binary for the current target not found in the archive",
       {"F/", "F/SETUP.EXE"}},
      {"archive leading out of its folder",
       make_zip({{"setup.exe", "MZ"}, {"../../evil.exe", "MZ"}}),
       "invalid Zip archive: Invalid file path",
       {}},
      {"archive with a link",
       make_zip({{"setup.exe", "MZ"}, {"link.exe", "/etc/passwd", 0120777}}),
       "invalid Zip archive: Symbolic link entry",
       {}},
      {"archive with one name twice",
       make_zip({{"setup.exe", "1"}, {"Setup.exe", "2"}}),
       "invalid Zip archive: Duplicate file path",
       {}},
      {"damaged archive", bytes("PK\x03\x04 not really"), "invalid Zip archive: Not a zip archive", {}},
      {"archive that unpacks to far more than its size",
       make_zip({{"setup.exe", "MZ"}, {"zeros.bin", std::string((64 << 20) + 1, '\0')}}),
       "unsupported Zip archive: Unpacks to more than 67108864 bytes",
       {}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE("case: " + c.label);
    fs::remove_all(temp_);
    fs::create_directory(temp_);

    const Outcome outcome = run(release(InstallMode::kPassive, {"zolvi"}), c.verified);
    EXPECT_EQ(outcome.status, kReturned);
    EXPECT_EQ(outcome.returned, c.error);
    std::vector<std::string> left;
    for (std::string name : tree(temp_)) {
      name = std::regex_replace(name, std::regex("^Zolvi-0\\.3\\.0-updater-[A-Za-z0-9]{6}/"), "F/");
      left.push_back(name);
    }
    EXPECT_EQ(show(left), show(c.left_behind));
    EXPECT_FALSE(fs::exists(cleaned()));
    EXPECT_FALSE(fs::exists(record()));
    EXPECT_EQ(read_file(scratch_.path() / "stdout"), "");
  }
}

TEST_F(HandOff, AMissingTemporaryFolderReturnsTheSystemsTextAndThePath) {
  const fs::path missing = scratch_.path() / "missing";
  const Outcome outcome = run(release(InstallMode::kPassive, {"zolvi"}), bytes("MZ"), std::nullopt, missing);
  EXPECT_EQ(outcome.status, kReturned);
  const std::string prefix =
      "No such file or directory (os error 2) at path \"" + missing.string() + "/Zolvi-0.3.0-updater-";
  EXPECT_TRUE(outcome.returned.starts_with(prefix)) << outcome.returned;
  EXPECT_FALSE(fs::exists(cleaned()));
  EXPECT_FALSE(fs::exists(record()));
}

TEST_F(HandOff, WithoutWineOneLineNamesTheInstallerAndTheStatusIsStillZero) {
  fs::remove(wine());
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const int saved = dup(STDERR_FILENO);
  dup2(err[1], STDERR_FILENO);
  close(err[1]);
  const Outcome outcome = run(release(InstallMode::kPassive, {"zolvi", "--x=a b"}), bytes("MZ"));
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  char buffer[512];
  ssize_t got;
  while ((got = read(err[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  close(err[0]);

  EXPECT_EQ(outcome.status, 0) << outcome.returned;
  const fs::path installer = made_folder() / "Zolvi-0.3.0-installer.exe";
  EXPECT_EQ(text, "installer not opened, no wine on PATH: file \"" + installer.string() +
                      "\", parameters \"/P /R /UPDATE /ARGS \\\"--x=a b\\\"\"\n");
  EXPECT_TRUE(fs::exists(cleaned()));
}

}  // namespace
}  // namespace zolvi::updater
