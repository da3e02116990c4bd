// Texts across the COM boundary of WebView2: those it returns, which the
// caller frees, and those it asks for, which it frees.
#pragma once

#include <windows.h>

#include <cwchar>
#include <string>

#include "platform/windows/utf16.h"

namespace zolvi::platform {

// A text WebView2 returned, in UTF-8; frees it.
inline std::string take_text(LPWSTR text) {
  if (!text) return {};
  std::string out = to_utf8(text);
  CoTaskMemFree(text);
  return out;
}

// A copy of a text WebView2 passed in; empty for none.
inline std::wstring copy_of(LPCWSTR text) { return text ? std::wstring(text) : std::wstring(); }

// Hands `text` out in memory the receiver frees.
inline HRESULT give_text(const std::wstring& text, LPWSTR* value) {
  if (!value) return E_POINTER;
  *value = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!*value) return E_OUTOFMEMORY;
  std::wmemcpy(*value, text.c_str(), text.size() + 1);
  return S_OK;
}

}  // namespace zolvi::platform
