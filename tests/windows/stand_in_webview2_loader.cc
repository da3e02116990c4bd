// A stand-in for Microsoft's WebView2Loader.dll on a machine without the
// WebView2 runtime, which is what a machine under Wine is: it loads, has the
// loader's exports, and reports that no runtime is installed, as the real
// loader does. The Wine tests put it beside a copy of zolvi.exe.
#include <windows.h>

namespace {

constexpr HRESULT kNoRuntime = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  if (version) *version = nullptr;
  return kNoRuntime;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR, void*, void*) {
  return kNoRuntime;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CompareBrowserVersions(PCWSTR, PCWSTR, int* result) {
  if (result) *result = 0;
  return E_NOTIMPL;
}

}  // extern "C"
