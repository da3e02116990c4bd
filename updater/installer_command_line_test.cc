#include "updater/installer_command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/windows_command_line.h"

namespace zolvi::updater {
namespace {

std::string show(const std::vector<std::string>& arguments) {
  std::string out = "[";
  for (const auto& argument : arguments) out += "<" + argument + ">";
  return out + "]";
}

TEST(InstallerCommandLine, NsisEscapeFollowsTheWindowsConventionAndQuotesSlashes) {
  const struct {
    std::string argument;
    std::string expected;
  } cases[] = {
      {"", R"("")"},
      {"--mode=x", "--mode=x"},
      {"plain", "plain"},
      {R"(C:\My Files\)", R"("C:\My Files\\")"},
      {R"(a\\"b)", R"(a\\\\\"b)"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {"/flag", R"("/flag")"},
      {"C:/x", R"("C:/x")"},
      {"--url=https://example.com/a", R"("--url=https://example.com/a")"},
      {R"(")", R"(\")"},
      {R"(a"b)", R"(a\"b)"},
      {R"(a"b c)", R"("a\"b c")"},
      {R"(end quote" x)", R"("end quote\" x")"},
      {R"(x ")", R"("x \"")"},
      // Backslashes not before a quote, and not at the end of an enclosed
      // argument, stay as they are.
      {R"(\)", R"(\)"},
      {R"(a\b)", R"(a\b)"},
      {R"(\\server\share)", R"(\\server\share)"},
      {R"(a\\)", R"(a\\)"},
      {R"(a\ b)", R"("a\ b")"},
      {R"(a\\ b\\)", R"("a\\ b\\\\")"},
      {R"(x\ y\)", R"("x\ y\\")"},
      // n backslashes before a quote become 2n + 1.
      {R"(\")", R"(\\\")"},
      {R"(a\"b)", R"(a\\\"b)"},
      {R"(a\\\"b)", R"(a\\\\\\\"b)"},
      {R"(a\"b c\)", R"("a\\\"b c\\")"},
      {R"(a\"\)", R"(a\\\"\)"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"new\nline", "new\nline"},
  };
  for (const auto& c : cases) EXPECT_EQ(nsis_escape(c.argument), c.expected) << "argument: " << c.argument;
}

TEST(InstallerCommandLine, MsiEscapePreparesTheLaunchArguments) {
  const struct {
    std::string argument;
    std::string expected;
  } cases[] = {
      {"", R"("""")"},
      {"--name=a b", R"(--name=""a b"")"},
      {"a b", R"(""a b"")"},
      {"plain", "plain"},
      {"--flag=x", "--flag=x"},
      {R"(C:\dir\file)", R"(C:\dir\file)"},
      {"a\tb", "a\tb"},
      {R"(say "hi")", R"(""say """"hi"""""")"},
      {R"(a"b)", R"(""a""""b"")"},
      {"-k=v w=z", R"(-k=""v w=z"")"},
      {"-nokey value", R"(""-nokey value"")"},
      {"x=a b", R"(""x=a b"")"},
      {R"(-k="a b")", R"(-k=""""""a b"""""")"},
      {"-=a b", R"(-=""a b"")"},
      {" ", R"("" "")"},
      // A closing quote after backslashes would be escaped by them.
      {R"(C:\My Files\)", R"(""C:\My Files\\"")"},
      {R"(--dir=C:\My Files\\)", R"(--dir=""C:\My Files\\\\"")"},
      {R"(C:\NoSpace\)", R"(C:\NoSpace\)"},
  };
  for (const auto& c : cases) EXPECT_EQ(msi_escape(c.argument), c.expected) << "argument: " << c.argument;
}

TEST(InstallerCommandLine, ArgumentListsFollowTheInstallMode) {
  const std::vector<std::string> none;
  const std::vector<std::string> process{"--flag", "a b", ""};
  const std::vector<std::string> extra{R"(/D=C:\Program Files\Zolvi)", "x y"};
  const std::string package = R"("C:\Temp\Zolvi-0.3.0-updater-AbC123\Zolvi-0.3.0-installer.msi")";
  const struct {
    InstallMode mode;
    const std::vector<std::string>& process;
    const std::vector<std::string>& extra;
    std::string nsis;
    std::string msi;
  } cases[] = {
      {InstallMode::kPassive, none, none, "/P /R /UPDATE /ARGS",
       "/i " + package + R"( /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {InstallMode::kBasicUi, none, none, "/UPDATE /ARGS",
       "/i " + package + R"( /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {InstallMode::kQuiet, none, none, "/S /R /UPDATE /ARGS",
       "/i " + package + R"( /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {InstallMode::kPassive, process, none, R"(/P /R /UPDATE /ARGS --flag "a b" "")",
       "/i " + package +
           R"( /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--flag ""a b"" """"")"},
      {InstallMode::kQuiet, process, extra,
       R"(/S /R /UPDATE /ARGS --flag "a b" "" /D=C:\Program Files\Zolvi x y)",
       "/i " + package +
           R"( /quiet /promptrestart /D=C:\Program Files\Zolvi x y AUTOLAUNCHAPP=True LAUNCHAPPARGS="--flag ""a b"" """"")"},
      {InstallMode::kBasicUi, none, extra, R"(/UPDATE /ARGS /D=C:\Program Files\Zolvi x y)",
       "/i " + package +
           R"( /qb+ /promptrestart /D=C:\Program Files\Zolvi x y AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join_parameters(nsis_installer_arguments(c.mode, c.process, c.extra)), c.nsis)
        << "row: " << c.nsis;
    EXPECT_EQ(join_parameters(msi_installer_arguments(c.mode, package, c.process, c.extra)), c.msi)
        << "row: " << c.nsis;
  }
}

TEST(InstallerCommandLine, ArgumentListsKeepOneEntryPerArgument) {
  const std::vector<std::string> process{"a b"};
  const std::vector<std::string> extra{"x y"};
  EXPECT_EQ(nsis_installer_arguments(InstallMode::kPassive, process, extra),
            (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", R"("a b")", "x y"}));
  EXPECT_EQ(msi_installer_arguments(InstallMode::kPassive, R"("p.msi")", process, extra),
            (std::vector<std::string>{"/i", R"("p.msi")", "/passive", "/promptrestart", "x y",
                                      "AUTOLAUNCHAPP=True", R"(LAUNCHAPPARGS="""a b""")"}));
}

TEST(InstallerCommandLine, MsiexecComesFromSystemRootWhenItHoldsValidText) {
  const struct {
    std::optional<std::string> system_root;
    std::string expected;
  } cases[] = {
      {std::nullopt, "msiexec.exe"},
      {R"(C:\Windows)", R"(C:\Windows\System32\msiexec.exe)"},
      {R"(D:\W\xC3\xA9)", R"(D:\W\xC3\xA9\System32\msiexec.exe)"},
      {"C:\\Win\xFF", "msiexec.exe"},
      {"C:\\\xED\xA0\x80", "msiexec.exe"},  // a lone surrogate, as WTF-8
      {"", R"(\System32\msiexec.exe)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(msiexec_path(c.system_root), c.expected) << "SYSTEMROOT: " << c.system_root.value_or("(unset)");
}

TEST(InstallerCommandLine, ProcessArgumentsDropTheProgramAndRepairUtf8) {
  const struct {
    std::vector<std::string> captured;
    std::vector<std::string> expected;
  } cases[] = {
      {{}, {}},
      {{"zolvi.exe"}, {}},
      {{"zolvi.exe", "a", "b c"}, {"a", "b c"}},
      {{"zolvi.exe", ""}, {""}},
      {{"\xFF.exe", "ok"}, {"ok"}},
      {{"zolvi.exe", "bad\xFF", "\xC3"}, {"bad\xEF\xBF\xBD", "\xEF\xBF\xBD"}},
      {{"zolvi.exe", "\xE2\x82\xAC"}, {"\xE2\x82\xAC"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(process_arguments(c.captured), c.expected) << "captured: " << show(c.captured);
}

TEST(InstallerCommandLine, InvocationOpensTheSetupProgramOrMsiexec) {
  const PlacedInstaller setup{InstallerKind::kNsisSetup, R"(C:\T\Zolvi-0.3.0-installer.exe)", {}};
  const PlacedInstaller package{InstallerKind::kMsiPackage, R"(C:\T\p.msi)", R"("C:\T\p.msi")"};
  const std::vector<std::string> captured{R"(C:\Program Files\Zolvi\zolvi.exe)", "--x"};
  const std::vector<std::string> none;

  InstallerInvocation nsis =
      installer_invocation(setup, InstallMode::kPassive, captured, none, R"(C:\Windows)");
  EXPECT_EQ(nsis.file, setup.path);
  EXPECT_EQ(nsis.parameters, "/P /R /UPDATE /ARGS --x");

  InstallerInvocation msi = installer_invocation(package, InstallMode::kPassive, none, none, std::nullopt);
  EXPECT_EQ(msi.file, "msiexec.exe");
  EXPECT_EQ(msi.parameters, R"(/i "C:\T\p.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");

  msi = installer_invocation(package, InstallMode::kBasicUi, captured, none, R"(C:\Windows)");
  EXPECT_EQ(msi.file, R"(C:\Windows\System32\msiexec.exe)");
  EXPECT_EQ(msi.parameters, R"(/i "C:\T\p.msi" /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--x")");
}

// The setup program reads its command line by the Windows rules; whatever the
// client was started with must reach it unchanged after /ARGS.
TEST(InstallerCommandLine, NsisArgumentsSplitBackIntoTheProcessArguments) {
  const std::vector<std::string> samples{
      "",
      " ",
      "a",
      "a b",
      "a\tb",
      "/x",
      "C:/p q",
      "\\",
      "\\\\",
      "a\\",
      "a\\\\",
      "a b\\",
      "a b\\\\",
      "\"",
      "\"\"",
      "a\"b",
      "a\\\"b",
      "a\\\\\"b",
      "\\\"",
      "a b\"",
      "\" a \"",
      "--k=v",
      "-k=\"v w\"",
      "C:\\My Files\\",
      "\\\\srv\\share\\",
      "\xC3\xA9 \xE2\x82\xAC",
      "x\\\\\\\"y z",
  };
  for (const std::string& sample : samples) {
    const std::vector<std::string> one{sample};
    EXPECT_EQ(split_windows_arguments(nsis_escape(sample)), one) << "argument: <" << sample << ">";
  }
  const std::vector<std::string> parameters =
      split_windows_arguments(join_parameters(nsis_installer_arguments(InstallMode::kQuiet, samples, {})));
  std::vector<std::string> expected{"/S", "/R", "/UPDATE", "/ARGS"};
  expected.insert(expected.end(), samples.begin(), samples.end());
  EXPECT_EQ(parameters, expected);
}

TEST(InstallerCommandLine, NsisArgumentsRoundTripForGeneratedArguments) {
  // A fixed linear congruential sequence: the same arguments on every run.
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  const std::string alphabet[] = {"a", " ", "\t", "\\", "\"", "/", "=", "-", "\xC3\xA9"};
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> arguments(next() % 4);
    for (std::string& argument : arguments) {
      const int length = static_cast<int>(next() % 9);
      for (int i = 0; i < length; ++i) argument += alphabet[next() % std::size(alphabet)];
    }
    std::vector<std::string> escaped;
    for (const std::string& argument : arguments) escaped.push_back(nsis_escape(argument));
    ASSERT_EQ(split_windows_arguments(join_parameters(escaped)), arguments)
        << "arguments: " << show(arguments);
  }
}

}  // namespace
}  // namespace zolvi::updater
