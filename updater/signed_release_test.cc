#include "updater/signed_release.h"

#include <gtest/gtest.h>

namespace zolvi::updater {
namespace {

constexpr std::string_view kNoVersion = "The signature does not name the release's version";

std::string describe(const Status& status) { return status.ok() ? "accepted" : status.error(); }

TEST(SignedRelease, BindsTheCommentToTheOfferedVersionAndFile) {
  const char* const kSetup = "https://updates.example/releases/0.3.0/zolvi-0.3.0-setup.exe";
  struct {
    const char* name;
    std::string_view comment;
    const char* version;  // the offered release, canonical
    const char* url;
    SignedVersion rule;
    std::string_view expected;
  } cases[] = {
      {"as scripts/release signs it", "file:zolvi-0.3.0-setup.exe version:0.3.0", "0.3.0", kSetup,
       SignedVersion::kRequired, "accepted"},
      {"tokens in any order, tabs and runs of blanks", "\tversion:0.3.0  \t file:zolvi-0.3.0-setup.exe ",
       "0.3.0", kSetup, SignedVersion::kRequired, "accepted"},
      {"other keys and words are no concern", "timestamp:1700000000 version:0.3.0 hashed note:a:b", "0.3.0",
       kSetup, SignedVersion::kRequired, "accepted"},
      {"an older release offered as a newer one", "file:zolvi-0.1.0-setup.exe version:0.1.0", "0.3.0", kSetup,
       SignedVersion::kRequired, "The signature is for version 0.1.0, not 0.3.0"},
      {"versions differ only in build metadata", "version:0.3.0", "0.3.0+1", kSetup, SignedVersion::kRequired,
       "The signature is for version 0.3.0, not 0.3.0+1"},
      {"pre-release against release", "version:0.3.0-beta.1", "0.3.0", kSetup, SignedVersion::kRequired,
       "The signature is for version 0.3.0-beta.1, not 0.3.0"},
      {"pre-release and build metadata named exactly", "version:1.0.0-rc.1+build.7", "1.0.0-rc.1+build.7",
       "https://x/a/zolvi-1.0.0-rc.1-setup.exe", SignedVersion::kRequired, "accepted"},
      {"a version with a prefix is no version", "version:v0.3.0", "0.3.0", kSetup, SignedVersion::kRequired,
       "The signature is for version v0.3.0, not 0.3.0"},
      {"an empty version", "version: file:zolvi-0.3.0-setup.exe", "0.3.0", kSetup, SignedVersion::kRequired,
       "The signature is for version , not 0.3.0"},
      {"the key is case-sensitive", "Version:0.3.0", "0.3.0", kSetup, SignedVersion::kRequired, kNoVersion},
      {"a second version that differs", "version:0.3.0 version:0.1.0", "0.3.0", kSetup,
       SignedVersion::kRequired, "The signature is for version 0.1.0, not 0.3.0"},
      {"the same version twice", "version:0.3.0 version:0.3.0", "0.3.0", kSetup, SignedVersion::kRequired,
       "accepted"},
      {"the package of the same release", "file:zolvi-0.3.0.msi version:0.3.0", "0.3.0", kSetup,
       SignedVersion::kRequired, "The signature is for the file zolvi-0.3.0.msi, not zolvi-0.3.0-setup.exe"},
      {"a file name with an escaped blank in the address", "file:zolvi setup.exe version:0.3.0", "0.3.0",
       "https://x/zolvi%20setup.exe", SignedVersion::kRequired,
       "The signature is for the file zolvi, not zolvi setup.exe"},
      {"the address percent-decoded", "file:zolvi-0.3.0-setup.exe version:0.3.0", "0.3.0",
       "https://x/releases/zolvi%2D0.3.0%2Dsetup.exe?token=a/b#c", SignedVersion::kRequired, "accepted"},
      {"an address ending in a slash", "file:zolvi-0.3.0-setup.exe version:0.3.0", "0.3.0",
       "https://x/releases/", SignedVersion::kRequired,
       "The signature is for the file zolvi-0.3.0-setup.exe, not "},
      {"the file is compared as it is", "file:Zolvi-0.3.0-Setup.exe version:0.3.0", "0.3.0", kSetup,
       SignedVersion::kRequired,
       "The signature is for the file Zolvi-0.3.0-Setup.exe, not zolvi-0.3.0-setup.exe"},
      {"a version mismatch is told before a file mismatch", "file:other.exe version:0.1.0", "0.3.0", kSetup,
       SignedVersion::kRequired, "The signature is for version 0.1.0, not 0.3.0"},
      {"minisign's own comment, required", "timestamp:1799028971\tfile:package\thashed", "0.3.0", kSetup,
       SignedVersion::kRequired, kNoVersion},
      {"minisign's own comment, optional: its file is not checked",
       "timestamp:1799028971\tfile:package\thashed", "0.3.0", kSetup, SignedVersion::kOptional, "accepted"},
      {"an empty comment, required", "", "0.3.0", kSetup, SignedVersion::kRequired, kNoVersion},
      {"an empty comment, optional", "", "0.3.0", kSetup, SignedVersion::kOptional, "accepted"},
      {"a named version is checked, optional or not", "version:0.1.0", "0.3.0", kSetup,
       SignedVersion::kOptional, "The signature is for version 0.1.0, not 0.3.0"},
      {"so is the file beside it", "file:x.exe version:0.3.0", "0.3.0", kSetup, SignedVersion::kOptional,
       "The signature is for the file x.exe, not zolvi-0.3.0-setup.exe"},
      {"a blank other than space or tab splits nothing", "version:0.3.0\nfile:x.exe", "0.3.0", kSetup,
       SignedVersion::kRequired, "The signature is for version 0.3.0\nfile:x.exe, not 0.3.0"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url.ok()) << c.name << ": " << url.error();
    EXPECT_EQ(describe(check_signed_release(c.comment, c.version, *url, c.rule)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zolvi::updater
