// A stand-in WebView2 runtime behind the loader's exports, for the Wine tests
// of zolvi.exe: it hands the host an environment, a controller, a web view and
// the objects of their events, implementing the slots of webview2.h that the
// host calls, and runs no page. The test drives it as a page would, through
// commands (recorder.h), and reads back everything the host did.
//
// It keeps Windows' rules and checks the host's side of them: completion
// handlers and events come later, on the thread that asked, through its
// message loop; a call on another thread, a call on an object the host has
// released, or a call of a slot the stand-in does not implement is a fault.
// Objects are never freed, so a late call is seen instead of crashing; each
// object reports when its last reference goes, and the test compares that
// with what was created.
//
// What the stand-in does follows Microsoft's WebView2 reference; each
// behaviour the host relies on names the page beside it. Where the reference
// is silent the stand-in takes the harsher choice and says so ("silent:").
// The pages, under https://learn.microsoft.com/microsoft-edge/webview2/:
//   [events]   concepts/navigation-events
//   [newwin]   reference/win32/icorewebview2newwindowrequestedeventargs
//   [failed]   reference/win32/icorewebview2processfailedeventargs and
//              .../dotnet/api/microsoft.web.webview2.core.corewebview2processfailedkind
//   [filter22] reference/win32/icorewebview2_22
//   [filter]   .../dotnet/api/microsoft.web.webview2.core.corewebview2.addwebresourcerequestedfilter
//   [close]    .../dotnet/api/microsoft.web.webview2.core.corewebview2controller.close
//   [create]   reference/win32/webview2-idl (CreateCoreWebView2EnvironmentWithOptions) and
//              reference/win32/icorewebview2environment (CreateCoreWebView2Controller)
//   [script]   reference/win32/icorewebview2 (ExecuteScript)
// and, for COM itself, https://learn.microsoft.com/windows/win32/api/:
//   [uninit]   combaseapi/nf-combaseapi-couninitialize and
//              objidl/nn-objidl-iinitializespy
//
// With ZOLVI_STAND_IN_REAL_PAGE=1 a real page stands behind the web views
// (tests/windows/lib/chromium_page.mjs): the runtime then runs no navigation
// of its own, and the page's lifecycle comes as commands
// (navigation-starting, content-loading, dom-content-loaded,
// navigation-completed, same-document, frame-destroyed, script-result),
// each raising what the runtime raises at that point ([events]).
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/url.h"
#include "platform/windows/utf16.h"
#include "platform/windows/webview2.h"
#include "tests/windows/stand_in_runtime/recorder.h"

namespace zolvi::stand_in {
namespace {

using namespace zolvi::platform;
using json = nlohmann::json;

constexpr wchar_t kVersion[] = L"120.0.6099.71 stand-in";

class Runtime;
// The loader's exports are free functions: the one runtime of the process.
Runtime* the_runtime = nullptr;

// What every object of the stand-in starts with: its table, then its
// bookkeeping.
struct Object {
  const void* vtbl = nullptr;
  ULONG references = 1;
  std::string name;
  std::vector<IID> interfaces;
  std::function<void()> on_last_release;  // lets go of what it holds
  bool released = false;
  // Set while its controller's Close runs: a call then is the host running
  // re-entrantly inside Close on a view it is closing.
  bool closing = false;
};

void record(const json& line);
void fault(const std::string& text);
// Whether a real page drives the web views' lifecycle (the file's head).
bool page_is_real();
bool on_ui_thread(const char* what);
void later(std::function<void()> task);

// Set while the thread's last CoUninitialize runs its message loop, and
// while a handler of the host's that the stand-in called from there runs:
// the host has torn down by then, and a handler that acts (calls the
// runtime) ran into what it tore down.
bool inside_uninitialize = false;
bool in_late_handler = false;

// The object a slot was called on, checked: on the UI thread and alive.
template <typename T>
T* enter(void* self, const char* slot) {
  auto* object = static_cast<T*>(self);
  if (!the_runtime) return object;
  if (in_late_handler)
    fault(std::string(slot) + " called from a handler the runtime called inside CoUninitialize, after the host's teardown");
  if (object->released) fault(std::string(slot) + " called on " + object->name + " after its last Release");
  if (object->closing) fault(std::string(slot) + " called on " + object->name + " while its controller's Close runs");
  on_ui_thread(slot);
  return object;
}

HRESULT STDMETHODCALLTYPE query_interface(void* self, REFIID iid, void** result) {
  auto* object = static_cast<Object*>(self);
  if (!result) return E_POINTER;
  if (object->released) fault("QueryInterface called on " + object->name + " after its last Release");
  for (const IID& known : object->interfaces) {
    if (known == iid || iid == __uuidof(IUnknown)) {
      ++object->references;
      *result = object;
      return S_OK;
    }
  }
  *result = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE add_ref(void* self) {
  auto* object = static_cast<Object*>(self);
  if (object->released) fault("AddRef called on " + object->name + " after its last Release");
  return ++object->references;
}

ULONG STDMETHODCALLTYPE release(void* self) {
  auto* object = static_cast<Object*>(self);
  if (object->released || object->references == 0) {
    fault("Release called on " + object->name + " after its last Release");
    return 0;
  }
  if (--object->references > 0) return object->references;
  object->released = true;
  record({{"event", "released"}, {"object", object->name}});
  if (auto let_go = std::move(object->on_last_release)) let_go();
  return 0;
}

HRESULT STDMETHODCALLTYPE unimplemented() {
  fault("the host called a slot the stand-in does not implement");
  return E_NOTIMPL;
}

// A table whose every slot is set: IUnknown's, then `unimplemented` until
// the caller fills in what the stand-in does.
template <typename Table>
Table new_table() {
  Table table;
  void** slots = reinterpret_cast<void**>(&table);
  for (std::size_t i = 0; i < sizeof(Table) / sizeof(void*); ++i) slots[i] = reinterpret_cast<void*>(&unimplemented);
  slots[0] = reinterpret_cast<void*>(&query_interface);
  slots[1] = reinterpret_cast<void*>(&add_ref);
  slots[2] = reinterpret_cast<void*>(&release);
  return table;
}

int next_object = 1;

// A new object of type T (an Object) with `table`, answering to `interfaces`.
template <typename T, typename Table>
T* make(const char* kind, const Table* table, std::vector<IID> interfaces) {
  auto* object = new T();
  object->vtbl = table;
  object->name = std::string(kind) + "#" + std::to_string(next_object++);
  object->interfaces = std::move(interfaces);
  record({{"event", "created"}, {"object", object->name}});
  return object;
}

template <typename To, typename From>
To* as(From* object) {
  return reinterpret_cast<To*>(object);
}

// A text handed to the host, which frees it with CoTaskMemFree.
HRESULT give_text(const std::string& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  auto wide = to_wide(text);
  const std::wstring value = wide ? *wide : std::wstring();
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((value.size() + 1) * sizeof(wchar_t)));
  if (!*out) return E_OUTOFMEMORY;
  wmemcpy(*out, value.c_str(), value.size() + 1);
  return S_OK;
}

std::string text_of(LPCWSTR text) { return text ? to_utf8(text) : std::string(); }

// Invoke, slot 3 of every handler the host gives, with (sender, args) or
// (result, value).
template <typename A, typename B>
HRESULT invoke(IUnknown* handler, A first, B second) {
  using Invoke = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, A, B);
  const Invoke call = reinterpret_cast<const Invoke*>(*reinterpret_cast<void* const*>(handler))[3];
  const bool late = inside_uninitialize && !in_late_handler;
  if (late) in_late_handler = true;
  const HRESULT result = call(handler, first, second);
  if (late) in_late_handler = false;
  return result;
}

// Event handlers the host added, by event, with their tokens.
struct Handlers {
  std::map<std::string, std::map<std::int64_t, IUnknown*>> by_event;
  std::int64_t next_token = 1;
  std::string owner;  // the web view's name, for the records

  HRESULT add(const std::string& event, void* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    auto* unknown = static_cast<IUnknown*>(handler);
    unknown->AddRef();
    token->value = next_token++;
    by_event[event][token->value] = unknown;
    record({{"event", "handler"}, {"name", event}, {"view", owner}});
    return S_OK;
  }
  HRESULT remove(const std::string& event, EventRegistrationToken token) {
    auto& handlers = by_event[event];
    auto found = handlers.find(token.value);
    if (found == handlers.end()) return S_OK;
    found->second->Release();
    handlers.erase(found);
    return S_OK;
  }
  // Each handler of `event`, held for the call: one may remove itself.
  template <typename A, typename B>
  void fire(const std::string& event, A sender, B args) {
    std::vector<IUnknown*> held;
    for (auto& [token, handler] : by_event[event]) {
      handler->AddRef();
      held.push_back(handler);
    }
    for (IUnknown* handler : held) {
      invoke(handler, sender, args);
      handler->Release();
    }
  }
  void clear() {
    for (auto& [event, handlers] : by_event)
      for (auto& [token, handler] : handlers) handler->Release();
    by_event.clear();
  }
};

// ---- Deferral ----
struct Deferral : Object {
  std::function<void()> on_complete;
  bool completed = false;
  bool taken = false;  // handed to the host by GetDeferral
};

// A deferral the host took must be completed: the event stays deferred until
// it is ([newwin] GetDeferral). Silent: what a deferral dropped without
// Complete does; the stand-in counts it as a fault.
Deferral* make_deferral();

HRESULT STDMETHODCALLTYPE deferral_complete(ICoreWebView2Deferral* self) {
  auto* deferral = enter<Deferral>(self, "Deferral.Complete");
  if (deferral->completed) return E_UNEXPECTED;
  deferral->completed = true;
  if (auto then = std::move(deferral->on_complete)) then();
  return S_OK;
}

const ICoreWebView2DeferralVtbl kDeferralTable = [] {
  auto table = new_table<ICoreWebView2DeferralVtbl>();
  table.Complete = &deferral_complete;
  return table;
}();

Deferral* make_deferral() {
  auto* deferral = make<Deferral>("deferral", &kDeferralTable, {__uuidof(ICoreWebView2Deferral)});
  deferral->on_last_release = [deferral] {
    if (deferral->taken && !deferral->completed) fault(deferral->name + " was released without Complete");
  };
  return deferral;
}

// ---- The host's response to a request, made by the environment ----
struct Response : Object {
  IStream* content = nullptr;
  int status = 0;
  std::string reason;
  std::string headers;
};

const ICoreWebView2WebResourceResponseVtbl kResponseTable = [] {
  auto table = new_table<ICoreWebView2WebResourceResponseVtbl>();
  table.get_StatusCode = [](ICoreWebView2WebResourceResponse* self, int* status) -> HRESULT {
    *status = enter<Response>(self, "Response.get_StatusCode")->status;
    return S_OK;
  };
  table.get_ReasonPhrase = [](ICoreWebView2WebResourceResponse* self, LPWSTR* reason) -> HRESULT {
    return give_text(enter<Response>(self, "Response.get_ReasonPhrase")->reason, reason);
  };
  return table;
}();

// ---- A request and its event's arguments ----
struct Request : Object {
  std::string uri;
  std::string method = "GET";
};

const ICoreWebView2WebResourceRequestVtbl kRequestTable = [] {
  auto table = new_table<ICoreWebView2WebResourceRequestVtbl>();
  table.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* uri) -> HRESULT {
    return give_text(enter<Request>(self, "Request.get_Uri")->uri, uri);
  };
  table.get_Method = [](ICoreWebView2WebResourceRequest* self, LPWSTR* method) -> HRESULT {
    return give_text(enter<Request>(self, "Request.get_Method")->method, method);
  };
  return table;
}();

struct RequestArgs : Object {
  Request* request = nullptr;
  Response* response = nullptr;
  Deferral* deferral = nullptr;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
};

const ICoreWebView2WebResourceRequestedEventArgsVtbl kRequestArgsTable = [] {
  auto table = new_table<ICoreWebView2WebResourceRequestedEventArgsVtbl>();
  table.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                         ICoreWebView2WebResourceRequest** request) -> HRESULT {
    auto* args = enter<RequestArgs>(self, "WebResourceRequestedEventArgs.get_Request");
    add_ref(args->request);
    *request = as<ICoreWebView2WebResourceRequest>(args->request);
    return S_OK;
  };
  table.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                          ICoreWebView2WebResourceResponse* response) -> HRESULT {
    auto* args = enter<RequestArgs>(self, "WebResourceRequestedEventArgs.put_Response");
    if (response) add_ref(response);
    if (args->response) release(args->response);
    args->response = reinterpret_cast<Response*>(response);
    return S_OK;
  };
  table.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                                 COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) -> HRESULT {
    *context = enter<RequestArgs>(self, "WebResourceRequestedEventArgs.get_ResourceContext")->context;
    return S_OK;
  };
  table.GetDeferral = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                         ICoreWebView2Deferral** deferral) -> HRESULT {
    auto* args = enter<RequestArgs>(self, "WebResourceRequestedEventArgs.GetDeferral");
    if (!args->deferral) return E_UNEXPECTED;
    args->deferral->taken = true;
    add_ref(args->deferral);
    *deferral = as<ICoreWebView2Deferral>(args->deferral);
    return S_OK;
  };
  return table;
}();

// ---- Web messages ----
struct MessageArgs : Object {
  std::string source;
  std::string json_text;
};

const ICoreWebView2WebMessageReceivedEventArgsVtbl kMessageArgsTable = [] {
  auto table = new_table<ICoreWebView2WebMessageReceivedEventArgsVtbl>();
  table.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* source) -> HRESULT {
    return give_text(enter<MessageArgs>(self, "WebMessageReceivedEventArgs.get_Source")->source, source);
  };
  table.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* text) -> HRESULT {
    return give_text(enter<MessageArgs>(self, "WebMessageReceivedEventArgs.get_WebMessageAsJson")->json_text,
                     text);
  };
  return table;
}();

// ---- Navigation ----
struct StartingArgs : Object {
  std::string uri;
  UINT64 id = 0;
  BOOL cancel = FALSE;
  BOOL user_initiated = FALSE;
  BOOL redirected = FALSE;
};

const ICoreWebView2NavigationStartingEventArgsVtbl kStartingArgsTable = [] {
  auto table = new_table<ICoreWebView2NavigationStartingEventArgsVtbl>();
  table.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* uri) -> HRESULT {
    return give_text(enter<StartingArgs>(self, "NavigationStartingEventArgs.get_Uri")->uri, uri);
  };
  table.get_IsUserInitiated = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL* value) -> HRESULT {
    *value = enter<StartingArgs>(self, "NavigationStartingEventArgs.get_IsUserInitiated")->user_initiated;
    return S_OK;
  };
  table.get_IsRedirected = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL* value) -> HRESULT {
    *value = enter<StartingArgs>(self, "NavigationStartingEventArgs.get_IsRedirected")->redirected;
    return S_OK;
  };
  table.get_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL* value) -> HRESULT {
    *value = enter<StartingArgs>(self, "NavigationStartingEventArgs.get_Cancel")->cancel;
    return S_OK;
  };
  table.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL value) -> HRESULT {
    enter<StartingArgs>(self, "NavigationStartingEventArgs.put_Cancel")->cancel = value;
    return S_OK;
  };
  table.get_NavigationId = [](ICoreWebView2NavigationStartingEventArgs* self, UINT64* id) -> HRESULT {
    *id = enter<StartingArgs>(self, "NavigationStartingEventArgs.get_NavigationId")->id;
    return S_OK;
  };
  return table;
}();

struct CompletedArgs : Object {
  BOOL success = TRUE;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  UINT64 id = 0;
};

const ICoreWebView2NavigationCompletedEventArgsVtbl kCompletedArgsTable = [] {
  auto table = new_table<ICoreWebView2NavigationCompletedEventArgsVtbl>();
  table.get_IsSuccess = [](ICoreWebView2NavigationCompletedEventArgs* self, BOOL* value) -> HRESULT {
    *value = enter<CompletedArgs>(self, "NavigationCompletedEventArgs.get_IsSuccess")->success;
    return S_OK;
  };
  table.get_WebErrorStatus = [](ICoreWebView2NavigationCompletedEventArgs* self,
                                COREWEBVIEW2_WEB_ERROR_STATUS* value) -> HRESULT {
    *value = enter<CompletedArgs>(self, "NavigationCompletedEventArgs.get_WebErrorStatus")->status;
    return S_OK;
  };
  table.get_NavigationId = [](ICoreWebView2NavigationCompletedEventArgs* self, UINT64* id) -> HRESULT {
    *id = enter<CompletedArgs>(self, "NavigationCompletedEventArgs.get_NavigationId")->id;
    return S_OK;
  };
  return table;
}();

// ---- New windows ----
struct NewWindowArgs : Object {
  std::string uri;
  BOOL handled = FALSE;
  BOOL user_initiated = TRUE;
  HRESULT put_result = S_OK;  // what put_NewWindow answers
  Object* new_window = nullptr;
  Deferral* deferral = nullptr;
};

// Hands `web_view` over as the new window: its contents are replaced, and
// what it was set up with either carries over or not ([newwin] NewWindow).
HRESULT take_new_window(NewWindowArgs* args, ICoreWebView2* web_view);

const ICoreWebView2NewWindowRequestedEventArgsVtbl kNewWindowArgsTable = [] {
  auto table = new_table<ICoreWebView2NewWindowRequestedEventArgsVtbl>();
  table.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* uri) -> HRESULT {
    return give_text(enter<NewWindowArgs>(self, "NewWindowRequestedEventArgs.get_Uri")->uri, uri);
  };
  table.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL value) -> HRESULT {
    enter<NewWindowArgs>(self, "NewWindowRequestedEventArgs.put_Handled")->handled = value;
    return S_OK;
  };
  table.get_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* value) -> HRESULT {
    *value = enter<NewWindowArgs>(self, "NewWindowRequestedEventArgs.get_Handled")->handled;
    return S_OK;
  };
  table.get_IsUserInitiated = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* value) -> HRESULT {
    // [newwin] IsUserInitiated: TRUE for a user gesture (a link with a
    // target, window.open from a click handler), FALSE for a page's own.
    *value = enter<NewWindowArgs>(self, "NewWindowRequestedEventArgs.get_IsUserInitiated")->user_initiated;
    return S_OK;
  };
  table.put_NewWindow = [](ICoreWebView2NewWindowRequestedEventArgs* self, ICoreWebView2* web_view) -> HRESULT {
    return take_new_window(enter<NewWindowArgs>(self, "NewWindowRequestedEventArgs.put_NewWindow"), web_view);
  };
  table.GetDeferral = [](ICoreWebView2NewWindowRequestedEventArgs* self, ICoreWebView2Deferral** deferral)
      -> HRESULT {
    auto* args = enter<NewWindowArgs>(self, "NewWindowRequestedEventArgs.GetDeferral");
    args->deferral->taken = true;
    add_ref(args->deferral);
    *deferral = as<ICoreWebView2Deferral>(args->deferral);
    return S_OK;
  };
  return table;
}();

// ---- Process failures ----
struct FailedArgs : Object {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
};

const ICoreWebView2ProcessFailedEventArgsVtbl kFailedArgsTable = [] {
  auto table = new_table<ICoreWebView2ProcessFailedEventArgsVtbl>();
  table.get_ProcessFailedKind = [](ICoreWebView2ProcessFailedEventArgs* self,
                                   COREWEBVIEW2_PROCESS_FAILED_KIND* kind) -> HRESULT {
    *kind = enter<FailedArgs>(self, "ProcessFailedEventArgs.get_ProcessFailedKind")->kind;
    return S_OK;
  };
  return table;
}();

// ---- Settings ----
struct Settings : Object {
  std::string owner;               // the web view's name
  const bool* handed_over = nullptr;  // its web view's: set as a new window
};

#define ZOLVI_STAND_IN_SETTING(NAME)                                                    \
  table.put_##NAME = [](ICoreWebView2Settings* self, BOOL value) -> HRESULT {           \
    auto* settings = enter<Settings>(self, "Settings.put_" #NAME);                      \
    /* [newwin]: settings change before NewWindow is set */                          \
    if (*settings->handed_over) fault("Settings.put_" #NAME " after NewWindow was set"); \
    record({{"event", "setting"}, {"name", #NAME}, {"value", value != FALSE},           \
            {"view", settings->owner}});                                                \
    return S_OK;                                                                        \
  };                                                                                    \
  table.get_##NAME = [](ICoreWebView2Settings* self, BOOL* value) -> HRESULT {          \
    enter<Settings>(self, "Settings.get_" #NAME);                                       \
    *value = TRUE;                                                                      \
    return S_OK;                                                                        \
  };

const ICoreWebView2SettingsVtbl kSettingsTable = [] {
  auto table = new_table<ICoreWebView2SettingsVtbl>();
  ZOLVI_STAND_IN_SETTING(IsScriptEnabled)
  ZOLVI_STAND_IN_SETTING(IsWebMessageEnabled)
  ZOLVI_STAND_IN_SETTING(AreDefaultScriptDialogsEnabled)
  ZOLVI_STAND_IN_SETTING(IsStatusBarEnabled)
  ZOLVI_STAND_IN_SETTING(AreDevToolsEnabled)
  ZOLVI_STAND_IN_SETTING(AreDefaultContextMenusEnabled)
  ZOLVI_STAND_IN_SETTING(AreHostObjectsAllowed)
  ZOLVI_STAND_IN_SETTING(IsZoomControlEnabled)
  ZOLVI_STAND_IN_SETTING(IsBuiltInErrorPageEnabled)
  return table;
}();
#undef ZOLVI_STAND_IN_SETTING


// ---- Frames ----
struct Frame : Object {
  std::string frame_name;
  std::string view;  // its web view's name, for the records
  std::string source;  // the address of its document
  Handlers handlers;
  bool destroyed = false;
};

#define ZOLVI_STAND_IN_EVENT(TABLE, SELF, TYPE, WHERE, EVENT)                                           \
  TABLE.add_##EVENT = [](SELF* self, auto* handler, EventRegistrationToken* token) -> HRESULT {         \
    return enter<TYPE>(self, #TYPE ".add_" #EVENT)->handlers.add(#WHERE #EVENT, handler, token);        \
  };                                                                                                    \
  TABLE.remove_##EVENT = [](SELF* self, EventRegistrationToken token) -> HRESULT {                      \
    return enter<TYPE>(self, #TYPE ".remove_" #EVENT)->handlers.remove(#WHERE #EVENT, token);           \
  };

const ICoreWebView2Frame2Vtbl kFrameTable = [] {
  auto table = new_table<ICoreWebView2Frame2Vtbl>();
  auto& frame = table.base;
  frame.get_Name = [](ICoreWebView2Frame* self, LPWSTR* name) -> HRESULT {
    return give_text(enter<Frame>(self, "Frame.get_Name")->frame_name, name);
  };
  frame.IsDestroyed = [](ICoreWebView2Frame* self, BOOL* destroyed) -> HRESULT {
    *destroyed = enter<Frame>(self, "Frame.IsDestroyed")->destroyed;
    return S_OK;
  };
  ZOLVI_STAND_IN_EVENT(frame, ICoreWebView2Frame, Frame, Frame, NameChanged)
  ZOLVI_STAND_IN_EVENT(frame, ICoreWebView2Frame, Frame, Frame, Destroyed)
  ZOLVI_STAND_IN_EVENT(table, ICoreWebView2Frame2, Frame, Frame, NavigationStarting)
  ZOLVI_STAND_IN_EVENT(table, ICoreWebView2Frame2, Frame, Frame, ContentLoading)
  ZOLVI_STAND_IN_EVENT(table, ICoreWebView2Frame2, Frame, Frame, NavigationCompleted)
  ZOLVI_STAND_IN_EVENT(table, ICoreWebView2Frame2, Frame, Frame, DOMContentLoaded)
  ZOLVI_STAND_IN_EVENT(table, ICoreWebView2Frame2, Frame, Frame, WebMessageReceived)
  table.PostWebMessageAsJson = [](ICoreWebView2Frame2* self, LPCWSTR text) -> HRESULT {
    auto* frame = enter<Frame>(self, "Frame.PostWebMessageAsJson");
    if (frame->destroyed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    record({{"event", "post"}, {"frame", frame->frame_name}, {"json", text_of(text)}, {"view", frame->view}});
    return S_OK;
  };
  return table;
}();

struct FrameCreatedArgs : Object {
  Frame* frame = nullptr;
};

const ICoreWebView2FrameCreatedEventArgsVtbl kFrameCreatedArgsTable = [] {
  auto table = new_table<ICoreWebView2FrameCreatedEventArgsVtbl>();
  table.get_Frame = [](ICoreWebView2FrameCreatedEventArgs* self, ICoreWebView2Frame** frame) -> HRESULT {
    auto* args = enter<FrameCreatedArgs>(self, "FrameCreatedEventArgs.get_Frame");
    add_ref(args->frame);
    *frame = as<ICoreWebView2Frame>(args->frame);
    return S_OK;
  };
  return table;
}();

// ---- A commit ----
struct ContentLoadingArgs : Object {
  BOOL error_page = FALSE;
  UINT64 id = 0;
};

const ICoreWebView2ContentLoadingEventArgsVtbl kContentLoadingArgsTable = [] {
  auto table = new_table<ICoreWebView2ContentLoadingEventArgsVtbl>();
  table.get_IsErrorPage = [](ICoreWebView2ContentLoadingEventArgs* self, BOOL* value) -> HRESULT {
    *value = enter<ContentLoadingArgs>(self, "ContentLoadingEventArgs.get_IsErrorPage")->error_page;
    return S_OK;
  };
  table.get_NavigationId = [](ICoreWebView2ContentLoadingEventArgs* self, UINT64* id) -> HRESULT {
    *id = enter<ContentLoadingArgs>(self, "ContentLoadingEventArgs.get_NavigationId")->id;
    return S_OK;
  };
  return table;
}();

// ---- The web view ----
// A filter of the local origin or any other: AddWebResourceRequestedFilter's
// (no source kinds) or ICoreWebView2_22's.
struct Filter {
  std::string uri;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
  std::optional<int> source_kinds;
};

struct WebView : Object {
  Handlers handlers;
  Settings* settings = nullptr;
  std::vector<Filter> filters;
  std::string source;
  std::map<std::string, Frame*> frames;
  UINT64 next_navigation = 1;
  int next_script = 1;
  int scripts_pending = 0;  // added, their completion not yet given
  bool closed = false;
  bool navigated = false;    // the host asked for a page
  bool handed_over = false;  // set as a new window
  bool hung = false;         // its renderer does not answer
  std::function<void()> held_commit;  // the rest of a navigation held at its commit
};

// How a navigation goes, as the test asks for it.
struct Navigation {
  explicit Navigation(std::string to, std::string in_frame = {}) : uri(std::move(to)), frame(std::move(in_frame)) {}
  std::string uri;
  std::string frame;  // empty: the top-level document
  enum class Ends { kDocument, kNoDocument, kErrorPage } ends = Ends::kDocument;
  int status = 200;  // a document from the network: its HTTP status
  bool hold_at_commit = false;
  bool same_document = false;
};

// Runs a navigation as the runtime reports it ([events]).
void navigate(WebView* web_view, Navigation navigation);

// Runs `script` in the web view's top-level document: the real page's
// answer comes as script-result, and `handler` (may be null) gets its JSON.
void execute_script(WebView* web_view, std::string script, IUnknown* handler);

HRESULT add_filter(WebView* web_view, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                   std::optional<int> kinds) {
  json line = {{"event", "filter"}, {"uri", text_of(uri)}, {"context", static_cast<int>(context)},
               {"view", web_view->name}};
  if (kinds) line["sourceKinds"] = *kinds;
  record(line);
  web_view->filters.push_back({text_of(uri), context, kinds});
  return S_OK;
}

// The completion of a script added to `web_view`, given now or held for the
// test ("hold-scripts").
void complete_script(WebView* web_view, IUnknown* handler, std::wstring id);

const ICoreWebView2_22Vtbl kWebViewTable = [] {
  auto table = new_table<ICoreWebView2_22Vtbl>();
  auto& four = table.base.base.base.base.base.base.base.base.base.base.base.base.base.base.base.base.base.base;
  auto& core = four.base.base.base;
  core.get_Settings = [](ICoreWebView2* self, ICoreWebView2Settings** settings) -> HRESULT {
    auto* web_view = enter<WebView>(self, "WebView.get_Settings");
    if (!web_view->settings) {
      web_view->settings = make<Settings>("settings", &kSettingsTable, {__uuidof(ICoreWebView2Settings)});
      web_view->settings->owner = web_view->name;
      web_view->settings->handed_over = &web_view->handed_over;
    }
    add_ref(web_view->settings);
    *settings = as<ICoreWebView2Settings>(web_view->settings);
    return S_OK;
  };
  core.get_Source = [](ICoreWebView2* self, LPWSTR* uri) -> HRESULT {
    return give_text(enter<WebView>(self, "WebView.get_Source")->source, uri);
  };
  core.Navigate = [](ICoreWebView2* self, LPCWSTR uri) -> HRESULT {
    auto* web_view = enter<WebView>(self, "WebView.Navigate");
    web_view->navigated = true;
    record({{"event", "navigate"}, {"uri", text_of(uri)}, {"view", web_view->name}});
    if (!page_is_real()) navigate(web_view, Navigation(text_of(uri)));
    return S_OK;
  };
  core.Reload = [](ICoreWebView2* self) -> HRESULT {
    auto* web_view = enter<WebView>(self, "WebView.Reload");
    record({{"event", "reload"}, {"uri", web_view->source}, {"view", web_view->name}});
    if (!page_is_real()) navigate(web_view, Navigation(web_view->source));
    return S_OK;
  };
  core.AddScriptToExecuteOnDocumentCreated =
      [](ICoreWebView2* self, LPCWSTR script,
         ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) -> HRESULT {
    auto* web_view = enter<WebView>(self, "WebView.AddScriptToExecuteOnDocumentCreated");
    record({{"event", "script"}, {"text", text_of(script)}, {"view", web_view->name}});
    if (!handler) return S_OK;
    handler->AddRef();
    ++web_view->scripts_pending;
    complete_script(web_view, reinterpret_cast<IUnknown*>(handler), std::to_wstring(web_view->next_script++));
    return S_OK;
  };
  core.AddWebResourceRequestedFilter = [](ICoreWebView2* self, LPCWSTR uri,
                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
    return add_filter(enter<WebView>(self, "WebView.AddWebResourceRequestedFilter"), uri, context, std::nullopt);
  };
  // [filter22]: also the requests of iframes of other origins (DOCUMENT) and
  // of workers.
  table.AddWebResourceRequestedFilterWithRequestSourceKinds =
      [](ICoreWebView2_22* self, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
         COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) -> HRESULT {
    return add_filter(enter<WebView>(self, "WebView.AddWebResourceRequestedFilterWithRequestSourceKinds"), uri,
                      context, static_cast<int>(kinds));
  };
  core.PostWebMessageAsJson = [](ICoreWebView2* self, LPCWSTR text) -> HRESULT {
    auto* web_view = enter<WebView>(self, "WebView.PostWebMessageAsJson");
    if (web_view->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    record({{"event", "post"}, {"frame", "main"}, {"json", text_of(text)}, {"view", web_view->name}});
    return S_OK;
  };
  // [script]: the page's answer comes as script-result.
  core.ExecuteScript = [](ICoreWebView2* self, LPCWSTR script,
                          ICoreWebView2ExecuteScriptCompletedHandler* handler) -> HRESULT {
    auto* web_view = enter<WebView>(self, "WebView.ExecuteScript");
    if (web_view->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    execute_script(web_view, text_of(script), reinterpret_cast<IUnknown*>(handler));
    return S_OK;
  };
  core.Stop = [](ICoreWebView2* self) -> HRESULT {
    enter<WebView>(self, "WebView.Stop");
    record({{"event", "stop"}});
    return S_OK;
  };
  ZOLVI_STAND_IN_EVENT(core, ICoreWebView2, WebView, , NavigationStarting)
  ZOLVI_STAND_IN_EVENT(core, ICoreWebView2, WebView, , ContentLoading)
  ZOLVI_STAND_IN_EVENT(core, ICoreWebView2, WebView, , SourceChanged)
  ZOLVI_STAND_IN_EVENT(core, ICoreWebView2, WebView, , HistoryChanged)
  ZOLVI_STAND_IN_EVENT(core, ICoreWebView2, WebView, , NavigationCompleted)
  ZOLVI_STAND_IN_EVENT(core, ICoreWebView2, WebView, , FrameNavigationStarting)
  ZOLVI_STAND_IN_EVENT(core, ICoreWebView2, WebView, , FrameNavigationCompleted)
  ZOLVI_STAND_IN_EVENT(core, ICoreWebView2, WebView, , ScriptDialogOpening)
  ZOLVI_STAND_IN_EVENT(core, ICoreWebView2, WebView, , PermissionRequested)
  ZOLVI_STAND_IN_EVENT(core, ICoreWebView2, WebView, , ProcessFailed)
  ZOLVI_STAND_IN_EVENT(core, ICoreWebView2, WebView, , WebMessageReceived)
  ZOLVI_STAND_IN_EVENT(core, ICoreWebView2, WebView, , NewWindowRequested)
  ZOLVI_STAND_IN_EVENT(core, ICoreWebView2, WebView, , DocumentTitleChanged)
  ZOLVI_STAND_IN_EVENT(core, ICoreWebView2, WebView, , WebResourceRequested)
  ZOLVI_STAND_IN_EVENT(core, ICoreWebView2, WebView, , WindowCloseRequested)
  ZOLVI_STAND_IN_EVENT(four.base.base, ICoreWebView2_2, WebView, , DOMContentLoaded)
  ZOLVI_STAND_IN_EVENT(four, ICoreWebView2_4, WebView, , FrameCreated)
  ZOLVI_STAND_IN_EVENT(four, ICoreWebView2_4, WebView, , DownloadStarting)
  return table;
}();

void destroy_frames(WebView* web_view) {
  for (auto& [name, frame] : web_view->frames) {
    frame->destroyed = true;
    frame->handlers.fire("FrameDestroyed", as<ICoreWebView2Frame>(frame), static_cast<IUnknown*>(nullptr));
    frame->handlers.clear();
    release(frame);
  }
  web_view->frames.clear();
}

// Lets go of what a closed web view held: the host's handlers and its frames
// ([close]: the web view releases its event handlers).
void close_web_view(WebView* web_view) {
  if (web_view->closed) return;
  web_view->closed = true;
  web_view->hung = false;
  web_view->held_commit = nullptr;
  web_view->handlers.clear();
  for (auto& [name, frame] : web_view->frames) {
    frame->destroyed = true;
    frame->handlers.clear();
    release(frame);
  }
  web_view->frames.clear();
}

HRESULT take_new_window(NewWindowArgs* args, ICoreWebView2* given) {
  auto* web_view = reinterpret_cast<WebView*>(given);
  if (FAILED(args->put_result)) return args->put_result;
  if (web_view) {
    // [newwin]: the scripts must have been added and completed before, and
    // settings changed before; the web view given "cannot be navigated".
    if (web_view->scripts_pending > 0)
      fault("NewWindow set to " + web_view->name + " before its added scripts completed");
    if (web_view->navigated) fault("the host navigated " + web_view->name + " before handing it over as a new window");
    // [newwin]: "Other methods which should affect the new web contents like
    // WebResourceRequested have to be called after setting NewWindow": the
    // contents are replaced, and filters and their handlers added before no
    // longer apply. Scripts and other handlers carry over.
    web_view->filters.clear();
    web_view->handlers.by_event.erase("WebResourceRequested");
    web_view->handed_over = true;
    record({{"event", "new-window-set"}, {"view", web_view->name}});
    add_ref(web_view);
  }
  if (args->new_window) release(args->new_window);
  args->new_window = web_view;
  return S_OK;
}

// ---- The controller ----
struct Controller : Object {
  HWND parent = nullptr;
  WebView* web_view = nullptr;
  RECT bounds{};
  bool closed = false;
  std::vector<json> due_at_close;  // events already queued for the view when Close runs
};

json rect_of(const RECT& rect) { return json::array({rect.left, rect.top, rect.right, rect.bottom}); }

// What Close does beyond letting go ("close-controller").
void close_controller(Controller* controller);

const ICoreWebView2Controller4Vtbl kControllerTable = [] {
  auto table = new_table<ICoreWebView2Controller4Vtbl>();
  auto& core = table.base.base.base;
  core.put_Bounds = [](ICoreWebView2Controller* self, RECT bounds) -> HRESULT {
    auto* controller = enter<Controller>(self, "Controller.put_Bounds");
    controller->bounds = bounds;
    RECT client{};
    GetClientRect(controller->parent, &client);
    record({{"event", "bounds"}, {"bounds", rect_of(bounds)}, {"client", rect_of(client)}});
    return S_OK;
  };
  core.get_Bounds = [](ICoreWebView2Controller* self, RECT* bounds) -> HRESULT {
    *bounds = enter<Controller>(self, "Controller.get_Bounds")->bounds;
    return S_OK;
  };
  core.put_IsVisible = [](ICoreWebView2Controller* self, BOOL visible) -> HRESULT {
    enter<Controller>(self, "Controller.put_IsVisible");
    record({{"event", "visible"}, {"value", visible != FALSE}});
    return S_OK;
  };
  core.get_IsVisible = [](ICoreWebView2Controller* self, BOOL* visible) -> HRESULT {
    enter<Controller>(self, "Controller.get_IsVisible");
    *visible = TRUE;
    return S_OK;
  };
  core.MoveFocus = [](ICoreWebView2Controller* self, COREWEBVIEW2_MOVE_FOCUS_REASON reason) -> HRESULT {
    auto* controller = enter<Controller>(self, "Controller.MoveFocus");
    record({{"event", "focus"}, {"reason", static_cast<int>(reason)},
            {"windowFocused", GetFocus() == controller->parent}});
    return S_OK;
  };
  core.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller* self) -> HRESULT {
    enter<Controller>(self, "Controller.NotifyParentWindowPositionChanged");
    return S_OK;
  };
  core.get_ParentWindow = [](ICoreWebView2Controller* self, HWND* parent) -> HRESULT {
    *parent = enter<Controller>(self, "Controller.get_ParentWindow")->parent;
    return S_OK;
  };
  core.Close = [](ICoreWebView2Controller* self) -> HRESULT {
    auto* controller = enter<Controller>(self, "Controller.Close");
    if (controller->closed) return S_OK;
    close_controller(controller);
    return S_OK;
  };
  core.get_CoreWebView2 = [](ICoreWebView2Controller* self, ICoreWebView2** web_view) -> HRESULT {
    auto* controller = enter<Controller>(self, "Controller.get_CoreWebView2");
    if (controller->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    add_ref(controller->web_view);
    *web_view = as<ICoreWebView2>(controller->web_view);
    return S_OK;
  };
  table.put_AllowExternalDrop = [](ICoreWebView2Controller4* self, BOOL allow) -> HRESULT {
    enter<Controller>(self, "Controller.put_AllowExternalDrop");
    record({{"event", "setting"}, {"name", "AllowExternalDrop"}, {"value", allow != FALSE}});
    return S_OK;
  };
  table.get_AllowExternalDrop = [](ICoreWebView2Controller4* self, BOOL* allow) -> HRESULT {
    enter<Controller>(self, "Controller.get_AllowExternalDrop");
    *allow = TRUE;
    return S_OK;
  };
  return table;
}();

// ---- The environment ----
struct Environment : Object {};

// Makes a controller with its web view for `parent` and hands it to
// `handler`; a parent window that is gone fails as the runtime fails.
void create_controller(HWND parent, IUnknown* handler);

const ICoreWebView2EnvironmentVtbl kEnvironmentTable = [] {
  auto table = new_table<ICoreWebView2EnvironmentVtbl>();
  table.CreateCoreWebView2Controller = [](ICoreWebView2Environment* self, HWND parent,
                                          ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler)
      -> HRESULT {
    enter<Environment>(self, "Environment.CreateCoreWebView2Controller");
    if (!handler) return E_POINTER;
    record({{"event", "controller-asked"}});
    handler->AddRef();
    create_controller(parent, reinterpret_cast<IUnknown*>(handler));
    return S_OK;
  };
  table.CreateWebResourceResponse = [](ICoreWebView2Environment* self, IStream* content, int status,
                                       LPCWSTR reason, LPCWSTR headers,
                                       ICoreWebView2WebResourceResponse** out) -> HRESULT {
    enter<Environment>(self, "Environment.CreateWebResourceResponse");
    if (!out) return E_POINTER;
    auto* response = make<Response>("response", &kResponseTable, {__uuidof(ICoreWebView2WebResourceResponse)});
    if (content) content->AddRef();
    response->content = content;
    response->status = status;
    response->reason = text_of(reason);
    response->headers = text_of(headers);
    response->on_last_release = [response] {
      if (response->content) response->content->Release();
      response->content = nullptr;
    };
    *out = as<ICoreWebView2WebResourceResponse>(response);
    return S_OK;
  };
  table.get_BrowserVersionString = [](ICoreWebView2Environment* self, LPWSTR* version) -> HRESULT {
    enter<Environment>(self, "Environment.get_BrowserVersionString");
    return give_text(to_utf8(kVersion), version);
  };
  return table;
}();

// An HRESULT the test names in a setting ("0x8007139f" or decimal); none
// when unset.
std::optional<HRESULT> hresult_setting(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return std::nullopt;
  return static_cast<HRESULT>(std::strtoul(text, nullptr, 0));
}

// ---- The runtime: its commands and its events ----
class Runtime {
 public:
  // ZOLVI_STAND_IN_HOLD_CONTROLLER=1 keeps the controller back until the
  // test's close-then-controller (the command hold-controllers keeps every
  // later one back until the thread's last CoUninitialize);
  // ZOLVI_STAND_IN_HOLD_SCRIPTS=1 keeps every
  // script's completion back until release-scripts;
  // ZOLVI_STAND_IN_CONTROLLER_RESULT fails the controllers with that HRESULT;
  // ZOLVI_STAND_IN_NO_SOURCE_KINDS=1 is a runtime older than ICoreWebView2_22.
  Runtime() : recorder_([this](const json& command) { run(command); }) {
    hold_controller_ = flag("ZOLVI_STAND_IN_HOLD_CONTROLLER");
    page_is_real_ = flag("ZOLVI_STAND_IN_REAL_PAGE");
    hold_scripts_ = flag("ZOLVI_STAND_IN_HOLD_SCRIPTS");
    no_source_kinds_ = flag("ZOLVI_STAND_IN_NO_SOURCE_KINDS");
    controller_result_ = hresult_setting("ZOLVI_STAND_IN_CONTROLLER_RESULT");
  }

  Recorder& recorder() { return recorder_; }

  void controller_asked(HWND parent, IUnknown* handler) {
    pending_ = [this, parent, handler] {
      HRESULT result = S_OK;
      Controller* controller = nullptr;
      if (!IsWindow(parent)) {
        result = HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
      } else if (controller_result_) {
        // [create]: the reference lists what creation may fail with, and
        // asks apps not to retry on HRESULT_FROM_WIN32(ERROR_INVALID_STATE).
        result = *controller_result_;
      } else {
        controller = make<Controller>("controller", &kControllerTable,
                                      {__uuidof(ICoreWebView2Controller), __uuidof(ICoreWebView2Controller2),
                                       __uuidof(ICoreWebView2Controller3), __uuidof(ICoreWebView2Controller4)});
        controller->parent = parent;
        std::vector<IID> versions = {__uuidof(ICoreWebView2), __uuidof(ICoreWebView2_2),
                                     __uuidof(ICoreWebView2_3), __uuidof(ICoreWebView2_4)};
        if (!no_source_kinds_) versions.push_back(__uuidof(ICoreWebView2_22));
        auto* web_view = make<WebView>("web view", &kWebViewTable, std::move(versions));
        controller->web_view = web_view;
        web_view->handlers.owner = web_view->name;
        // The first is the window's; later ones are for new windows.
        if (!web_view_ || web_view_->closed) {
          web_view_ = web_view;
          controller_ = controller;
        }
        controllers_[web_view->name] = controller;
        controller->on_last_release = [controller] {
          // [close]: Close runs when the controller loses its last reference.
          if (!controller->closed) zolvi::stand_in::close_controller(controller);
          release(controller->web_view);
        };
        web_view->on_last_release = [web_view] {
          close_web_view(web_view);
          if (web_view->settings) release(web_view->settings);
        };
      }
      record({{"event", "controller-created"}, {"result", static_cast<long>(result)}});
      invoke(handler, result, as<ICoreWebView2Controller>(controller));
      handler->Release();
      if (controller) release(controller);
    };
    if (hold_later_controllers_ && !hold_controller_) {
      record({{"event", "controller-held"}});
      held_controllers_.push_back(std::exchange(pending_, nullptr));
      return;
    }
    if (!hold_controller_) later(std::exchange(pending_, nullptr));
  }

  // [uninit]: the thread's last CoUninitialize, when "open conversations
  // remain", "starts a modal message loop and dispatches any pending
  // messages". Silent: whether a completion the runtime still owes the host
  // comes in that loop; the stand-in delivers there every one it holds,
  // then the thread's messages, the harsher choice. The host has released
  // its objects by then: a handler of its that calls the runtime from there
  // is a fault (in_late_handler).
  void uninitializing() {
    record({{"event", "uninitialize"}});
    inside_uninitialize = true;
    std::vector<std::function<void()>> owed = std::exchange(held_controllers_, {});
    if (pending_) owed.push_back(std::exchange(pending_, nullptr));
    for (auto& held : std::exchange(held_scripts_, {}))
      owed.push_back([complete = held.complete] { complete(HRESULT_FROM_WIN32(ERROR_INVALID_STATE)); });
    for (auto& deliver : owed) deliver();
    pump_messages();
    inside_uninitialize = false;
  }

  void complete_script(WebView* web_view, IUnknown* handler, std::wstring id) {
    auto complete = [this, web_view, handler, id](HRESULT result) {
      --web_view->scripts_pending;
      // Silent: what a completion of a closed web view gives ([close]: "all
      // methods fail" after Close); the stand-in still calls it, failed.
      if (web_view->closed) result = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      record({{"event", "script-completed"}, {"view", web_view->name}, {"result", static_cast<long>(result)}});
      invoke(handler, result, SUCCEEDED(result) ? id.c_str() : nullptr);
      handler->Release();
    };
    if (hold_scripts_) {
      held_scripts_.push_back({web_view, complete});
      return;
    }
    later([complete] { complete(S_OK); });
  }

  void close_controller(Controller* controller) {
    WebView* web_view = controller->web_view;
    controller->closed = true;
    record({{"event", "close"}, {"view", web_view->name}});
    // Silent: whether Close runs a message loop. Chromium-based Close is
    // synchronous and may, so the stand-in pumps the thread's messages with
    // the view half closed, after the events already queued for it: a host
    // that calls into the view from there runs re-entrantly inside Close.
    controller->closing = web_view->closing = true;
    for (json event : std::exchange(controller->due_at_close, {})) {
      event["view"] = web_view->name;
      run_event(web_view, event);
    }
    pump_messages();
    controller->closing = web_view->closing = false;
    close_web_view(web_view);
    // Scripts still held complete later, failed.
    for (auto it = held_scripts_.begin(); it != held_scripts_.end();) {
      if (it->web_view != web_view) {
        ++it;
        continue;
      }
      later([complete = it->complete] { complete(HRESULT_FROM_WIN32(ERROR_INVALID_STATE)); });
      it = held_scripts_.erase(it);
    }
  }

  void navigate(WebView* web_view, Navigation navigation) {
    later([this, web_view, navigation = std::move(navigation)] {
      if (web_view->closed) return;
      Frame* frame = nullptr;
      if (!navigation.frame.empty()) {
        auto found = web_view->frames.find(navigation.frame);
        if (found == web_view->frames.end()) return fault("no frame " + navigation.frame);
        frame = found->second;
      }
      const UINT64 id = web_view->next_navigation++;
      // [events]: a same-document navigation (a fragment) makes no request
      // and loads no content: no NavigationStarting, no ContentLoading.
      if (navigation.same_document) {
        (frame ? frame->source : web_view->source) = navigation.uri;
        record({{"event", "navigation"}, {"uri", navigation.uri}, {"sameDocument", true}});
        return complete(web_view, frame, id, TRUE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
      }
      StartingArgs* starting = fire_navigation_starting(web_view, frame, navigation.uri, id);
      const bool cancelled = starting->cancel != FALSE;
      release(starting);
      if (cancelled) {
        record({{"event", "navigation"}, {"uri", navigation.uri}, {"committed", false}, {"cancelled", true}});
        return complete(web_view, frame, id, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
      }
      // The document's request, through the filters like any other, later.
      const std::string frame_name = navigation.frame.empty() ? "main" : navigation.frame;
      later([this, web_view, frame_name, navigation, id] {
        if (web_view->closed) return;
        request(web_view, frame_name, navigation.uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
                [this, web_view, navigation, id](std::optional<int> answered) {
                  const int status = answered.value_or(navigation.status);
                  later([this, web_view, navigation, id, status] { commit(web_view, navigation, id, status); });
                });
      });
    });
  }

 private:
  static bool flag(const char* name) {
    const char* value = std::getenv(name);
    return value && std::string(value) == "1";
  }

  static bool matches(const std::string& filter, const std::string& uri) {
    if (!filter.empty() && filter.back() == '*') return uri.rfind(filter.substr(0, filter.size() - 1), 0) == 0;
    return filter == uri;
  }

  // Whether a filter takes a request of `frame` (main or an iframe) of the
  // web view. [filter]: the filter without source kinds "does not behave as
  // expected for iframes": it sees the top-level document's requests and
  // its same-origin frames' only (Microsoft's WebView2Feedback #2341: an
  // iframe of another origin raises no WebResourceRequested). Silent: which
  // origin an iframe's own document request counts under; the stand-in takes
  // the frame's document address, the harsher choice for a host that serves
  // such frames. [filter22]: DOCUMENT takes the iframes' requests as well.
  static bool takes(const WebView* web_view, const Filter& filter, const std::string& frame_source,
                    bool is_frame, const std::string& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    if (!matches(filter.uri, uri)) return false;
    if (filter.context != COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL && filter.context != context) return false;
    if (!is_frame) return !filter.source_kinds || (*filter.source_kinds & COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
    if (filter.source_kinds) return (*filter.source_kinds & COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT) != 0;
    return origin_of(frame_source) == origin_of(web_view->source);
  }

  // A request of `frame` of the page: through the host's WebResourceRequested
  // when a filter takes it, answered when the handler returns or its deferral
  // completes; the response's stream is read to its end. `then` gets the
  // status the host answered with, none when the request went on to the
  // network.
  // A real page's request carries its method and the page's `ref` for the
  // answer.
  void request(WebView* web_view, const std::string& frame_name, const std::string& uri,
               COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, std::function<void(std::optional<int>)> then = {},
               const std::string& method = "GET", const json& ref = nullptr) {
    bool is_frame = frame_name != "main";
    std::string frame_source = web_view->source;
    if (is_frame) {
      auto found = web_view->frames.find(frame_name);
      if (found == web_view->frames.end()) return fault("no frame " + frame_name);
      // A frame's document request is made for the address it goes to.
      frame_source = context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT ? uri : found->second->source;
    }
    bool filtered = false;
    for (const Filter& filter : web_view->filters)
      filtered = filtered || takes(web_view, filter, frame_source, is_frame, uri, context);
    json where = {{"uri", uri}, {"view", web_view->name}, {"frame", frame_name}};
    if (!ref.is_null()) where["ref"] = ref;
    if (!filtered) {
      json line = {{"event", "response"}, {"network", true}};
      line.update(where);
      record(line);
      if (then) then(std::nullopt);
      return;
    }
    auto* request = make<Request>("request", &kRequestTable, {__uuidof(ICoreWebView2WebResourceRequest)});
    request->uri = uri;
    request->method = method;
    auto* args = make<RequestArgs>("resource requested args", &kRequestArgsTable,
                                   {__uuidof(ICoreWebView2WebResourceRequestedEventArgs)});
    args->request = request;
    args->context = context;
    args->deferral = make_deferral();
    args->on_last_release = [args] {
      release(args->request);
      release(args->deferral);
      if (args->response) release(args->response);
    };
    auto answer = [args, where, then] {
      json line = {{"event", "response"}};
      line.update(where);
      Response* response = args->response;
      std::optional<int> status;
      if (!response) {
        line["network"] = true;
      } else {
        status = response->status;
        line["status"] = response->status;
        line["reason"] = response->reason;
        line["headers"] = response->headers;
        std::string body;
        if (IStream* content = response->content) {
          char chunk[4096];
          for (;;) {
            ULONG got = 0;
            const HRESULT read = content->Read(chunk, sizeof chunk, &got);
            body.append(chunk, got);
            if (FAILED(read)) {
              fault("the response stream for " + where["uri"].get<std::string>() + " fails to read");
              break;
            }
            if (got == 0) break;
          }
        }
        line["body"] = base64::encode(body);
      }
      record(line);
      release(args);
      if (then) then(status);
    };
    args->deferral->on_complete = answer;
    web_view->handlers.fire("WebResourceRequested", as<ICoreWebView2>(web_view),
                            as<ICoreWebView2WebResourceRequestedEventArgs>(args));
    // No deferral taken: the answer is what the handler put.
    if (!args->deferral->taken && !args->deferral->completed) {
      args->deferral->on_complete = nullptr;
      answer();
    }
  }

  // [events] 1: NavigationStarting, which the host may cancel; a frame's
  // come to its frame object and to the web view's FrameNavigationStarting.
  // Gives the event's args, still held: the caller reads the host's answer
  // and releases them.
  StartingArgs* fire_navigation_starting(WebView* web_view, Frame* frame, const std::string& uri, UINT64 id,
                                         bool redirected = false, bool user_initiated = false) {
    auto* starting = make<StartingArgs>("navigation starting args", &kStartingArgsTable,
                                        {__uuidof(ICoreWebView2NavigationStartingEventArgs)});
    starting->uri = uri;
    starting->id = id;
    starting->redirected = redirected ? TRUE : FALSE;
    starting->user_initiated = user_initiated ? TRUE : FALSE;
    if (frame) {
      frame->handlers.fire("FrameNavigationStarting", as<ICoreWebView2Frame>(frame),
                           as<ICoreWebView2NavigationStartingEventArgs>(starting));
    }
    web_view->handlers.fire(frame ? "FrameNavigationStarting" : "NavigationStarting",
                            as<ICoreWebView2>(web_view),
                            as<ICoreWebView2NavigationStartingEventArgs>(starting));
    return starting;
  }

  // The new document at `uri` is in, in `frame` or (null) the top-level
  // frame: ContentLoading, on the frame object for a frame's. Gives the
  // event's args, still held, for the caller to release.
  ContentLoadingArgs* fire_content_loading(WebView* web_view, Frame* frame, const std::string& uri,
                                           bool error_page, UINT64 id) {
    if (frame) {
      frame->source = uri;
    } else {
      web_view->source = uri;
      web_view->hung = false;  // a new document, in a renderer that answers
      destroy_frames(web_view);  // the old document's iframes go with it
      fire_unimplemented(web_view, "SourceChanged");
    }
    record({{"event", "content-loading"}, {"uri", uri}, {"errorPage", error_page},
            {"view", web_view->name}, {"frame", frame ? frame->frame_name : "main"}});
    auto* args = make<ContentLoadingArgs>("content loading args", &kContentLoadingArgsTable,
                                          {__uuidof(ICoreWebView2ContentLoadingEventArgs)});
    args->error_page = error_page ? TRUE : FALSE;
    args->id = id;
    if (frame) {
      frame->handlers.fire("FrameContentLoading", as<ICoreWebView2Frame>(frame),
                           as<ICoreWebView2ContentLoadingEventArgs>(args));
    } else {
      web_view->handlers.fire("ContentLoading", as<ICoreWebView2>(web_view),
                              as<ICoreWebView2ContentLoadingEventArgs>(args));
    }
    return args;
  }

  // [events] 2 and 3: the commit. The new document replaces the old one
  // (SourceChanged, then ContentLoading, before any of its scripts run); an
  // error page commits the same way, with IsErrorPage. A download or a 204
  // commits nothing. The rest of the navigation may be held here, so that a
  // new document can post before its NavigationCompleted.
  void commit(WebView* web_view, const Navigation& navigation, UINT64 id, int status) {
    if (web_view->closed) return;
    Frame* frame = nullptr;
    if (!navigation.frame.empty()) {
      auto found = web_view->frames.find(navigation.frame);
      if (found == web_view->frames.end()) return;
      frame = found->second;
    }
    const bool error_page = navigation.ends == Navigation::Ends::kErrorPage;
    if (navigation.ends == Navigation::Ends::kNoDocument) {
      record({{"event", "navigation"}, {"uri", navigation.uri}, {"committed", false}, {"cancelled", false}});
      return complete(web_view, frame, id, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
    }
    release(fire_content_loading(web_view, frame, navigation.uri, error_page, id));
    record({{"event", "navigation"}, {"uri", navigation.uri}, {"committed", true}, {"cancelled", false},
            {"view", web_view->name}, {"frame", frame ? frame->frame_name : "main"}});
    // [events] 4 to 6, then NavigationCompleted: IsSuccess false for an error
    // page and an HTTP error status (silent on the status: harsher, false
    // from 400 on).
    const std::string frame_name = navigation.frame;
    auto finish = [this, web_view, frame_name, id, error_page, status](bool stopped) {
      if (web_view->closed) return;
      Frame* frame = nullptr;
      if (!frame_name.empty()) {
        auto found = web_view->frames.find(frame_name);
        if (found == web_view->frames.end()) return;
        frame = found->second;
      }
      if (!frame) fire_unimplemented(web_view, "DOMContentLoaded");
      if (stopped) return complete(web_view, frame, id, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
      if (error_page) return complete(web_view, frame, id, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
      complete(web_view, frame, id, status < 400 ? TRUE : FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
    };
    if (navigation.hold_at_commit) {
      web_view->held_commit = [finish, this] { finish(stop_held_); };
      record({{"event", "held-at-commit"}, {"uri", navigation.uri}, {"view", web_view->name}});
      return;
    }
    later([finish] { finish(false); });
  }

  // NavigationCompleted, on the frame and the web view for a frame's.
  void complete(WebView* web_view, Frame* frame, UINT64 id, BOOL success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
    auto* completed = make<CompletedArgs>("navigation completed args", &kCompletedArgsTable,
                                          {__uuidof(ICoreWebView2NavigationCompletedEventArgs)});
    completed->id = id;
    completed->success = success;
    completed->status = status;
    record({{"event", "navigation-completed"}, {"view", web_view->name}, {"frame", frame ? frame->frame_name : "main"},
            {"success", success != FALSE}});
    if (frame) {
      frame->handlers.fire("FrameNavigationCompleted", as<ICoreWebView2Frame>(frame),
                           as<ICoreWebView2NavigationCompletedEventArgs>(completed));
    }
    web_view->handlers.fire(frame ? "FrameNavigationCompleted" : "NavigationCompleted", as<ICoreWebView2>(web_view),
                            as<ICoreWebView2NavigationCompletedEventArgs>(completed));
    release(completed);
  }

  // Events whose arguments the stand-in does not make: a host that handles
  // one would read arguments the stand-in cannot give.
  static void fire_unimplemented(WebView* web_view, const std::string& event) {
    if (!web_view->handlers.by_event[event].empty())
      fault("the host handles " + event + ", whose arguments the stand-in does not implement");
  }

  // The thread's messages, as a nested message loop runs them. A quit
  // message is put back for the host's own loop.
  static void pump_messages() {
    MSG message;
    for (int handled = 0; handled < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++handled) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void message(WebView* web_view, const json& command) {
    auto* args = make<MessageArgs>("message args", &kMessageArgsTable,
                                   {__uuidof(ICoreWebView2WebMessageReceivedEventArgs)});
    args->source = command.value("source", "");
    args->json_text = command.value("json", "");
    const std::string frame_name = command.value("frame", "main");
    if (frame_name == "main") {
      web_view->handlers.fire("WebMessageReceived", as<ICoreWebView2>(web_view),
                              as<ICoreWebView2WebMessageReceivedEventArgs>(args));
    } else if (auto found = web_view->frames.find(frame_name); found != web_view->frames.end()) {
      found->second->handlers.fire("FrameWebMessageReceived", as<ICoreWebView2Frame>(found->second),
                                   as<ICoreWebView2WebMessageReceivedEventArgs>(args));
    } else {
      fault("no frame " + frame_name);
    }
    release(args);
  }

  void frame_created(WebView* web_view, const std::string& name, std::string source) {
    auto* frame = make<Frame>("frame", &kFrameTable, {__uuidof(ICoreWebView2Frame), __uuidof(ICoreWebView2Frame2)});
    frame->frame_name = name;
    frame->view = web_view->name;
    frame->source = std::move(source);
    web_view->frames[name] = frame;
    auto* args = make<FrameCreatedArgs>("frame created args", &kFrameCreatedArgsTable,
                                        {__uuidof(ICoreWebView2FrameCreatedEventArgs)});
    args->frame = frame;
    add_ref(frame);
    args->on_last_release = [args] { release(args->frame); };
    web_view->handlers.fire("FrameCreated", as<ICoreWebView2>(web_view),
                            as<ICoreWebView2FrameCreatedEventArgs>(args));
    release(args);
  }

  void new_window(WebView* web_view, const json& command) {
    const std::string uri = command.value("uri", "");
    auto* args = make<NewWindowArgs>("new window args", &kNewWindowArgsTable,
                                     {__uuidof(ICoreWebView2NewWindowRequestedEventArgs)});
    args->uri = uri;
    args->user_initiated = command.value("userInitiated", true) ? TRUE : FALSE;
    // Silent: when put_NewWindow fails; a test asks for a failure with the
    // HRESULT it names.
    args->put_result = static_cast<HRESULT>(command.value("newWindowResult", 0L));
    args->deferral = make_deferral();
    args->on_last_release = [args] {
      release(args->deferral);
      if (args->new_window) release(args->new_window);
    };
    auto answer = [this, args, uri, ref = command.value("ref", json())] {
      json line = {{"event", "new-window"}, {"uri", uri}, {"handled", args->handled != FALSE}, {"ref", ref}};
      line["newWindow"] = args->new_window ? json(args->new_window->name) : json(nullptr);
      record(line);
      // [newwin]: the web view handed over shows the new page; the runtime
      // navigates it once the event is done (a real page: the new page's
      // own lifecycle).
      if (auto* given = static_cast<WebView*>(args->new_window); given && !page_is_real())
        navigate(given, Navigation(uri));
      release(args);
    };
    args->deferral->on_complete = answer;
    web_view->handlers.fire("NewWindowRequested", as<ICoreWebView2>(web_view),
                            as<ICoreWebView2NewWindowRequestedEventArgs>(args));
    if (!args->deferral->taken && !args->deferral->completed) {
      args->deferral->on_complete = nullptr;
      answer();
    }
  }

  // [failed]: ProcessFailed with its kind. The browser process exiting
  // closes every web view of the environment ("moves to the Closed state");
  // the main frame's renderer exiting is followed by the runtime's error
  // page in a new renderer; an unresponsive renderer is reported again
  // "every few seconds" until it answers (silent on the period: the stand-in
  // repeats every second, until the test's "responsive" or a new document);
  // a frame's renderer exiting replaces that frame's document with an error
  // page.
  void process_failed(WebView* web_view, const json& command) {
    const int kind = command.value("kind", 0);
    auto fire = [](WebView* view, int kind) {
      auto* args = make<FailedArgs>("process failed args", &kFailedArgsTable,
                                    {__uuidof(ICoreWebView2ProcessFailedEventArgs)});
      args->kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind);
      record({{"event", "process-failed"}, {"kind", kind}, {"view", view->name}});
      view->handlers.fire("ProcessFailed", as<ICoreWebView2>(view), as<ICoreWebView2ProcessFailedEventArgs>(args));
      release(args);
    };
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      std::vector<Controller*> open;
      for (auto& [name, controller] : controllers_)
        if (!controller->web_view->closed) open.push_back(controller);
      for (Controller* controller : open) fire(controller->web_view, kind);
      for (Controller* controller : open) {
        controller->closed = true;
        close_web_view(controller->web_view);
      }
      record({{"event", "browser-exited"}});
      return;
    }
    fire(web_view, kind);
    // A real page shows what its browser shows after a crash, in its own
    // lifecycle.
    if (page_is_real()) return;
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
      Navigation error(web_view->source);
      error.ends = Navigation::Ends::kErrorPage;
      const UINT64 id = web_view->next_navigation++;
      later([this, web_view, error, id] { commit(web_view, error, id, 0); });
    } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
      web_view->hung = true;
      repeat_unresponsive(web_view, fire);
    } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED && command.contains("frame")) {
      Navigation error("about:blank", command.value("frame", ""));
      error.ends = Navigation::Ends::kErrorPage;
      const UINT64 id = web_view->next_navigation++;
      later([this, web_view, error, id] { commit(web_view, error, id, 0); });
    }
  }

  template <typename Fire>
  void repeat_unresponsive(WebView* web_view, Fire fire) {
    recorder_.later_after(1000, [this, web_view, fire] {
      if (!web_view->hung || web_view->closed) return;
      fire(web_view, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
      repeat_unresponsive(web_view, fire);
    });
  }

  // ---- The lifecycle of a real page (ZOLVI_STAND_IN_REAL_PAGE=1) ----
  // Each command raises what the runtime raises at that point of the page's
  // life, in [events]'s order: NavigationStarting; SourceChanged,
  // ContentLoading and HistoryChanged at the commit; DOMContentLoaded;
  // NavigationCompleted. Returns false for a command that is none of them.
  bool page_command(WebView* web_view, const std::string& what, const json& command) {
    const UINT64 id = command.value("navigation", UINT64{0});
    if (what == "navigation-starting") {
      navigation_starting(web_view, command);
    } else if (what == "content-loading") {
      content_loading(web_view, command);
    } else if (what == "dom-content-loaded") {
      fire_unimplemented(web_view, "DOMContentLoaded");
    } else if (what == "navigation-completed") {
      complete(web_view, nullptr, id, command.value("success", false) ? TRUE : FALSE,
               static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(command.value("status", 0)));
    } else if (what == "same-document") {
      // [events]: a fragment or history.pushState changes the address and
      // keeps the document.
      web_view->source = command.value("uri", "");
      fire_unimplemented(web_view, "SourceChanged");
    } else if (what == "frame-destroyed") {
      auto found = web_view->frames.find(command.value("frame", ""));
      if (found == web_view->frames.end()) return true;
      Frame* frame = found->second;
      web_view->frames.erase(found);
      frame->destroyed = true;
      frame->handlers.fire("FrameDestroyed", as<ICoreWebView2Frame>(frame), static_cast<IUnknown*>(nullptr));
      frame->handlers.clear();
      release(frame);
    } else if (what == "script-result") {
      auto found = scripts_running_.find(command.value("ref", 0));
      if (found == scripts_running_.end()) return true;
      IUnknown* handler = found->second;
      scripts_running_.erase(found);
      auto wide = to_wide(command.value("json", "null"));
      const std::wstring result = wide ? *wide : std::wstring(L"null");
      if (handler) {
        invoke(handler, S_OK, result.c_str());
        handler->Release();
      }
    } else {
      return false;
    }
    return true;
  }

  // A new document is in, in the top-level frame (its old iframes go) or in
  // an iframe the runtime raised FrameCreated for.
  void content_loading(WebView* web_view, const json& command) {
    const std::string frame_name = command.value("frame", "main");
    Frame* frame = nullptr;
    if (frame_name != "main") {
      auto found = web_view->frames.find(frame_name);
      if (found == web_view->frames.end()) return fault("no frame " + frame_name);
      frame = found->second;
    }
    ContentLoadingArgs* args =
        fire_content_loading(web_view, frame, command.value("uri", ""), command.value("errorPage", false),
                             command.value("navigation", UINT64{0}));
    if (!frame) {
      web_view->handlers.fire("HistoryChanged", as<ICoreWebView2>(web_view), static_cast<IUnknown*>(nullptr));
    }
    release(args);
  }

  // The page asks for a new document: the host may cancel it. A redirect
  // keeps the navigation's id.
  void navigation_starting(WebView* web_view, const json& command) {
    const UINT64 id =
        command.contains("navigation") ? command.value("navigation", UINT64{0}) : web_view->next_navigation++;
    StartingArgs* starting =
        fire_navigation_starting(web_view, nullptr, command.value("uri", ""), id,
                                 command.value("redirected", false), command.value("userInitiated", false));
    record({{"event", "navigation-starting"}, {"view", web_view->name}, {"navigation", starting->id},
            {"cancel", starting->cancel != FALSE}, {"ref", command.value("ref", json())}});
    release(starting);
  }

 public:
  void execute_script(WebView* web_view, std::string script, IUnknown* handler) {
    const int ref = next_script_ref_++;
    if (handler) handler->AddRef();
    scripts_running_[ref] = handler;
    record({{"event", "execute-script"}, {"view", web_view->name}, {"script", script}, {"ref", ref}});
  }

  bool page_is_real() const { return page_is_real_; }

 private:
  void window_facts(Controller* controller) {
    HWND parent = controller ? controller->parent : nullptr;
    RECT outer{}, client{};
    GetWindowRect(parent, &outer);
    GetClientRect(parent, &client);
    record({{"event", "window"},
            {"outer", json::array({outer.right - outer.left, outer.bottom - outer.top})},
            {"client", json::array({client.right, client.bottom})},
            {"focused", GetFocus() == parent}});
  }

  Controller* controller_of(WebView* web_view) {
    if (!web_view) return nullptr;
    auto found = controllers_.find(web_view->name);
    return found == controllers_.end() ? nullptr : found->second;
  }

  // What a page or the user does to a web view that is open.
  void run_event(WebView* target, const json& command) {
    const std::string what = command.value("do", "");
    if (what == "request") {
      request(target, command.value("frame", "main"), command.value("uri", ""),
              static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(
                  command.value("context", static_cast<int>(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT))),
              {}, command.value("method", "GET"), command.value("ref", json()));
    } else if (what == "message") {
      message(target, command);
    } else if (what == "navigate") {
      Navigation navigation(command.value("uri", ""), command.value("frame", ""));
      if (!command.value("commits", true)) navigation.ends = Navigation::Ends::kNoDocument;
      if (command.value("errorPage", false)) navigation.ends = Navigation::Ends::kErrorPage;
      navigation.status = command.value("status", 200);
      navigation.hold_at_commit = command.value("holdAtCommit", false);
      navigation.same_document = command.value("sameDocument", false);
      navigate(target, std::move(navigation));
    } else if (what == "finish-navigation") {
      // A navigation held at its commit goes on; "stopped" ends it as a
      // stopped load does.
      stop_held_ = command.value("stopped", false);
      if (auto finish = std::exchange(target->held_commit, nullptr)) {
        finish();
      } else {
        fault("no navigation is held at its commit");
      }
    } else if (what == "frame-created") {
      frame_created(target, command.value("frame", ""), command.value("source", target->source));
    } else if (what == "new-window") {
      new_window(target, command);
    } else if (what == "process-failed") {
      process_failed(target, command);
    } else if (what == "responsive") {
      target->hung = false;
    } else if (page_command(target, what, command)) {
      // The real page's lifecycle, below.
    } else if (what == "window-close-requested") {
      // The page called window.close().
      target->handlers.fire("WindowCloseRequested", as<ICoreWebView2>(target), static_cast<IUnknown*>(nullptr));
    } else {
      fault("unknown command " + what);
    }
  }

  void run(const json& command) {
    const std::string what = command.value("do", "");
    // The web view a command is for: "view" names one, the first by default.
    WebView* target = web_view_;
    if (command.contains("view")) {
      Controller* named = nullptr;
      if (auto found = controllers_.find(command.value("view", "")); found != controllers_.end()) named = found->second;
      target = named ? named->web_view : nullptr;
    }
    Controller* controller = controller_of(target);
    const bool ready = target && !target->closed;
    if (what == "close-then-controller") {
      // The window closes while the runtime is still making the controller:
      // the close is handled first, then the controller's answer.
      PostMessageW(last_parent_, WM_CLOSE, 0, 0);
      if (pending_) later(std::exchange(pending_, nullptr));
    } else if (what == "close" && controller) {
      // "pending": events already queued for the view when its Close runs.
      controller->due_at_close = command.value("pending", json::array()).get<std::vector<json>>();
      PostMessageW(controller->parent, WM_CLOSE, 0, 0);
    } else if (what == "resize" && controller) {
      SetWindowPos(controller->parent, nullptr, 0, 0, command.value("width", 0), command.value("height", 0),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      window_facts(controller);
    } else if (what == "window" && controller) {
      window_facts(controller);
    } else if (what == "focus-away-and-back" && controller) {
      // The user switches to another window and back.
      SetFocus(nullptr);
      SetFocus(controller->parent);
    } else if (what == "hold-controllers") {
      hold_later_controllers_ = true;
    } else if (what == "close-held-window") {
      // The window whose controller is held closes, its controller still
      // owed.
      PostMessageW(last_parent_, WM_CLOSE, 0, 0);
    } else if (what == "hold-scripts") {
      hold_scripts_ = true;
    } else if (what == "release-scripts") {
      hold_scripts_ = command.value("keepHolding", false);
      const auto result = static_cast<HRESULT>(command.value("result", 0L));
      for (auto& held : std::exchange(held_scripts_, {})) later([complete = held.complete, result] { complete(result); });
    } else if (!ready) {
      fault("command " + what + " with no web view");
    } else {
      run_event(target, command);
    }
    record({{"event", "done"}, {"command", command}});
  }

 public:
  HWND last_parent_ = nullptr;

 private:
  struct HeldScript {
    WebView* web_view;
    std::function<void(HRESULT)> complete;
  };

  Recorder recorder_;
  bool hold_controller_ = false;
  bool hold_later_controllers_ = false;
  bool hold_scripts_ = false;
  bool no_source_kinds_ = false;
  bool stop_held_ = false;
  bool page_is_real_ = false;
  std::map<int, IUnknown*> scripts_running_;  // ExecuteScript's handlers, by ref
  int next_script_ref_ = 1;
  std::optional<HRESULT> controller_result_;
  std::function<void()> pending_;
  std::vector<std::function<void()>> held_controllers_;  // hold-controllers
  std::vector<HeldScript> held_scripts_;
  Controller* controller_ = nullptr;
  WebView* web_view_ = nullptr;
  std::map<std::string, Controller*> controllers_;  // by their web view's name
};

void record(const json& line) {
  if (the_runtime) the_runtime->recorder().record(line);
}

void fault(const std::string& text) {
  if (the_runtime) the_runtime->recorder().fault(text);
}

bool on_ui_thread(const char* what) { return !the_runtime || the_runtime->recorder().on_ui_thread(what); }

void later(std::function<void()> task) { the_runtime->recorder().later(std::move(task)); }

void navigate(WebView* web_view, Navigation navigation) { the_runtime->navigate(web_view, std::move(navigation)); }

bool page_is_real() { return the_runtime && the_runtime->page_is_real(); }

void execute_script(WebView* web_view, std::string script, IUnknown* handler) {
  the_runtime->execute_script(web_view, std::move(script), handler);
}

void complete_script(WebView* web_view, IUnknown* handler, std::wstring id) {
  the_runtime->complete_script(web_view, handler, std::move(id));
}

void close_controller(Controller* controller) { the_runtime->close_controller(controller); }

void create_controller(HWND parent, IUnknown* handler) {
  the_runtime->last_parent_ = parent;
  the_runtime->controller_asked(parent, handler);
}

// Tells the runtime of the UI thread's last CoUninitialize ([uninit]:
// IInitializeSpy's PreUninitialize gets the thread's count of
// initialisations before it is lowered, 1 for the last).
class UninitializeSpy final : public IInitializeSpy {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid != __uuidof(IUnknown) && iid != __uuidof(IInitializeSpy)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IInitializeSpy*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives as long as the process
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE PreInitialize(DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostInitialize(HRESULT result, DWORD, DWORD) override { return result; }
  HRESULT STDMETHODCALLTYPE PreUninitialize(DWORD references) override {
    if (references == 1 && the_runtime) the_runtime->uninitializing();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostUninitialize(DWORD) override { return S_OK; }
};

// Once, on the UI thread: spies are the thread's own.
void watch_uninitialize() {
  static UninitializeSpy spy;
  static bool watching = false;
  if (watching) return;
  ULARGE_INTEGER cookie{};
  watching = SUCCEEDED(CoRegisterInitializeSpy(&spy, &cookie));
  if (!watching) fault("the stand-in cannot watch the thread's CoUninitialize (CoRegisterInitializeSpy failed)");
}

std::string option_text(ICoreWebView2EnvironmentOptions* options,
                        HRESULT (ICoreWebView2EnvironmentOptions::*get)(LPWSTR*)) {
  LPWSTR text = nullptr;
  if (!options || FAILED((options->*get)(&text)) || !text) return {};
  std::string value = to_utf8(text);
  CoTaskMemFree(text);
  return value;
}

}  // namespace
}  // namespace zolvi::stand_in

using namespace zolvi::stand_in;

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR,
                                                                                           LPWSTR* version) {
  return give_text(zolvi::platform::to_utf8(kVersion), version);
}

// [create]: the caller's thread must be in a single-threaded apartment
// (CO_E_NOTINITIALIZED without COM, RPC_E_CHANGED_MODE in a multi-threaded
// one). ZOLVI_STAND_IN_ENVIRONMENT_RESULT makes the creation complete with
// that HRESULT, as the reference lists for a missing runtime
// (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), a profile folder in use with
// other options (HRESULT_FROM_WIN32(ERROR_INVALID_STATE)) or one that cannot
// be written (E_ACCESSDENIED).
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, zolvi::platform::ICoreWebView2EnvironmentOptions* options,
    zolvi::platform::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  using namespace zolvi::platform;
  if (!handler) return E_POINTER;
  APTTYPE apartment{};
  APTTYPEQUALIFIER qualifier{};
  const HRESULT in_com = CoGetApartmentType(&apartment, &qualifier);
  if (FAILED(in_com)) return CO_E_NOTINITIALIZED;
  if (apartment != APTTYPE_STA && apartment != APTTYPE_MAINSTA) return RPC_E_CHANGED_MODE;
  if (!the_runtime) the_runtime = new Runtime();  // lives as long as the process
  watch_uninitialize();
  const char* from_environment = std::getenv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS");
  record({{"event", "environment"},
          {"browserFolder", text_of(browser_folder)},
          {"userDataFolder", text_of(user_data_folder)},
          {"arguments", option_text(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments)},
          {"targetVersion",
           option_text(options, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion)},
          {"environmentArguments", from_environment ? from_environment : ""}});
  handler->AddRef();
  const std::optional<HRESULT> result = hresult_setting("ZOLVI_STAND_IN_ENVIRONMENT_RESULT");
  later([handler, result] {
    if (result) {
      handler->Invoke(*result, nullptr);
      handler->Release();
      return;
    }
    auto* environment = make<Environment>("environment", &kEnvironmentTable, {__uuidof(ICoreWebView2Environment)});
    handler->Invoke(S_OK, as<ICoreWebView2Environment>(environment));
    handler->Release();
    release(environment);
  });
  return S_OK;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CompareBrowserVersions(PCWSTR, PCWSTR, int* result) {
  if (result) *result = 0;
  return E_NOTIMPL;
}

}  // extern "C"
