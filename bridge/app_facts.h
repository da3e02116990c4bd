// What the bridge tells pages about the application, and what plug-ins learn
// of it at set-up. Plain values, read-only after start-up.
#pragma once

#include <string>

#include "base/version.h"

namespace zolvi::bridge {

struct AppFacts {
  std::string name;         // "Zolvi"
  Version version;          // 0.2.0
  std::string identifier;   // the reverse-domain identifier
  std::string bundle_type;  // the packaging kind's name, "nsis" for the shipped executable
};

}  // namespace zolvi::bridge
