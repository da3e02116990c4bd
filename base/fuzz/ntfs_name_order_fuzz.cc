// Orders three arbitrary names (the input split at NUL bytes) as NTFS lists
// them: the order must be a strict weak order (irreflexive, asymmetric,
// transitive, with equivalence transitive too), or sorting a folder's names
// would be undefined behaviour.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/ntfs_name_order.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::array<std::string_view, 3> names;
  for (std::string_view& name : names) {
    std::size_t end = input.find('\0');
    name = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  auto less = [](std::string_view a, std::string_view b) { return zolvi::ntfs_name_less(a, b); };
  auto same = [&](std::string_view a, std::string_view b) { return !less(a, b) && !less(b, a); };
  const auto& [a, b, c] = names;
  if (less(a, a)) std::abort();
  if (less(a, b) && less(b, a)) std::abort();
  if (less(a, b) && less(b, c) && !less(a, c)) std::abort();
  if (same(a, b) && same(b, c) && !same(a, c)) std::abort();
  // Names with the same key are one name to Windows; the key decides first.
  if (zolvi::ntfs_name_key(a) < zolvi::ntfs_name_key(b) && !less(a, b)) std::abort();
  return 0;
}
