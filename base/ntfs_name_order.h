// The order in which an NTFS folder lists its entries, and the case folding
// behind it. NTFS keeps a folder's names sorted by their UTF-16 code units
// after mapping each unit through the volume's upper-case table, so "b.exe"
// comes before "_x" and "a.msi" between "A.exe" and "B.exe". Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace zolvi {

// The upper case of one UTF-16 code unit: Unicode's simple upper-case mapping
// within the Basic Multilingual Plane (Unicode 14). Surrogates and units
// without a one-unit upper case map to themselves. A volume's own table comes
// from the Windows version that formatted it and may differ for a few recent
// letters.
char16_t ntfs_upcase(char16_t unit);

// `utf8` as UTF-16 code units mapped through ntfs_upcase; invalid UTF-8 is read
// with replacement characters first. Two names with the same key cannot both
// exist in one folder on Windows.
std::u16string ntfs_name_key(std::string_view utf8);

// Whether NTFS lists the UTF-8 name `a` before `b`: by their keys, and by the
// unmapped code units when the keys are equal (as only a case-sensitive folder
// can hold), so the order is total.
bool ntfs_name_less(std::string_view a, std::string_view b);

}  // namespace zolvi
