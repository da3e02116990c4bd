/*
 * Exercises the way from verified installer bytes to a file in a freshly made folder, mostly end
 * to end through place_installer, with direct checks of the suffix draw, the folder creation, the
 * entry name rules and the choice of installer by name. The fixture gives each test a scratch
 * folder holding a "temp" folder; placements go into the latter, and helpers then compare what
 * exists inside and around it. Archive tests are tables of ArchiveCase rows: check clears earlier
 * folders, places the row's archive, then compares result or error text, the folder's tree and
 * anything stray.
 */
#include "updater/installer_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/quoted_path.h"
#include "platform/private_files.h"
#include "platform/system_error.h"
#include "updater/fresh_folder.h"
#include "updater/installer_archive.h"
#include "updater/testing/scratch_folder.h"
#include "updater/testing/zip_fixture.h"

namespace zolvi::updater {
namespace {

namespace fs = std::filesystem;
using testing::make_zip;
using testing::replace_bytes;
using testing::ScratchFolder;
using testing::tree;
using testing::ZipEntry;

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A string literal passed here is measured up to its first NUL, so data with embedded zero bytes
// needs a std::string or a view of explicit size.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Binary mode keeps the bytes as they are on Windows, where text mode would turn CR LF into LF and
// upset the comparisons.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A temporary folder ("temp") inside a scratch folder, so that anything
// written beside it, above it or instead of inside the new folder shows.
class Placement : public ::testing::Test {
 protected:
  void SetUp() override { root_ = scratch_.make_folder("temp"); }

  Result<PlacedInstaller> place(std::span<const std::uint8_t> verified, std::string_view version = "0.3.0") {
    return place_installer(verified, "Zolvi", version, root_.string());
  }

  // The folders the placements made, by name.
  std::vector<std::string> made_folders() const {
    // Each entry directly in the temporary folder is listed, files included, so a stray file there
    // also upsets the tests that count or compare these names. The directory iterator promises no
    // order, hence the sort.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The one folder a placement made, and what it holds, relative to it.
  fs::path only_folder() const {
    const std::vector<std::string> names = made_folders();
    // A function that returns a value cannot use ASSERT_EQ, which returns void. The failure is
    // recorded and an empty path comes back when there is no folder, so that front() is not called
    // on an empty vector.
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? fs::path() : root_ / names.front();
  }

  // Everything in the scratch folder that is neither the temporary folder
  // nor inside one of the folders the placements made.
  std::vector<std::string> outside() const {
    std::vector<std::string> stray;
    // The search for a slash starts at 5, just past "temp/", to cut a nested name back to the
    // placement's folder: "temp/Zolvi-0.3.0-updater-abc123/setup.exe" gives
    // "temp/Zolvi-0.3.0-updater-abc123". The prefix holds version 0.3.0, so folders placed under
    // another version would be reported as stray.
    for (const std::string& name : tree(scratch_.path())) {
      if (name == "temp/") continue;
      const std::size_t slash = name.find('/', 5);
      const std::string folder = name.substr(0, slash == std::string::npos ? name.size() : slash);
      // is_directory follows symbolic links, so the second check is needed to report a link that
      // merely carries a placement's name and points to a folder.
      if (name.starts_with("temp/Zolvi-0.3.0-updater-") && fs::is_directory(scratch_.path() / folder) &&
          !fs::is_symlink(scratch_.path() / folder))
        continue;
      stray.push_back(name);
    }
    return stray;
  }

  ScratchFolder scratch_;
  fs::path root_;
};

TEST_F(Placement, NamesTheFolderAndTheSetupProgramAfterProductAndVersion) {
  const auto setup = bytes("MZ setup program");
  auto placed = place(setup);
  ASSERT_TRUE(placed.ok()) << placed.error();

  // Also checks that the temporary folder holds exactly one entry.
  const fs::path folder = only_folder();
  const std::string name = folder.filename().string();
  ASSERT_TRUE(std::regex_match(name, std::regex("Zolvi-0\\.3\\.0-updater-[A-Za-z0-9]{6}"))) << name;
  EXPECT_EQ(placed->kind, InstallerKind::kNsisSetup);
  EXPECT_EQ(placed->path, (folder / "Zolvi-0.3.0-installer.exe").string());
  // Only packages get a quoted path; for a setup program it stays empty.
  EXPECT_EQ(placed->quoted_path, "");
  EXPECT_EQ(read_file(placed->path), "MZ setup program");
  EXPECT_EQ(tree(folder), std::vector<std::string>{"Zolvi-0.3.0-installer.exe"});
#ifndef _WIN32  // Windows gives both the access rules of the user's temporary folder
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(placed->path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
  EXPECT_EQ(outside(), std::vector<std::string>{});
}

TEST_F(Placement, WritesAnyCompoundFileAsAPackageWithItsQuotedPath) {
  // The length 32 is the 8 leading bytes plus 24 characters of plain text. Since that text is no
  // package, success shows that the kind is decided without examining the rest, and the content
  // must still be written unchanged.
  const std::string document("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 not an installer at all", 32);
  auto placed = place(bytes(document), "1.2.3-beta.1+build.5");
  ASSERT_TRUE(placed.ok()) << placed.error();
  EXPECT_EQ(placed->kind, InstallerKind::kMsiPackage);
  EXPECT_EQ(fs::path(placed->path).filename(), "Zolvi-1.2.3-beta.1+build.5-installer.msi");
  EXPECT_TRUE(fs::path(placed->path)
                  .parent_path()
                  .filename()
                  .string()
                  .starts_with("Zolvi-1.2.3-beta.1+build.5-updater-"));
  EXPECT_EQ(placed->quoted_path, "\"" + placed->path + "\"");
  EXPECT_EQ(read_file(placed->path), document);
}

TEST_F(Placement, EveryPlacementGetsAFolderOfItsOwn) {
  const auto setup = bytes("MZ");
  auto first = place(setup);
  auto second = place(setup);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  // Both calls use the same product and version, so only the random suffix can tell the folders
  // apart. The first file is read after the second placement to show that it was not overwritten.
  EXPECT_NE(fs::path(first->path).parent_path(), fs::path(second->path).parent_path());
  EXPECT_EQ(made_folders().size(), 2u);
  EXPECT_EQ(read_file(first->path), "MZ");
  EXPECT_EQ(read_file(second->path), "MZ");
}

TEST_F(Placement, RefusesUnrecognisedBytesBeforeMakingAFolder) {
  // The inputs are no bytes at all, the first byte of "MZ" without its second, and text with a
  // foreign start. The first two would make a check that reads two bytes without looking at the
  // size run past the end.
  for (std::string_view input :
       {std::string_view(""), std::string_view("M"), std::string_view("ELF binary")}) {
    auto placed = place(bytes(input));
    ASSERT_FALSE(placed.ok()) << "input: " << input;
    EXPECT_EQ(placed.error(), "invalid updater binary format") << "input: " << input;
  }
  EXPECT_EQ(made_folders(), std::vector<std::string>{});
}

TEST_F(Placement, AMissingTemporaryFolderGivesTheSystemsTextAndThePath) {
  const fs::path missing = root_ / "missing";
  auto placed = place_installer(bytes("MZ"), "Zolvi", "0.3.0", missing.string());
  ASSERT_FALSE(placed.ok());
#ifdef _WIN32
  const std::string no_such_folder = platform::system_error_text(3);  // ERROR_PATH_NOT_FOUND
#else
  const std::string no_such_folder = "No such file or directory (os error 2)";
#endif
  // The folder's random suffix is unknown here, so the expected message is built up to it.
  // quote_path ends with a quote that belongs after the suffix; it is dropped from the prefix, and
  // the expression below demands six characters followed by that quote.
  const std::string quoted = quote_path(platform::join_path(missing.string(), "Zolvi-0.3.0-updater-"));
  const std::string prefix = no_such_folder + " at path " + quoted.substr(0, quoted.size() - 1);
  EXPECT_TRUE(placed.error().starts_with(prefix)) << placed.error();
  EXPECT_TRUE(std::regex_match(placed.error().substr(prefix.size()), std::regex("[A-Za-z0-9]{6}\"")))
      << placed.error();
}

TEST_F(Placement, RefusesProductOrVersionTextsThatAreNoFileName) {
  // Each version holds a slash, a backslash or a colon, which cannot be part of one file name on
  // Windows. They are refused on every platform, although a backslash or colon would be legal in a
  // POSIX name. The error quotes product and version joined, such as "Zolvi-1/2", without the
  // updater suffix.
  for (std::string_view version : {"../../x", "1/2", "a\\b", "c:d"}) {
    auto placed = place(bytes("MZ"), version);
    ASSERT_FALSE(placed.ok()) << version;
    EXPECT_EQ(placed.error(),
              "cannot name the installer after " + quote_path("Zolvi-" + std::string(version)));
  }
  EXPECT_EQ(made_folders(), std::vector<std::string>{});
  EXPECT_EQ(outside(), std::vector<std::string>{});
}

TEST(FolderSuffix, DrawsSixCharactersFromTheAlphabet) {
  std::set<std::string> seen;
  // The alphabet has 26 + 26 + 10 = 62 characters, so there are 62^6, about 57 billion, suffixes.
  // Among 200 even draws a single repeat is already very unlikely; the bound still tolerates nine,
  // while a generator stuck on few values fails.
  for (int i = 0; i < 200; ++i) {
    const std::string suffix = random_folder_suffix();
    ASSERT_EQ(suffix.size(), 6u) << suffix;
    for (char c : suffix) ASSERT_NE(kAlphabet.find(c), std::string_view::npos) << suffix;
    seen.insert(suffix);
  }
  EXPECT_GT(seen.size(), 190u);
}

// The random source cannot be made to repeat itself, so these tests give the
// folder creation their own draws.
TEST_F(Placement, ATakenNameIsDrawnAgain) {
  fs::create_directory(root_ / "p-AAAAAA");
  std::ofstream(root_ / "p-BBBBBB") << "a file takes the name too";
  // The first draw meets a folder and the second a file, so both must count as taken and lead to
  // another draw. The third is free. at() throws on a fourth draw instead of reading past the
  // list, and the counter must stop at 3.
  std::vector<std::string> draws{"AAAAAA", "BBBBBB", "CCCCCC"};
  std::size_t next = 0;
  auto folder = create_fresh_folder(root_.string(), "p-", [&] { return draws.at(next++); });
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, (root_ / "p-CCCCCC").string());
  EXPECT_EQ(next, 3u);
  EXPECT_TRUE(fs::is_directory(*folder));
}

TEST_F(Placement, GivesUpWhenEveryDrawnNameIsTaken) {
  fs::create_directory(root_ / "p-AAAAAA");
  int draws = 0;
  // The callback always returns the taken name, so only the limit on attempts ends the loop. The
  // error names the parent folder rather than the last candidate, and the count shows that each
  // attempt draws exactly once.
  auto folder = create_fresh_folder(root_.string(), "p-", [&] {
    ++draws;
    return std::string("AAAAAA");
  });
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "too many temporary files exist at path " + quote_path(root_.string()));
  EXPECT_EQ(draws, kFolderNameAttempts);
}

TEST(ArchiveEntryNames, RefusesNamesThatCouldLeadAnywhereElse) {
  // The rules apply to each component between slashes, on every platform. A trailing slash marks a
  // folder, but "a//" has an empty component. Only whole components "." and ".." are refused, so
  // "..exe" and "a..b" pass. Device names match in any case and by the part before the dot, with
  // spaces before it ignored: "NUL .txt" fails while "x.con" passes. The port names take one
  // digit, superscript digits included, so "COM10" passes and "COM\xC2\xB9" does not.
  const struct {
    std::string name;
    bool accepted;
  } cases[] = {
      {"setup.exe", true},
      {"bin/setup.exe", true},
      {"bin/", true},
      {"a/b/c/", true},
      {".hidden", true},
      {"..exe", true},
      {"a..b", true},
      {"\xC3\xA9t\xC3\xA9.exe", true},
      {"COM10", true},
      {"console.exe", true},
      {"x.con", true},
      {" lead", true},
      {"", false},
      {"/", false},
      {"../x.exe", false},
      {"..", false},
      {"a/../x.exe", false},
      {"a/..", false},
      {"./x.exe", false},
      {"a/./x.exe", false},
      {"/abs.exe", false},
      {"//server/share/x.exe", false},
      {"a//x.exe", false},
      {"a//", false},
      {"C:\\x.exe", false},
      {"C:x.exe", false},
      {"C:/x.exe", false},
      {"a\\..\\..\\x.exe", false},
      {"a\\x.exe", false},
      {"x.exe:stream", false},
      {"x.exe::$DATA", false},
      {"x*.exe", false},
      {"x?.exe", false},
      {"x<.exe", false},
      {"x>.exe", false},
      {"x|.exe", false},
      {"x\".exe", false},
      {"tab\t.exe", false},
      {"line\n.exe", false},
      {"x.exe.", false},
      {"x.exe ", false},
      {"dir./x.exe", false},
      {"CON", false},
      {"con.exe", false},
      {"Nul", false},
      {"aux.txt", false},
      {"PRN", false},
      {"COM1", false},
      {"com9.exe", false},
      {"LPT0", false},
      {"lpt1.msi", false},
      {"COM\xC2\xB9", false},
      {"CONIN$", false},
      {"conout$.txt", false},
      {"NUL .txt", false},
      {"a/nul/x.exe", false},
  };
  for (const auto& c : cases) {
    Status checked = check_archive_entry_name(c.name);
    EXPECT_EQ(checked.ok(), c.accepted) << "name: " << c.name;
    // All refusals share one text, so the caller cannot tell from the message which rule a name
    // broke.
    if (!checked.ok()) {
      EXPECT_EQ(checked.error(), "invalid Zip archive: Invalid file path") << "name: " << c.name;
    }
  }
}

TEST(InstallerNames, TakeOnlyExactlyExeOrMsi) {
  // Matching is case-sensitive, and a leading dot does not start an extension: ".exe" is a name
  // without one, whereas "..exe" has the stem "." and counts as a setup program.
  const struct {
    std::string name;
    std::optional<InstallerKind> expected;
  } cases[] = {
      {"setup.exe", InstallerKind::kNsisSetup},
      {"a.b.exe", InstallerKind::kNsisSetup},
      {"..exe", InstallerKind::kNsisSetup},
      {"app.msi", InstallerKind::kMsiPackage},
      {"SETUP.EXE", std::nullopt},
      {"setup.Exe", std::nullopt},
      {"app.MSI", std::nullopt},
      {".exe", std::nullopt},
      {".msi", std::nullopt},
      {"exe", std::nullopt},
      {"setup.exe.txt", std::nullopt},
      {"setup.exe1", std::nullopt},
      {"setup.", std::nullopt},
      {"..", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(installer_kind_for_name(c.name), c.expected) << "name: " << c.name;
}

// The rows below fill this by position, so the order of the fields matters. An unplaced row with
// an empty folder_afterwards means that the folder itself must be gone, not that it stays behind
// empty.
struct ArchiveCase {
  std::string label;
  std::vector<ZipEntry> entries;
  std::string expected;  // the installer's name in the folder, or the error text
  bool placed;
  std::vector<std::string> folder_afterwards;  // tree(folder)
};

class ArchivePlacement : public Placement {
 protected:
  void check(const ArchiveCase& c, const std::vector<std::uint8_t>& archive) {
    SCOPED_TRACE("case: " + c.label);
    // All rows of a table run within one test and share its temporary folder, so folders of
    // earlier rows must go before only_folder can expect exactly one. made_folders returns a copy
    // of the names, which makes removal during the loop harmless.
    for (const std::string& name : made_folders()) fs::remove_all(root_ / name);
    auto placed = place(archive);
    // An ASSERT that fails here returns from check alone, so the caller's loop goes on with the
    // next row.
    if (!c.placed && c.folder_afterwards.empty()) {
      // Nothing stayed of the archive, so neither did its folder.
      ASSERT_FALSE(placed.ok());
      EXPECT_EQ(placed.error(), c.expected);
      EXPECT_EQ(made_folders(), std::vector<std::string>{});
      EXPECT_EQ(outside(), std::vector<std::string>{});
      return;
    }
    // Reached by successes and by archives that were unpacked but held no installer at the top; in
    // the latter case the extracted files are expected to stay.
    const fs::path folder = only_folder();
    if (c.placed) {
      ASSERT_TRUE(placed.ok()) << placed.error();
      EXPECT_EQ(placed->path, (folder / c.expected).string());
      const bool package = c.expected.ends_with(".msi");
      EXPECT_EQ(placed->kind, package ? InstallerKind::kMsiPackage : InstallerKind::kNsisSetup);
      EXPECT_EQ(placed->quoted_path, package ? "\"" + placed->path + "\"" : "");
    } else {
      ASSERT_FALSE(placed.ok());
      EXPECT_EQ(placed.error(), c.expected);
    }
    EXPECT_EQ(tree(folder), c.folder_afterwards);
    EXPECT_EQ(outside(), std::vector<std::string>{});
  }
  // Rows that need a damaged or patched archive leave their entries empty and call the other
  // overload with the bytes.
  void check(const ArchiveCase& c) { check(c, make_zip(c.entries)); }
};

constexpr char kNotFound[] = "binary for the current target not found in the archive";
constexpr char kInvalidPath[] = "invalid Zip archive: Invalid file path";

TEST_F(ArchivePlacement, TakesTheFirstTopLevelInstallerInListingOrder) {
  // Names compare upper-cased: of b.exe, A.msi and a.exe, A.EXE comes first, whereas plain byte
  // order would choose A.msi. Likewise "S" (0x53) sorts before "_" (0x5F), so second.exe wins over
  // _first.exe, which lower-casing would reverse. The expected trees, in contrast, are in plain
  // byte order. Only files directly in the folder count, and one folder may be both implied by a
  // nested file and stated once by its own entry.
  const ArchiveCase cases[] = {
      {"installer at the top",
       {{"setup.exe", "MZ"}, {"readme.txt", "hi"}},
       "setup.exe",
       true,
       {"readme.txt", "setup.exe"}},
      {"a package", {{"app.msi", "package"}}, "app.msi", true, {"app.msi"}},
      {"NTFS order, not archive order",
       {{"b.exe", "1"}, {"A.msi", "2"}, {"a.exe", "3"}},
       "a.exe",
       true,
       {"A.msi", "a.exe", "b.exe"}},
      {"upper-cased letters sort before _",
       {{"_first.exe", "1"}, {"second.exe", "2"}},
       "second.exe",
       true,
       {"_first.exe", "second.exe"}},
      {"folders are not installers",
       {{"dir.exe/", ""}, {"z.msi", "2"}},
       "z.msi",
       true,
       {"dir.exe/", "z.msi"}},
      {"with folders and nested files",
       {{"bin/", ""}, {"bin/tool.exe", "t"}, {"lib/x/y.dll", "y"}, {"install.exe", "MZ"}},
       "install.exe",
       true,
       {"bin/", "bin/tool.exe", "install.exe", "lib/", "lib/x/", "lib/x/y.dll"}},
      {"folder named after it has entries",
       {{"a/b.txt", "1"}, {"a/", ""}, {"s.exe", "2"}},
       "s.exe",
       true,
       {"a/", "a/b.txt", "s.exe"}},
      {"stored and deflated alike",
       {{"s.exe", std::string(100000, 'x'), {}, true}, {"t.txt", std::string(100000, 'y')}},
       "s.exe",
       true,
       {"s.exe", "t.txt"}},
      {"only in a subfolder", {{"bin/setup.exe", "MZ"}}, kNotFound, false, {"bin/", "bin/setup.exe"}},
      {"capital extension", {{"SETUP.EXE", "MZ"}}, kNotFound, false, {"SETUP.EXE"}},
      {"no extension after a leading dot",
       {{".exe", "MZ"}, {"x.txt", ""}},
       kNotFound,
       false,
       {".exe", "x.txt"}},
      {"another extension", {{"setup.exe.txt", "MZ"}}, kNotFound, false, {"setup.exe.txt"}},
  };
  for (const ArchiveCase& c : cases) check(c);
}

TEST_F(ArchivePlacement, ExtractsEveryEntryWithItsContent) {
  const std::string big(300000, 'z');
  // No entry states "d/" or "d/e/", so extraction has to create these parents itself, and the
  // permission check below covers such an implied folder too.
  auto placed = place(make_zip({{"s.exe", "MZ data"}, {"d/big.bin", big}, {"d/e/empty", ""}}));
  ASSERT_TRUE(placed.ok()) << placed.error();
  const fs::path folder = only_folder();
  EXPECT_EQ(read_file(folder / "s.exe"), "MZ data");
  EXPECT_EQ(read_file(folder / "d" / "big.bin"), big);
  EXPECT_EQ(read_file(folder / "d" / "e" / "empty"), "");
#ifndef _WIN32  // Windows gives both the access rules of the user's temporary folder
  EXPECT_EQ(fs::status(folder / "d").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder / "s.exe").permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST_F(ArchivePlacement, RefusesEntriesThatWouldLeaveTheFolderBeforeWritingAnything) {
  // Several rows begin with a valid ok.exe, yet nothing may remain, so one bad entry rejects the
  // whole archive. The octal modes are Unix file types: 0120777 is a symbolic link and 0010644 a
  // named pipe. In "symbolic link folder" the second entry would be written through the link into
  // the parent. Paths collide regardless of case, also between a file and a folder that is only
  // implied, as with "a/b.exe" and "A".
  const ArchiveCase cases[] = {
      {"parent", {{"ok.exe", "MZ"}, {"../x.exe", "MZ"}}, kInvalidPath, false, {}},
      {"far up", {{"../../../../../../../../tmp/x.exe", "MZ"}}, kInvalidPath, false, {}},
      {"absolute", {{"ok.exe", "MZ"}, {"/abs.exe", "MZ"}}, kInvalidPath, false, {}},
      {"drive letter", {{"C:\\x.exe", "MZ"}}, kInvalidPath, false, {}},
      {"backslashes", {{"ok.exe", "MZ"}, {"a\\..\\..\\x.exe", "MZ"}}, kInvalidPath, false, {}},
      {"inner parent", {{"a/../../x.exe", "MZ"}}, kInvalidPath, false, {}},
      {"empty component", {{"a//x.exe", "MZ"}}, kInvalidPath, false, {}},
      {"device name", {{"nul.exe", "MZ"}}, kInvalidPath, false, {}},
      {"stream name", {{"x.exe:evil", "MZ"}}, kInvalidPath, false, {}},
      {"trailing dot", {{"x.exe.", "MZ"}}, kInvalidPath, false, {}},
      {"symbolic link",
       {{"ok.exe", "MZ"}, {"link.exe", "/etc/passwd", 0120777}},
       "invalid Zip archive: Symbolic link entry",
       false,
       {}},
      {"symbolic link folder",
       {{"up", "..", 0120777}, {"up/x.exe", "MZ"}},
       "invalid Zip archive: Symbolic link entry",
       false,
       {}},
      {"named pipe", {{"fifo.exe", "", 0010644}}, "invalid Zip archive: Unsupported entry type", false, {}},
      {"same name in another case",
       {{"a.exe", "1"}, {"A.EXE", "2"}},
       "invalid Zip archive: Duplicate file path",
       false,
       {}},
      {"file then folder of that name",
       {{"a", "1"}, {"a/b.exe", "2"}},
       "invalid Zip archive: Duplicate file path",
       false,
       {}},
      {"folder then file of that name",
       {{"a/b.exe", "2"}, {"A", "1"}},
       "invalid Zip archive: Duplicate file path",
       false,
       {}},
      {"folder stated twice",
       {{"d/", ""}, {"D/", ""}},
       "invalid Zip archive: Duplicate file path",
       false,
       {}},
  };
  for (const ArchiveCase& c : cases) check(c);
}

// `archive` with the uncompressed size its first entry declares rewritten,
// in the local header and in the central directory alike; its data stays.
std::vector<std::uint8_t> declare_first_size(std::vector<std::uint8_t> archive, std::uint32_t size) {
  // Writes the size as four little-endian bytes: 1000, or 0x3E8, becomes E8 03 00 00. The lambda
  // changes the function's own copy of the archive, and at() throws if the field would lie beyond
  // its end.
  const auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) archive.at(at + i) = static_cast<std::uint8_t>(size >> (8 * i));
  };
  put(22);  // the local header starts the archive
  const std::string_view central("PK\x01\x02", 4);
  // The first match is taken as the first entry's central record, so the entry data before it must
  // not contain these four bytes. The uncompressed size is at offset 24 there, against 22 in the
  // local header.
  const auto found = std::search(archive.begin(), archive.end(), central.begin(), central.end());
  if (found == archive.end()) {
    ADD_FAILURE() << "no central directory";
    return archive;
  }
  put(static_cast<std::size_t>(found - archive.begin()) + 24);
  return archive;
}

TEST_F(ArchivePlacement, RefusesArchivesThatUnpackBeyondTheLimit) {
  // A small archive may unpack to 64 MiB, a larger one to 8 times its size.
  constexpr std::size_t kFloor = 64 * 1024 * 1024;
  const std::string over = "unsupported Zip archive: Unpacks to more than 67108864 bytes";
  // The limit is inclusive and applies to the sum of all entries. With kFloor = 67108864, the
  // second row needs 2 + 2 * 33554432 = 67108866 bytes and fails by two, while the last needs 2 +
  // 67108862, exactly the limit, and passes. Runs of one letter deflate to far less than 8 MiB,
  // the size from which the factor of 8 would allow more than the floor.
  const ArchiveCase declared[] = {
      {"one entry past the limit", {{"setup.exe", std::string(kFloor + 1, 'z')}}, over, false, {}},
      {"entries past the limit together",
       {{"setup.exe", "MZ"},
        {"a.bin", std::string(kFloor / 2, 'z')},
        {"b.bin", std::string(kFloor / 2, 'z')}},
       over,
       false,
       {}},
      {"exactly at the limit",
       {{"setup.exe", "MZ"}, {"a.bin", std::string(kFloor - 2, 'z')}},
       "setup.exe",
       true,
       {"a.bin", "setup.exe"}},
  };
  for (const ArchiveCase& c : declared) check(c);

  // Entries that hold more than they declare are stopped while they are
  // written, and what was written of the last one goes again.
  check({"more than declared", {}, over, false, {}},
        declare_first_size(make_zip({{"big.exe", std::string(kFloor + 1, 'z')}, {"a.bin", "1"}}), 1000));
}

// Both names have nine characters, so the renaming moves no offset, and the checksums cover only
// the contents. An exact repeat is reported with another text than names that differ in case.
TEST_F(ArchivePlacement, RefusesTwoEntriesOfOneName) {
  // The writer refuses the same name twice; the second is renamed after.
  const auto archive =
      replace_bytes(make_zip({{"setup.exe", "first"}, {"setuq.exe", "second"}}), "setuq.exe", "setup.exe");
  check({"exact duplicate", {}, "invalid Zip archive: File already exists", false, {}}, archive);
}

TEST_F(ArchivePlacement, RefusesDamagedArchives) {
  // Stored without compression, so that a changed byte further down alters the content itself
  // instead of upsetting the decompression.
  std::vector<std::uint8_t> good = make_zip({{"setup.exe", std::string(5000, 'm'), {}, true}});
  // A zip ends with a record of at least 22 bytes that leads to the central directory. Losing the
  // last ten bytes damages that record, and without it the archive cannot be opened.
  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 10);
  check({"truncated", {}, "invalid Zip archive: Not a zip archive", false, {}}, truncated);

  std::vector<std::uint8_t> halved(good.begin(), good.begin() + good.size() / 2);
  check({"cut in half", {}, "invalid Zip archive: Not a zip archive", false, {}}, halved);

  // A changed byte in a stored entry fails its checksum while it is written;
  // what was written of it goes again.
  std::vector<std::uint8_t> flipped = good;
  // The local header takes 30 bytes and the name nine, so without extra fields the content starts
  // at 39 and runs for 5000 bytes; index 100 lies well inside it.
  flipped[100] ^= 0x01;
  check({"checksum", {}, "invalid Zip archive: CRC error", false, {}}, flipped);

  // Just an end record, with no entries. The error is the same as for an archive without a
  // top-level installer, but as nothing was extracted, the folder must be gone as well.
  const std::vector<std::uint8_t> empty{'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  check({"empty archive", {}, kNotFound, false, {}}, empty);
}

}  // namespace
}  // namespace zolvi::updater
