#include "opener/opener_plugin.h"

namespace zolvi::opener {

namespace packed {
std::string_view member_script();  // opener/opener.js
std::string_view link_hook();      // opener/link_hook.js
}  // namespace packed

bridge::Plugin plugin() {
  return bridge::Plugin{
      .name = "opener",
      .member_script = packed::member_script(),
      .document_scripts = {packed::link_hook()},
      .setup = {},
  };
}

}  // namespace zolvi::opener
