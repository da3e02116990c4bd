// Libraries opened at run time with dlopen, and their functions: the parts that load
// GTK, GIO or Xlib only when they are needed look their functions up here.
#pragma once

#include <dlfcn.h>

namespace zolvi::platform {

// Opens the library `name` (its soname) with its symbols kept to itself;
// null when it is not installed.
inline void* open_library(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

// Sets `function` to the function `name` of `library` (null when the library
// did not open) and says whether it was found.
template <typename F>
bool load_symbol(void* library, const char* name, F& function) {
  function = library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
  return function != nullptr;
}

}  // namespace zolvi::platform
