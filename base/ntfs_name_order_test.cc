/*
 * Pins down the folder order in three steps: the mapping of single code units, the sorting of
 * whole names by ntfs_name_less, and the equality of keys from ntfs_name_key. The expected values
 * are written out by hand, so the tests do not depend on the file system they run on.
 */
#include "base/ntfs_name_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zolvi {
namespace {

// U+00DF maps to itself because its full upper case, "SS", takes two units. The halves of a
// surrogate pair also stay as they are.
TEST(NtfsNameOrder, UpperCasesOneCodeUnitAtATime) {
  const struct {
    char16_t unit;
    char16_t expected;
  } cases[] = {
      {u'a', u'A'},
      {u'z', u'Z'},
      {u'A', u'A'},
      {u'_', u'_'},
      {u'0', u'0'},
      {u'\u00E9', u'\u00C9'},
      {u'\u00FF', u'\u0178'},
      {u'\u00DF', u'\u00DF'},
      {u'\u0101', u'\u0100'},
      {u'\u0100', u'\u0100'},
      {u'\u03C9', u'\u03A9'},
      {u'\u0436', u'\u0416'},
      {u'\uFF46', u'\uFF26'},
      {char16_t{0xD83D}, char16_t{0xD83D}},
      {char16_t{0xDE00}, char16_t{0xDE00}},
      {u'\uFFFF', u'\uFFFF'},
  };
  for (const auto& c : cases) {
    // The cast makes the stream print the unit as a number, in hexadecimal after std::hex.
    EXPECT_EQ(ntfs_upcase(c.unit), c.expected) << "unit U+" << std::hex << static_cast<int>(c.unit);
  }
}

TEST(NtfsNameOrder, SortsAsAnNtfsFolderLists) {
  // "a" and "A" share a key, so the unmapped units decide: 0x41 comes before 0x61. An empty name
  // sorts first, and a prefix before the longer name.
  const struct {
    std::vector<std::string> names;
    std::vector<std::string> expected;
  } cases[] = {
      {{"b.exe", "A.exe", "a.msi"}, {"A.exe", "a.msi", "b.exe"}},
      // "_" sorts after the upper-cased letters, though before them in bytes.
      {{"_x.exe", "b.exe"}, {"b.exe", "_x.exe"}},
      {{"setup.msi", "Setup.exe"}, {"Setup.exe", "setup.msi"}},
      {{"\xC3\xA9.exe", "f.exe", "E.exe"}, {"E.exe", "f.exe", "\xC3\xA9.exe"}},
      // UTF-16 code units, not code points: a surrogate pair sorts before U+FF46.
      {{"\xEF\xBD\x86.exe", "\xF0\x9F\x98\x80.exe"}, {"\xF0\x9F\x98\x80.exe", "\xEF\xBD\x86.exe"}},
      {{"a", "A"}, {"A", "a"}},
      {{"ab", "a", ""}, {"", "a", "ab"}},
  };
  for (const auto& c : cases) {
    // Sorting a copy keeps the given order for the failure message.
    std::vector<std::string> sorted = c.names;
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return ntfs_name_less(a, b); });
    std::string shown;
    for (const auto& name : c.names) shown += name + " ";
    EXPECT_EQ(sorted, c.expected) << "names: " << shown;
  }
}

TEST(NtfsNameOrder, NamesThatDifferOnlyInCaseShareAKey) {
  EXPECT_EQ(ntfs_name_key("Setup.EXE"), ntfs_name_key("setup.exe"));
  EXPECT_EQ(ntfs_name_key("\xC3\xA9"), ntfs_name_key("\xC3\x89"));
  EXPECT_NE(ntfs_name_key("\xC3\x9F"), ntfs_name_key("SS"));
  // The stray byte 0xFF is read as U+FFFD, whose UTF-8 form is EF BF BD, so both names give the
  // same key.
  EXPECT_EQ(ntfs_name_key("a\xFF"), ntfs_name_key("A\xEF\xBF\xBD"));
}

}  // namespace
}  // namespace zolvi
