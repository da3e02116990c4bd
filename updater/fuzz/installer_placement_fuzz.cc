// Places arbitrary bytes as an installer in a scratch temporary folder and
// checks that nothing lands outside the one folder a placement may make.
#include <cstdint>

#include "updater/fuzz/placement_check.h"
#include "updater/installer_placement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zolvi::updater;
  const fuzzing::Scratch& s = fuzzing::scratch();
  auto placed = place_installer({data, size}, "Zolvi", "0.3.0", s.temp.string());
  fuzzing::check_and_clean(s, placed);
  return 0;
}
