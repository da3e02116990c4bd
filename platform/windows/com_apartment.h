// COM for the calling thread while the shell is asked for something, for the
// Windows sources only: the shell's folder and execute calls may hand the
// work to shell extensions, which need COM.
#pragma once

#include <objbase.h>
#include <windows.h>

namespace zolvi::platform {

class ComApartment {
 public:
  // A thread already in COM (in either model) keeps its apartment; only a
  // successful initialisation here is undone.
  ComApartment()
      : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (initialised_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_;
};

}  // namespace zolvi::platform
