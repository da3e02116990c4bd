/*
 * Joins the packed shim with the binding names it is called with, then places the result ahead of
 * the host's own scripts.
 */
#include "platform/windows/binding_shim.h"

#include <nlohmann/json.hpp>
#include <string_view>

namespace zolvi::platform {

namespace packed {
std::string_view binding_shim();  // platform/windows/binding_shim.js
}  // namespace packed

std::string binding_shim_script(std::span<const std::string> bindings) {
  const nlohmann::json names(std::vector<std::string>(bindings.begin(), bindings.end()));
  // The line break ends a line comment the file may close with.
  std::string script(packed::binding_shim());
  // dump() quotes and escapes each name: "a" and "b" end the script with (["a","b"]); and no
  // bindings with ([]);.
  script += "\n(" + names.dump() + ");\n";
  return script;
}

std::vector<std::string> scripts_for_every_document(std::span<const std::string> bindings,
                                                    std::span<const std::string> scripts) {
  std::vector<std::string> all;
  all.reserve(scripts.size() + 1);
  all.push_back(binding_shim_script(bindings));
  all.insert(all.end(), scripts.begin(), scripts.end());
  return all;
}

}  // namespace zolvi::platform
