// COM objects of our own for the interfaces WebView2 calls back into: the
// completion and event handlers, made from a function, and a base for any
// other interface we implement (the environment options).
//
//   auto created = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
//       [this](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT { ... });
//   environment->CreateCoreWebView2Controller(window, created.Get());
//
// The returned ComPtr holds the object's first reference; WebView2 takes its
// own for as long as it may call the handler, so the ComPtr may go once the
// call it was passed to returns. The function runs on whichever thread calls
// Invoke (WebView2's UI thread) and returns the HRESULT Invoke gives back.
#pragma once

#include <wrl/client.h>

#include <atomic>
#include <type_traits>
#include <utility>

#include "platform/windows/webview2.h"

namespace zolvi::platform {

// Reference counting and QueryInterface for an object of ours that
// implements Interface, which must extend IUnknown directly. Derived passes
// its table, which opens with kUnknownSlots, to the constructor. The object
// starts with one reference and deletes itself at its last Release; any
// thread may AddRef and Release it.
template <typename Derived, typename Interface>
class ComObject : public Interface {
  static_assert(std::is_same_v<decltype(Interface::Vtbl::unknown), ComUnknownSlots<Interface>>,
                "ComObject implements interfaces that extend IUnknown directly");

 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

 protected:
  explicit ComObject(const typename Interface::Vtbl* table) { this->vtbl = table; }
  ~ComObject() = default;

  // The object behind an interface pointer that one of our tables was called with.
  static Derived* self(Interface* object) { return static_cast<Derived*>(object); }

 private:
  static HRESULT STDMETHODCALLTYPE query_interface(Interface* object, REFIID iid, void** result) {
    if (!result) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(Interface)) {
      add_ref(object);
      *result = object;
      return S_OK;
    }
    *result = nullptr;
    return E_NOINTERFACE;
  }

  static ULONG STDMETHODCALLTYPE add_ref(Interface* object) {
    return static_cast<ComObject*>(object)->references_.fetch_add(1, std::memory_order_relaxed) + 1;
  }

  static ULONG STDMETHODCALLTYPE release(Interface* object) {
    ULONG left = static_cast<ComObject*>(object)->references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete self(object);
    return left;
  }

  std::atomic<ULONG> references_{1};

 protected:
  static constexpr ComUnknownSlots<Interface> kUnknownSlots = {&query_interface, &add_ref, &release};
};

// Hands our first reference to a ComPtr. (mingw's ComPtr::Attach takes a
// reference of its own, unlike Microsoft's, so it is not used.)
template <typename Object>
Microsoft::WRL::ComPtr<Object> adopt_com_object(Object* object) {
  Microsoft::WRL::ComPtr<Object> owner(object);
  object->Release();
  return owner;
}

// Creates one of our objects, such as the environment options, holding its
// first reference. Its own methods stay reachable through the ComPtr, and
// .Get() passes it wherever its interface is asked for.
template <typename Object, typename... Args>
[[nodiscard]] Microsoft::WRL::ComPtr<Object> make_com_object(Args&&... args) {
  return adopt_com_object(new Object(std::forward<Args>(args)...));
}

// A handler interface's table is IUnknown's slots and Invoke; the
// version below takes Invoke's parameters from the table entry itself.
template <typename Interface, typename Function, typename Entry = decltype(Interface::Vtbl::Invoke)>
class Handler;

template <typename Interface, typename Function, typename... Args>
class Handler<Interface, Function, HRESULT(STDMETHODCALLTYPE*)(Interface*, Args...)> final
    : public ComObject<Handler<Interface, Function>, Interface> {
  static_assert(sizeof(typename Interface::Vtbl) == sizeof(ComUnknownSlots<Interface>) + sizeof(void*),
                "a handler interface has Invoke and nothing else");
  static_assert(std::is_invocable_r_v<HRESULT, Function&, Args...>,
                "the function takes Invoke's parameters and returns an HRESULT");

 public:
  explicit Handler(Function function) : Handler::ComObject(&kTable), function_(std::move(function)) {}

 private:
  static HRESULT STDMETHODCALLTYPE invoke(Interface* object, Args... args) {
    // No exception may unwind into WebView2's frames.
#if __cpp_exceptions
    try {
      return Handler::self(object)->function_(args...);
    } catch (...) {
      return E_UNEXPECTED;
    }
#else
    return Handler::self(object)->function_(args...);
#endif
  }

  static constexpr typename Interface::Vtbl kTable = {Handler::kUnknownSlots, &invoke};

  Function function_;
};

// A handler object for Interface that calls function with Invoke's
// parameters; see the top of this file.
template <typename Interface, typename Function>
[[nodiscard]] Microsoft::WRL::ComPtr<Interface> make_handler(Function&& function) {
  Interface* handler = new Handler<Interface, std::decay_t<Function>>(std::forward<Function>(function));
  return adopt_com_object(handler);
}

}  // namespace zolvi::platform
