/*
 * Takes the system word from the bundle type at run time, but the processor word from the
 * compiler's target macros, so that one is fixed at build time.
 */
#include "updater/platform_words.h"

namespace zolvi::updater {

std::string_view updater_os(BundleType bundle) { return bundle == BundleType::kDeb ? "linux" : "windows"; }

std::optional<std::string_view> updater_arch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__arm__) || defined(_M_ARM)
  return "arm";
#else
  return std::nullopt;
#endif
}

}  // namespace zolvi::updater
