// Windows: GetEnvironmentVariableW, written out as UTF-8 by hand so that a
// value that is not valid UTF-16 stays recognisable instead of being mended.
#include <windows.h>

#include <string>

#include "platform/environment.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {

namespace {

void append_code_point(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Pairs of surrogates become one code point; a lone one is written as if it
// were a code point of its own, which no UTF-8 reader accepts.
std::string to_generalised_utf8(std::wstring_view wide) {
  std::string out;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char32_t unit = wide[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      append_code_point(out, 0x10000 + ((unit - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
      ++i;
    } else {
      append_code_point(out, unit);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> environment_variable(const std::string& name) {
  const auto wide_name = to_wide(name);
  if (!wide_name) return std::nullopt;
  std::wstring value(256, L'\0');
  while (true) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // An empty value is set all the same; only ERROR_ENVVAR_NOT_FOUND means unset.
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return to_generalised_utf8(value);
    }
    value.resize(length);  // the size needed, terminating zero included
  }
}

}  // namespace zolvi::platform
