// Our own declarations of the WebView2 COM interfaces that the Windows host
// uses: IIDs, vtable slot order and signatures as the runtime's ABI has them.
// webview2_abi_check.cc pins every slot, signature and IID at compile time.
//
// Each interface is a table of function pointers (ICoreWebView2Vtbl) and a
// struct that points at it, whose inline members forward to the table, so a
// call reads webview->Navigate(uri) and goes through the very struct whose
// member offsets the checks assert. (C++ virtual functions would read the
// same, but no compiler lets a static_assert see a virtual's slot.)
//
// These objects are only reached through pointers that WebView2 hands out, or
// through our own implementations (com_handler.h). COM's rules hold: AddRef
// what you keep, Release what you were given a reference to, and free every
// returned LPWSTR with CoTaskMemFree. Everything is called on the thread that
// created the environment.
#pragma once

#include <eventtoken.h>
#include <oaidl.h>
#include <objidl.h>
#include <windows.h>

namespace zolvi::platform {

// Slots 0 to 2 of every table: IUnknown's methods, taking the interface they
// open as the object.
template <typename Interface>
struct ComUnknownSlots {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(Interface* self, REFIID iid, void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(Interface* self);
  ULONG(STDMETHODCALLTYPE* Release)(Interface* self);
};

// A table entry: a method of Interface taking Args, as every WebView2 method
// is, __stdcall and returning HRESULT. The first argument is the object.
template <typename... Args>
using ComMethod = HRESULT(STDMETHODCALLTYPE*)(Args...);

// The object side of an interface that extends IUnknown directly: the
// pointer to its table, which is the object's only data, and IUnknown's
// methods. Interfaces that extend another one inherit from it and reach
// their longer table through table().
template <typename Interface, typename Table>
struct ComInterface {
  using Vtbl = Table;

  HRESULT QueryInterface(REFIID iid, void** object) {
    return vtbl->unknown.QueryInterface(self(), iid, object);
  }
  // Asks for Other by its IID: webview->QueryInterface(&webview_2).
  template <typename Other>
  HRESULT QueryInterface(Other** object) {
    return QueryInterface(__uuidof(Other), reinterpret_cast<void**>(object));
  }
  ULONG AddRef() { return vtbl->unknown.AddRef(self()); }
  ULONG Release() { return vtbl->unknown.Release(self()); }

  const Table* vtbl;

 protected:
  ComInterface() = default;
  ~ComInterface() = default;
  ComInterface(const ComInterface&) = delete;
  ComInterface& operator=(const ComInterface&) = delete;

  const Table* table() const { return vtbl; }

 private:
  Interface* self() { return static_cast<Interface*>(this); }
};

// Everything the tables below name.
struct ICoreWebView2Environment;
struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
struct ICoreWebView2Controller;
struct ICoreWebView2;
struct ICoreWebView2Settings;
struct ICoreWebView2Deferral;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2HttpResponseHeaders;
struct ICoreWebView2HttpHeadersCollectionIterator;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventArgs;
struct ICoreWebView2WindowCloseRequestedEventHandler;
struct ICoreWebView2_2;
struct ICoreWebView2_3;
struct ICoreWebView2_4;
struct ICoreWebView2_22;
struct ICoreWebView2ContentLoadingEventHandler;
struct ICoreWebView2ContentLoadingEventArgs;
struct ICoreWebView2FrameContentLoadingEventHandler;
struct ICoreWebView2FrameCreatedEventHandler;
struct ICoreWebView2FrameCreatedEventArgs;
struct ICoreWebView2Frame;
struct ICoreWebView2Frame2;
struct ICoreWebView2FrameWebMessageReceivedEventHandler;
struct ICoreWebView2Controller2;
struct ICoreWebView2Controller3;
struct ICoreWebView2Controller4;
struct ICoreWebView2Settings2;
struct ICoreWebView2Settings3;

// Named by methods below but not used by the host: declared only, so that
// their slots stay in place.
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2CookieManager;
struct ICoreWebView2DOMContentLoadedEventHandler;
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2DownloadStartingEventHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2FrameDOMContentLoadedEventHandler;
struct ICoreWebView2FrameDestroyedEventHandler;
struct ICoreWebView2FrameNameChangedEventHandler;
struct ICoreWebView2FrameNavigationCompletedEventHandler;
struct ICoreWebView2FrameNavigationStartingEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2RasterizationScaleChangedEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2TrySuspendCompletedHandler;
struct ICoreWebView2WebResourceResponseReceivedEventHandler;
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2ZoomFactorChangedEventHandler;

enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET = 2,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE = 3,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA = 4,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT = 5,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT = 6,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST = 7,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH = 8,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK = 9,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE = 10,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET = 11,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST = 12,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE = 13,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING = 14,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT = 15,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER = 16,
};

// Which requests a filter of ICoreWebView2_22 takes: flags, DOCUMENT being
// the page's own, its iframes' and its dedicated workers'.
enum COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS : int {
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE = 0,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT = 0x1,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER = 0x2,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER = 0x4,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL = -1,  // 0xffffffff
};

enum COREWEBVIEW2_PROCESS_FAILED_KIND : int {
  COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
  COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED = 4,
  COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED = 5,
  COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED = 6,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED = 7,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED = 8,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED = 9,
};

enum COREWEBVIEW2_SCRIPT_DIALOG_KIND : int {
  COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT = 0,
  COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM = 1,
  COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT = 2,
  COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD = 3,
};

enum COREWEBVIEW2_WEB_ERROR_STATUS : int {
  COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN = 0,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT = 1,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED = 2,
  COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS = 3,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED = 4,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID = 5,
  COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE = 6,
  COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT = 7,
  COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE = 8,
  COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED = 9,
  COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET = 10,
  COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED = 11,
  COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT = 12,
  COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED = 13,
  COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED = 14,
  COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED = 15,
  COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR = 16,
  COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED = 17,
  COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED = 18,
};

enum COREWEBVIEW2_MOVE_FOCUS_REASON : int {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// Enumerations whose values the host does not use: their size is all the
// tables need.
enum COREWEBVIEW2_BOUNDS_MODE : int;
enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT : int;
enum COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND : int;

// A colour passed by value to ICoreWebView2Controller2.
struct COREWEBVIEW2_COLOR {
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
};

// ICoreWebView2Environment : IUnknown
// The runtime for one user data folder: makes the controller, and the responses
// the host gives to WebResourceRequested.
struct ICoreWebView2EnvironmentVtbl {
  ComUnknownSlots<ICoreWebView2Environment> unknown;
  ComMethod<ICoreWebView2Environment*, HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*>
      CreateCoreWebView2Controller;
  ComMethod<ICoreWebView2Environment*, IStream*, int, LPCWSTR, LPCWSTR, ICoreWebView2WebResourceResponse**>
      CreateWebResourceResponse;
  ComMethod<ICoreWebView2Environment*, LPWSTR*> get_BrowserVersionString;
  ComMethod<ICoreWebView2Environment*, ICoreWebView2NewBrowserVersionAvailableEventHandler*,
            EventRegistrationToken*>
      add_NewBrowserVersionAvailable;
  ComMethod<ICoreWebView2Environment*, EventRegistrationToken> remove_NewBrowserVersionAvailable;
};

struct ICoreWebView2Environment : ComInterface<ICoreWebView2Environment, ICoreWebView2EnvironmentVtbl> {
  HRESULT CreateCoreWebView2Controller(HWND parentWindow,
                                       ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    return table()->CreateCoreWebView2Controller(this, parentWindow, handler);
  }
  HRESULT CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                                    ICoreWebView2WebResourceResponse** response) {
    return table()->CreateWebResourceResponse(this, content, statusCode, reasonPhrase, headers, response);
  }
  HRESULT get_BrowserVersionString(LPWSTR* versionInfo) {
    return table()->get_BrowserVersionString(this, versionInfo);
  }
  HRESULT add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* eventHandler,
                                         EventRegistrationToken* token) {
    return table()->add_NewBrowserVersionAvailable(this, eventHandler, token);
  }
  HRESULT remove_NewBrowserVersionAvailable(EventRegistrationToken token) {
    return table()->remove_NewBrowserVersionAvailable(this, token);
  }
};

// ICoreWebView2EnvironmentOptions : IUnknown
// What the host asks of a new environment. Implemented by us (ComObject in
// com_handler.h) and read by the loader while it creates the environment.
struct ICoreWebView2EnvironmentOptionsVtbl {
  ComUnknownSlots<ICoreWebView2EnvironmentOptions> unknown;
  ComMethod<ICoreWebView2EnvironmentOptions*, LPWSTR*> get_AdditionalBrowserArguments;
  ComMethod<ICoreWebView2EnvironmentOptions*, LPCWSTR> put_AdditionalBrowserArguments;
  ComMethod<ICoreWebView2EnvironmentOptions*, LPWSTR*> get_Language;
  ComMethod<ICoreWebView2EnvironmentOptions*, LPCWSTR> put_Language;
  ComMethod<ICoreWebView2EnvironmentOptions*, LPWSTR*> get_TargetCompatibleBrowserVersion;
  ComMethod<ICoreWebView2EnvironmentOptions*, LPCWSTR> put_TargetCompatibleBrowserVersion;
  ComMethod<ICoreWebView2EnvironmentOptions*, BOOL*> get_AllowSingleSignOnUsingOSPrimaryAccount;
  ComMethod<ICoreWebView2EnvironmentOptions*, BOOL> put_AllowSingleSignOnUsingOSPrimaryAccount;
};

struct ICoreWebView2EnvironmentOptions
    : ComInterface<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptionsVtbl> {
  HRESULT get_AdditionalBrowserArguments(LPWSTR* value) {
    return table()->get_AdditionalBrowserArguments(this, value);
  }
  HRESULT put_AdditionalBrowserArguments(LPCWSTR value) {
    return table()->put_AdditionalBrowserArguments(this, value);
  }
  HRESULT get_Language(LPWSTR* value) { return table()->get_Language(this, value); }
  HRESULT put_Language(LPCWSTR value) { return table()->put_Language(this, value); }
  HRESULT get_TargetCompatibleBrowserVersion(LPWSTR* value) {
    return table()->get_TargetCompatibleBrowserVersion(this, value);
  }
  HRESULT put_TargetCompatibleBrowserVersion(LPCWSTR value) {
    return table()->put_TargetCompatibleBrowserVersion(this, value);
  }
  HRESULT get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
    return table()->get_AllowSingleSignOnUsingOSPrimaryAccount(this, allow);
  }
  HRESULT put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
    return table()->put_AllowSingleSignOnUsingOSPrimaryAccount(this, allow);
  }
};

// ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown
// Implemented by us with make_handler (com_handler.h); WebView2 calls Invoke.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl {
  ComUnknownSlots<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> unknown;
  ComMethod<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*, HRESULT, ICoreWebView2Environment*>
      Invoke;
};

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler
    : ComInterface<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl> {
  HRESULT Invoke(HRESULT errorCode, ICoreWebView2Environment* result) {
    return table()->Invoke(this, errorCode, result);
  }
};

// ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown
// Implemented by us with make_handler (com_handler.h); WebView2 calls Invoke.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl {
  ComUnknownSlots<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> unknown;
  ComMethod<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*, HRESULT, ICoreWebView2Controller*>
      Invoke;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler
    : ComInterface<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                   ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl> {
  HRESULT Invoke(HRESULT errorCode, ICoreWebView2Controller* result) {
    return table()->Invoke(this, errorCode, result);
  }
};

// ICoreWebView2Controller : IUnknown
// Places the web view in a window of ours: bounds, visibility, focus, and the
// ICoreWebView2 itself. Close() ends the web view.
struct ICoreWebView2ControllerVtbl {
  ComUnknownSlots<ICoreWebView2Controller> unknown;
  ComMethod<ICoreWebView2Controller*, BOOL*> get_IsVisible;
  ComMethod<ICoreWebView2Controller*, BOOL> put_IsVisible;
  ComMethod<ICoreWebView2Controller*, RECT*> get_Bounds;
  ComMethod<ICoreWebView2Controller*, RECT> put_Bounds;
  ComMethod<ICoreWebView2Controller*, double*> get_ZoomFactor;
  ComMethod<ICoreWebView2Controller*, double> put_ZoomFactor;
  ComMethod<ICoreWebView2Controller*, ICoreWebView2ZoomFactorChangedEventHandler*, EventRegistrationToken*>
      add_ZoomFactorChanged;
  ComMethod<ICoreWebView2Controller*, EventRegistrationToken> remove_ZoomFactorChanged;
  ComMethod<ICoreWebView2Controller*, RECT, double> SetBoundsAndZoomFactor;
  ComMethod<ICoreWebView2Controller*, COREWEBVIEW2_MOVE_FOCUS_REASON> MoveFocus;
  ComMethod<ICoreWebView2Controller*, ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*>
      add_MoveFocusRequested;
  ComMethod<ICoreWebView2Controller*, EventRegistrationToken> remove_MoveFocusRequested;
  ComMethod<ICoreWebView2Controller*, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*>
      add_GotFocus;
  ComMethod<ICoreWebView2Controller*, EventRegistrationToken> remove_GotFocus;
  ComMethod<ICoreWebView2Controller*, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*>
      add_LostFocus;
  ComMethod<ICoreWebView2Controller*, EventRegistrationToken> remove_LostFocus;
  ComMethod<ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventHandler*,
            EventRegistrationToken*>
      add_AcceleratorKeyPressed;
  ComMethod<ICoreWebView2Controller*, EventRegistrationToken> remove_AcceleratorKeyPressed;
  ComMethod<ICoreWebView2Controller*, HWND*> get_ParentWindow;
  ComMethod<ICoreWebView2Controller*, HWND> put_ParentWindow;
  ComMethod<ICoreWebView2Controller*> NotifyParentWindowPositionChanged;
  ComMethod<ICoreWebView2Controller*> Close;
  ComMethod<ICoreWebView2Controller*, ICoreWebView2**> get_CoreWebView2;
};

struct ICoreWebView2Controller : ComInterface<ICoreWebView2Controller, ICoreWebView2ControllerVtbl> {
  HRESULT get_IsVisible(BOOL* isVisible) { return table()->get_IsVisible(this, isVisible); }
  HRESULT put_IsVisible(BOOL isVisible) { return table()->put_IsVisible(this, isVisible); }
  HRESULT get_Bounds(RECT* bounds) { return table()->get_Bounds(this, bounds); }
  HRESULT put_Bounds(RECT bounds) { return table()->put_Bounds(this, bounds); }
  HRESULT get_ZoomFactor(double* zoomFactor) { return table()->get_ZoomFactor(this, zoomFactor); }
  HRESULT put_ZoomFactor(double zoomFactor) { return table()->put_ZoomFactor(this, zoomFactor); }
  HRESULT add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* eventHandler,
                                EventRegistrationToken* token) {
    return table()->add_ZoomFactorChanged(this, eventHandler, token);
  }
  HRESULT remove_ZoomFactorChanged(EventRegistrationToken token) {
    return table()->remove_ZoomFactorChanged(this, token);
  }
  HRESULT SetBoundsAndZoomFactor(RECT bounds, double zoomFactor) {
    return table()->SetBoundsAndZoomFactor(this, bounds, zoomFactor);
  }
  HRESULT MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) { return table()->MoveFocus(this, reason); }
  HRESULT add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* eventHandler,
                                 EventRegistrationToken* token) {
    return table()->add_MoveFocusRequested(this, eventHandler, token);
  }
  HRESULT remove_MoveFocusRequested(EventRegistrationToken token) {
    return table()->remove_MoveFocusRequested(this, token);
  }
  HRESULT add_GotFocus(ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token) {
    return table()->add_GotFocus(this, eventHandler, token);
  }
  HRESULT remove_GotFocus(EventRegistrationToken token) { return table()->remove_GotFocus(this, token); }
  HRESULT add_LostFocus(ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token) {
    return table()->add_LostFocus(this, eventHandler, token);
  }
  HRESULT remove_LostFocus(EventRegistrationToken token) { return table()->remove_LostFocus(this, token); }
  HRESULT add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* eventHandler,
                                    EventRegistrationToken* token) {
    return table()->add_AcceleratorKeyPressed(this, eventHandler, token);
  }
  HRESULT remove_AcceleratorKeyPressed(EventRegistrationToken token) {
    return table()->remove_AcceleratorKeyPressed(this, token);
  }
  HRESULT get_ParentWindow(HWND* parentWindow) { return table()->get_ParentWindow(this, parentWindow); }
  HRESULT put_ParentWindow(HWND parentWindow) { return table()->put_ParentWindow(this, parentWindow); }
  HRESULT NotifyParentWindowPositionChanged() { return table()->NotifyParentWindowPositionChanged(this); }
  HRESULT Close() { return table()->Close(this); }
  HRESULT get_CoreWebView2(ICoreWebView2** coreWebView2) {
    return table()->get_CoreWebView2(this, coreWebView2);
  }
};

// ICoreWebView2 : IUnknown
// The web view: navigation, the scripts added to every document, web messages,
// and the events of its pages.
struct ICoreWebView2Vtbl {
  ComUnknownSlots<ICoreWebView2> unknown;
  ComMethod<ICoreWebView2*, ICoreWebView2Settings**> get_Settings;
  ComMethod<ICoreWebView2*, LPWSTR*> get_Source;
  ComMethod<ICoreWebView2*, LPCWSTR> Navigate;
  ComMethod<ICoreWebView2*, LPCWSTR> NavigateToString;
  ComMethod<ICoreWebView2*, ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*>
      add_NavigationStarting;
  ComMethod<ICoreWebView2*, EventRegistrationToken> remove_NavigationStarting;
  ComMethod<ICoreWebView2*, ICoreWebView2ContentLoadingEventHandler*, EventRegistrationToken*>
      add_ContentLoading;
  ComMethod<ICoreWebView2*, EventRegistrationToken> remove_ContentLoading;
  ComMethod<ICoreWebView2*, ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*>
      add_SourceChanged;
  ComMethod<ICoreWebView2*, EventRegistrationToken> remove_SourceChanged;
  ComMethod<ICoreWebView2*, ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*>
      add_HistoryChanged;
  ComMethod<ICoreWebView2*, EventRegistrationToken> remove_HistoryChanged;
  ComMethod<ICoreWebView2*, ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*>
      add_NavigationCompleted;
  ComMethod<ICoreWebView2*, EventRegistrationToken> remove_NavigationCompleted;
  ComMethod<ICoreWebView2*, ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*>
      add_FrameNavigationStarting;
  ComMethod<ICoreWebView2*, EventRegistrationToken> remove_FrameNavigationStarting;
  ComMethod<ICoreWebView2*, ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*>
      add_FrameNavigationCompleted;
  ComMethod<ICoreWebView2*, EventRegistrationToken> remove_FrameNavigationCompleted;
  ComMethod<ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventHandler*, EventRegistrationToken*>
      add_ScriptDialogOpening;
  ComMethod<ICoreWebView2*, EventRegistrationToken> remove_ScriptDialogOpening;
  ComMethod<ICoreWebView2*, ICoreWebView2PermissionRequestedEventHandler*, EventRegistrationToken*>
      add_PermissionRequested;
  ComMethod<ICoreWebView2*, EventRegistrationToken> remove_PermissionRequested;
  ComMethod<ICoreWebView2*, ICoreWebView2ProcessFailedEventHandler*, EventRegistrationToken*>
      add_ProcessFailed;
  ComMethod<ICoreWebView2*, EventRegistrationToken> remove_ProcessFailed;
  ComMethod<ICoreWebView2*, LPCWSTR, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*>
      AddScriptToExecuteOnDocumentCreated;
  ComMethod<ICoreWebView2*, LPCWSTR> RemoveScriptToExecuteOnDocumentCreated;
  ComMethod<ICoreWebView2*, LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*> ExecuteScript;
  ComMethod<ICoreWebView2*, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
            ICoreWebView2CapturePreviewCompletedHandler*>
      CapturePreview;
  ComMethod<ICoreWebView2*> Reload;
  ComMethod<ICoreWebView2*, LPCWSTR> PostWebMessageAsJson;
  ComMethod<ICoreWebView2*, LPCWSTR> PostWebMessageAsString;
  ComMethod<ICoreWebView2*, ICoreWebView2WebMessageReceivedEventHandler*, EventRegistrationToken*>
      add_WebMessageReceived;
  ComMethod<ICoreWebView2*, EventRegistrationToken> remove_WebMessageReceived;
  ComMethod<ICoreWebView2*, LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*>
      CallDevToolsProtocolMethod;
  ComMethod<ICoreWebView2*, UINT32*> get_BrowserProcessId;
  ComMethod<ICoreWebView2*, BOOL*> get_CanGoBack;
  ComMethod<ICoreWebView2*, BOOL*> get_CanGoForward;
  ComMethod<ICoreWebView2*> GoBack;
  ComMethod<ICoreWebView2*> GoForward;
  ComMethod<ICoreWebView2*, LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**>
      GetDevToolsProtocolEventReceiver;
  ComMethod<ICoreWebView2*> Stop;
  ComMethod<ICoreWebView2*, ICoreWebView2NewWindowRequestedEventHandler*, EventRegistrationToken*>
      add_NewWindowRequested;
  ComMethod<ICoreWebView2*, EventRegistrationToken> remove_NewWindowRequested;
  ComMethod<ICoreWebView2*, ICoreWebView2DocumentTitleChangedEventHandler*, EventRegistrationToken*>
      add_DocumentTitleChanged;
  ComMethod<ICoreWebView2*, EventRegistrationToken> remove_DocumentTitleChanged;
  ComMethod<ICoreWebView2*, LPWSTR*> get_DocumentTitle;
  ComMethod<ICoreWebView2*, LPCWSTR, VARIANT*> AddHostObjectToScript;
  ComMethod<ICoreWebView2*, LPCWSTR> RemoveHostObjectFromScript;
  ComMethod<ICoreWebView2*> OpenDevToolsWindow;
  ComMethod<ICoreWebView2*, ICoreWebView2ContainsFullScreenElementChangedEventHandler*,
            EventRegistrationToken*>
      add_ContainsFullScreenElementChanged;
  ComMethod<ICoreWebView2*, EventRegistrationToken> remove_ContainsFullScreenElementChanged;
  ComMethod<ICoreWebView2*, BOOL*> get_ContainsFullScreenElement;
  ComMethod<ICoreWebView2*, ICoreWebView2WebResourceRequestedEventHandler*, EventRegistrationToken*>
      add_WebResourceRequested;
  ComMethod<ICoreWebView2*, EventRegistrationToken> remove_WebResourceRequested;
  ComMethod<ICoreWebView2*, LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT> AddWebResourceRequestedFilter;
  ComMethod<ICoreWebView2*, LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT> RemoveWebResourceRequestedFilter;
  ComMethod<ICoreWebView2*, ICoreWebView2WindowCloseRequestedEventHandler*, EventRegistrationToken*>
      add_WindowCloseRequested;
  ComMethod<ICoreWebView2*, EventRegistrationToken> remove_WindowCloseRequested;
};

struct ICoreWebView2 : ComInterface<ICoreWebView2, ICoreWebView2Vtbl> {
  HRESULT get_Settings(ICoreWebView2Settings** settings) { return table()->get_Settings(this, settings); }
  HRESULT get_Source(LPWSTR* uri) { return table()->get_Source(this, uri); }
  HRESULT Navigate(LPCWSTR uri) { return table()->Navigate(this, uri); }
  HRESULT NavigateToString(LPCWSTR htmlContent) { return table()->NavigateToString(this, htmlContent); }
  HRESULT add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* eventHandler,
                                 EventRegistrationToken* token) {
    return table()->add_NavigationStarting(this, eventHandler, token);
  }
  HRESULT remove_NavigationStarting(EventRegistrationToken token) {
    return table()->remove_NavigationStarting(this, token);
  }
  HRESULT add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* eventHandler,
                             EventRegistrationToken* token) {
    return table()->add_ContentLoading(this, eventHandler, token);
  }
  HRESULT remove_ContentLoading(EventRegistrationToken token) {
    return table()->remove_ContentLoading(this, token);
  }
  HRESULT add_SourceChanged(ICoreWebView2SourceChangedEventHandler* eventHandler,
                            EventRegistrationToken* token) {
    return table()->add_SourceChanged(this, eventHandler, token);
  }
  HRESULT remove_SourceChanged(EventRegistrationToken token) {
    return table()->remove_SourceChanged(this, token);
  }
  HRESULT add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* eventHandler,
                             EventRegistrationToken* token) {
    return table()->add_HistoryChanged(this, eventHandler, token);
  }
  HRESULT remove_HistoryChanged(EventRegistrationToken token) {
    return table()->remove_HistoryChanged(this, token);
  }
  HRESULT add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* eventHandler,
                                  EventRegistrationToken* token) {
    return table()->add_NavigationCompleted(this, eventHandler, token);
  }
  HRESULT remove_NavigationCompleted(EventRegistrationToken token) {
    return table()->remove_NavigationCompleted(this, token);
  }
  HRESULT add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* eventHandler,
                                      EventRegistrationToken* token) {
    return table()->add_FrameNavigationStarting(this, eventHandler, token);
  }
  HRESULT remove_FrameNavigationStarting(EventRegistrationToken token) {
    return table()->remove_FrameNavigationStarting(this, token);
  }
  HRESULT add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* eventHandler,
                                       EventRegistrationToken* token) {
    return table()->add_FrameNavigationCompleted(this, eventHandler, token);
  }
  HRESULT remove_FrameNavigationCompleted(EventRegistrationToken token) {
    return table()->remove_FrameNavigationCompleted(this, token);
  }
  HRESULT add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* eventHandler,
                                  EventRegistrationToken* token) {
    return table()->add_ScriptDialogOpening(this, eventHandler, token);
  }
  HRESULT remove_ScriptDialogOpening(EventRegistrationToken token) {
    return table()->remove_ScriptDialogOpening(this, token);
  }
  HRESULT add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* eventHandler,
                                  EventRegistrationToken* token) {
    return table()->add_PermissionRequested(this, eventHandler, token);
  }
  HRESULT remove_PermissionRequested(EventRegistrationToken token) {
    return table()->remove_PermissionRequested(this, token);
  }
  HRESULT add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* eventHandler,
                            EventRegistrationToken* token) {
    return table()->add_ProcessFailed(this, eventHandler, token);
  }
  HRESULT remove_ProcessFailed(EventRegistrationToken token) {
    return table()->remove_ProcessFailed(this, token);
  }
  HRESULT AddScriptToExecuteOnDocumentCreated(
      LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    return table()->AddScriptToExecuteOnDocumentCreated(this, javaScript, handler);
  }
  HRESULT RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
    return table()->RemoveScriptToExecuteOnDocumentCreated(this, id);
  }
  HRESULT ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    return table()->ExecuteScript(this, javaScript, handler);
  }
  HRESULT CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream* imageStream,
                         ICoreWebView2CapturePreviewCompletedHandler* handler) {
    return table()->CapturePreview(this, imageFormat, imageStream, handler);
  }
  HRESULT Reload() { return table()->Reload(this); }
  HRESULT PostWebMessageAsJson(LPCWSTR webMessageAsJson) {
    return table()->PostWebMessageAsJson(this, webMessageAsJson);
  }
  HRESULT PostWebMessageAsString(LPCWSTR webMessageAsString) {
    return table()->PostWebMessageAsString(this, webMessageAsString);
  }
  HRESULT add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                 EventRegistrationToken* token) {
    return table()->add_WebMessageReceived(this, handler, token);
  }
  HRESULT remove_WebMessageReceived(EventRegistrationToken token) {
    return table()->remove_WebMessageReceived(this, token);
  }
  HRESULT CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                                     ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) {
    return table()->CallDevToolsProtocolMethod(this, methodName, parametersAsJson, handler);
  }
  HRESULT get_BrowserProcessId(UINT32* value) { return table()->get_BrowserProcessId(this, value); }
  HRESULT get_CanGoBack(BOOL* canGoBack) { return table()->get_CanGoBack(this, canGoBack); }
  HRESULT get_CanGoForward(BOOL* canGoForward) { return table()->get_CanGoForward(this, canGoForward); }
  HRESULT GoBack() { return table()->GoBack(this); }
  HRESULT GoForward() { return table()->GoForward(this); }
  HRESULT GetDevToolsProtocolEventReceiver(LPCWSTR eventName,
                                           ICoreWebView2DevToolsProtocolEventReceiver** receiver) {
    return table()->GetDevToolsProtocolEventReceiver(this, eventName, receiver);
  }
  HRESULT Stop() { return table()->Stop(this); }
  HRESULT add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* eventHandler,
                                 EventRegistrationToken* token) {
    return table()->add_NewWindowRequested(this, eventHandler, token);
  }
  HRESULT remove_NewWindowRequested(EventRegistrationToken token) {
    return table()->remove_NewWindowRequested(this, token);
  }
  HRESULT add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* eventHandler,
                                   EventRegistrationToken* token) {
    return table()->add_DocumentTitleChanged(this, eventHandler, token);
  }
  HRESULT remove_DocumentTitleChanged(EventRegistrationToken token) {
    return table()->remove_DocumentTitleChanged(this, token);
  }
  HRESULT get_DocumentTitle(LPWSTR* title) { return table()->get_DocumentTitle(this, title); }
  HRESULT AddHostObjectToScript(LPCWSTR name, VARIANT* object) {
    return table()->AddHostObjectToScript(this, name, object);
  }
  HRESULT RemoveHostObjectFromScript(LPCWSTR name) { return table()->RemoveHostObjectFromScript(this, name); }
  HRESULT OpenDevToolsWindow() { return table()->OpenDevToolsWindow(this); }
  HRESULT add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* eventHandler,
      EventRegistrationToken* token) {
    return table()->add_ContainsFullScreenElementChanged(this, eventHandler, token);
  }
  HRESULT remove_ContainsFullScreenElementChanged(EventRegistrationToken token) {
    return table()->remove_ContainsFullScreenElementChanged(this, token);
  }
  HRESULT get_ContainsFullScreenElement(BOOL* containsFullScreenElement) {
    return table()->get_ContainsFullScreenElement(this, containsFullScreenElement);
  }
  HRESULT add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* eventHandler,
                                   EventRegistrationToken* token) {
    return table()->add_WebResourceRequested(this, eventHandler, token);
  }
  HRESULT remove_WebResourceRequested(EventRegistrationToken token) {
    return table()->remove_WebResourceRequested(this, token);
  }
  HRESULT AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) {
    return table()->AddWebResourceRequestedFilter(this, uri, resourceContext);
  }
  HRESULT RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) {
    return table()->RemoveWebResourceRequestedFilter(this, uri, resourceContext);
  }
  HRESULT add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* eventHandler,
                                   EventRegistrationToken* token) {
    return table()->add_WindowCloseRequested(this, eventHandler, token);
  }
  HRESULT remove_WindowCloseRequested(EventRegistrationToken token) {
    return table()->remove_WindowCloseRequested(this, token);
  }
};

// ICoreWebView2Settings : IUnknown
// Per-web-view switches: scripts, web messages, default dialogs and context
// menus, dev tools, zoom, the status bar and the built-in error page.
struct ICoreWebView2SettingsVtbl {
  ComUnknownSlots<ICoreWebView2Settings> unknown;
  ComMethod<ICoreWebView2Settings*, BOOL*> get_IsScriptEnabled;
  ComMethod<ICoreWebView2Settings*, BOOL> put_IsScriptEnabled;
  ComMethod<ICoreWebView2Settings*, BOOL*> get_IsWebMessageEnabled;
  ComMethod<ICoreWebView2Settings*, BOOL> put_IsWebMessageEnabled;
  ComMethod<ICoreWebView2Settings*, BOOL*> get_AreDefaultScriptDialogsEnabled;
  ComMethod<ICoreWebView2Settings*, BOOL> put_AreDefaultScriptDialogsEnabled;
  ComMethod<ICoreWebView2Settings*, BOOL*> get_IsStatusBarEnabled;
  ComMethod<ICoreWebView2Settings*, BOOL> put_IsStatusBarEnabled;
  ComMethod<ICoreWebView2Settings*, BOOL*> get_AreDevToolsEnabled;
  ComMethod<ICoreWebView2Settings*, BOOL> put_AreDevToolsEnabled;
  ComMethod<ICoreWebView2Settings*, BOOL*> get_AreDefaultContextMenusEnabled;
  ComMethod<ICoreWebView2Settings*, BOOL> put_AreDefaultContextMenusEnabled;
  ComMethod<ICoreWebView2Settings*, BOOL*> get_AreHostObjectsAllowed;
  ComMethod<ICoreWebView2Settings*, BOOL> put_AreHostObjectsAllowed;
  ComMethod<ICoreWebView2Settings*, BOOL*> get_IsZoomControlEnabled;
  ComMethod<ICoreWebView2Settings*, BOOL> put_IsZoomControlEnabled;
  ComMethod<ICoreWebView2Settings*, BOOL*> get_IsBuiltInErrorPageEnabled;
  ComMethod<ICoreWebView2Settings*, BOOL> put_IsBuiltInErrorPageEnabled;
};

struct ICoreWebView2Settings : ComInterface<ICoreWebView2Settings, ICoreWebView2SettingsVtbl> {
  HRESULT get_IsScriptEnabled(BOOL* isScriptEnabled) {
    return table()->get_IsScriptEnabled(this, isScriptEnabled);
  }
  HRESULT put_IsScriptEnabled(BOOL isScriptEnabled) {
    return table()->put_IsScriptEnabled(this, isScriptEnabled);
  }
  HRESULT get_IsWebMessageEnabled(BOOL* isWebMessageEnabled) {
    return table()->get_IsWebMessageEnabled(this, isWebMessageEnabled);
  }
  HRESULT put_IsWebMessageEnabled(BOOL isWebMessageEnabled) {
    return table()->put_IsWebMessageEnabled(this, isWebMessageEnabled);
  }
  HRESULT get_AreDefaultScriptDialogsEnabled(BOOL* areDefaultScriptDialogsEnabled) {
    return table()->get_AreDefaultScriptDialogsEnabled(this, areDefaultScriptDialogsEnabled);
  }
  HRESULT put_AreDefaultScriptDialogsEnabled(BOOL areDefaultScriptDialogsEnabled) {
    return table()->put_AreDefaultScriptDialogsEnabled(this, areDefaultScriptDialogsEnabled);
  }
  HRESULT get_IsStatusBarEnabled(BOOL* isStatusBarEnabled) {
    return table()->get_IsStatusBarEnabled(this, isStatusBarEnabled);
  }
  HRESULT put_IsStatusBarEnabled(BOOL isStatusBarEnabled) {
    return table()->put_IsStatusBarEnabled(this, isStatusBarEnabled);
  }
  HRESULT get_AreDevToolsEnabled(BOOL* areDevToolsEnabled) {
    return table()->get_AreDevToolsEnabled(this, areDevToolsEnabled);
  }
  HRESULT put_AreDevToolsEnabled(BOOL areDevToolsEnabled) {
    return table()->put_AreDevToolsEnabled(this, areDevToolsEnabled);
  }
  HRESULT get_AreDefaultContextMenusEnabled(BOOL* enabled) {
    return table()->get_AreDefaultContextMenusEnabled(this, enabled);
  }
  HRESULT put_AreDefaultContextMenusEnabled(BOOL enabled) {
    return table()->put_AreDefaultContextMenusEnabled(this, enabled);
  }
  HRESULT get_AreHostObjectsAllowed(BOOL* allowed) {
    return table()->get_AreHostObjectsAllowed(this, allowed);
  }
  HRESULT put_AreHostObjectsAllowed(BOOL allowed) {
    return table()->put_AreHostObjectsAllowed(this, allowed);
  }
  HRESULT get_IsZoomControlEnabled(BOOL* enabled) { return table()->get_IsZoomControlEnabled(this, enabled); }
  HRESULT put_IsZoomControlEnabled(BOOL enabled) { return table()->put_IsZoomControlEnabled(this, enabled); }
  HRESULT get_IsBuiltInErrorPageEnabled(BOOL* enabled) {
    return table()->get_IsBuiltInErrorPageEnabled(this, enabled);
  }
  HRESULT put_IsBuiltInErrorPageEnabled(BOOL enabled) {
    return table()->put_IsBuiltInErrorPageEnabled(this, enabled);
  }
};

// ICoreWebView2Deferral : IUnknown
// Lets a handler answer an event after returning: Complete() once it has.
struct ICoreWebView2DeferralVtbl {
  ComUnknownSlots<ICoreWebView2Deferral> unknown;
  ComMethod<ICoreWebView2Deferral*> Complete;
};

struct ICoreWebView2Deferral : ComInterface<ICoreWebView2Deferral, ICoreWebView2DeferralVtbl> {
  HRESULT Complete() { return table()->Complete(this); }
};

// ICoreWebView2WebResourceRequestedEventHandler : IUnknown
// Implemented by us with make_handler (com_handler.h); WebView2 calls Invoke.
struct ICoreWebView2WebResourceRequestedEventHandlerVtbl {
  ComUnknownSlots<ICoreWebView2WebResourceRequestedEventHandler> unknown;
  ComMethod<ICoreWebView2WebResourceRequestedEventHandler*, ICoreWebView2*,
            ICoreWebView2WebResourceRequestedEventArgs*>
      Invoke;
};

struct ICoreWebView2WebResourceRequestedEventHandler
    : ComInterface<ICoreWebView2WebResourceRequestedEventHandler,
                   ICoreWebView2WebResourceRequestedEventHandlerVtbl> {
  HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) {
    return table()->Invoke(this, sender, args);
  }
};

// ICoreWebView2WebResourceRequestedEventArgs : IUnknown
// A request that matched an AddWebResourceRequestedFilter() filter; the host
// answers it with put_Response, or leaves it to the network.
struct ICoreWebView2WebResourceRequestedEventArgsVtbl {
  ComUnknownSlots<ICoreWebView2WebResourceRequestedEventArgs> unknown;
  ComMethod<ICoreWebView2WebResourceRequestedEventArgs*, ICoreWebView2WebResourceRequest**> get_Request;
  ComMethod<ICoreWebView2WebResourceRequestedEventArgs*, ICoreWebView2WebResourceResponse**> get_Response;
  ComMethod<ICoreWebView2WebResourceRequestedEventArgs*, ICoreWebView2WebResourceResponse*> put_Response;
  ComMethod<ICoreWebView2WebResourceRequestedEventArgs*, ICoreWebView2Deferral**> GetDeferral;
  ComMethod<ICoreWebView2WebResourceRequestedEventArgs*, COREWEBVIEW2_WEB_RESOURCE_CONTEXT*>
      get_ResourceContext;
};

struct ICoreWebView2WebResourceRequestedEventArgs
    : ComInterface<ICoreWebView2WebResourceRequestedEventArgs,
                   ICoreWebView2WebResourceRequestedEventArgsVtbl> {
  HRESULT get_Request(ICoreWebView2WebResourceRequest** request) {
    return table()->get_Request(this, request);
  }
  HRESULT get_Response(ICoreWebView2WebResourceResponse** response) {
    return table()->get_Response(this, response);
  }
  HRESULT put_Response(ICoreWebView2WebResourceResponse* response) {
    return table()->put_Response(this, response);
  }
  HRESULT GetDeferral(ICoreWebView2Deferral** deferral) { return table()->GetDeferral(this, deferral); }
  HRESULT get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
    return table()->get_ResourceContext(this, context);
  }
};

// ICoreWebView2WebResourceRequest : IUnknown
// The request as the page made it.
struct ICoreWebView2WebResourceRequestVtbl {
  ComUnknownSlots<ICoreWebView2WebResourceRequest> unknown;
  ComMethod<ICoreWebView2WebResourceRequest*, LPWSTR*> get_Uri;
  ComMethod<ICoreWebView2WebResourceRequest*, LPCWSTR> put_Uri;
  ComMethod<ICoreWebView2WebResourceRequest*, LPWSTR*> get_Method;
  ComMethod<ICoreWebView2WebResourceRequest*, LPCWSTR> put_Method;
  ComMethod<ICoreWebView2WebResourceRequest*, IStream**> get_Content;
  ComMethod<ICoreWebView2WebResourceRequest*, IStream*> put_Content;
  ComMethod<ICoreWebView2WebResourceRequest*, ICoreWebView2HttpRequestHeaders**> get_Headers;
};

struct ICoreWebView2WebResourceRequest
    : ComInterface<ICoreWebView2WebResourceRequest, ICoreWebView2WebResourceRequestVtbl> {
  HRESULT get_Uri(LPWSTR* uri) { return table()->get_Uri(this, uri); }
  HRESULT put_Uri(LPCWSTR uri) { return table()->put_Uri(this, uri); }
  HRESULT get_Method(LPWSTR* method) { return table()->get_Method(this, method); }
  HRESULT put_Method(LPCWSTR method) { return table()->put_Method(this, method); }
  HRESULT get_Content(IStream** content) { return table()->get_Content(this, content); }
  HRESULT put_Content(IStream* content) { return table()->put_Content(this, content); }
  HRESULT get_Headers(ICoreWebView2HttpRequestHeaders** headers) {
    return table()->get_Headers(this, headers);
  }
};

// ICoreWebView2WebResourceResponse : IUnknown
// A response made by ICoreWebView2Environment::CreateWebResourceResponse.
struct ICoreWebView2WebResourceResponseVtbl {
  ComUnknownSlots<ICoreWebView2WebResourceResponse> unknown;
  ComMethod<ICoreWebView2WebResourceResponse*, IStream**> get_Content;
  ComMethod<ICoreWebView2WebResourceResponse*, IStream*> put_Content;
  ComMethod<ICoreWebView2WebResourceResponse*, ICoreWebView2HttpResponseHeaders**> get_Headers;
  ComMethod<ICoreWebView2WebResourceResponse*, int*> get_StatusCode;
  ComMethod<ICoreWebView2WebResourceResponse*, int> put_StatusCode;
  ComMethod<ICoreWebView2WebResourceResponse*, LPWSTR*> get_ReasonPhrase;
  ComMethod<ICoreWebView2WebResourceResponse*, LPCWSTR> put_ReasonPhrase;
};

struct ICoreWebView2WebResourceResponse
    : ComInterface<ICoreWebView2WebResourceResponse, ICoreWebView2WebResourceResponseVtbl> {
  HRESULT get_Content(IStream** content) { return table()->get_Content(this, content); }
  HRESULT put_Content(IStream* content) { return table()->put_Content(this, content); }
  HRESULT get_Headers(ICoreWebView2HttpResponseHeaders** headers) {
    return table()->get_Headers(this, headers);
  }
  HRESULT get_StatusCode(int* statusCode) { return table()->get_StatusCode(this, statusCode); }
  HRESULT put_StatusCode(int statusCode) { return table()->put_StatusCode(this, statusCode); }
  HRESULT get_ReasonPhrase(LPWSTR* reasonPhrase) { return table()->get_ReasonPhrase(this, reasonPhrase); }
  HRESULT put_ReasonPhrase(LPCWSTR reasonPhrase) { return table()->put_ReasonPhrase(this, reasonPhrase); }
};

// ICoreWebView2HttpRequestHeaders : IUnknown
// Header lists; returned strings are freed with CoTaskMemFree.
struct ICoreWebView2HttpRequestHeadersVtbl {
  ComUnknownSlots<ICoreWebView2HttpRequestHeaders> unknown;
  ComMethod<ICoreWebView2HttpRequestHeaders*, LPCWSTR, LPWSTR*> GetHeader;
  ComMethod<ICoreWebView2HttpRequestHeaders*, LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**>
      GetHeaders;
  ComMethod<ICoreWebView2HttpRequestHeaders*, LPCWSTR, BOOL*> Contains;
  ComMethod<ICoreWebView2HttpRequestHeaders*, LPCWSTR, LPCWSTR> SetHeader;
  ComMethod<ICoreWebView2HttpRequestHeaders*, LPCWSTR> RemoveHeader;
  ComMethod<ICoreWebView2HttpRequestHeaders*, ICoreWebView2HttpHeadersCollectionIterator**> GetIterator;
};

struct ICoreWebView2HttpRequestHeaders
    : ComInterface<ICoreWebView2HttpRequestHeaders, ICoreWebView2HttpRequestHeadersVtbl> {
  HRESULT GetHeader(LPCWSTR name, LPWSTR* value) { return table()->GetHeader(this, name, value); }
  HRESULT GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** value) {
    return table()->GetHeaders(this, name, value);
  }
  HRESULT Contains(LPCWSTR name, BOOL* value) { return table()->Contains(this, name, value); }
  HRESULT SetHeader(LPCWSTR name, LPCWSTR value) { return table()->SetHeader(this, name, value); }
  HRESULT RemoveHeader(LPCWSTR name) { return table()->RemoveHeader(this, name); }
  HRESULT GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) {
    return table()->GetIterator(this, value);
  }
};

// ICoreWebView2HttpResponseHeaders : IUnknown
struct ICoreWebView2HttpResponseHeadersVtbl {
  ComUnknownSlots<ICoreWebView2HttpResponseHeaders> unknown;
  ComMethod<ICoreWebView2HttpResponseHeaders*, LPCWSTR, LPCWSTR> AppendHeader;
  ComMethod<ICoreWebView2HttpResponseHeaders*, LPCWSTR, BOOL*> Contains;
  ComMethod<ICoreWebView2HttpResponseHeaders*, LPCWSTR, LPWSTR*> GetHeader;
  ComMethod<ICoreWebView2HttpResponseHeaders*, LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**>
      GetHeaders;
  ComMethod<ICoreWebView2HttpResponseHeaders*, ICoreWebView2HttpHeadersCollectionIterator**> GetIterator;
};

struct ICoreWebView2HttpResponseHeaders
    : ComInterface<ICoreWebView2HttpResponseHeaders, ICoreWebView2HttpResponseHeadersVtbl> {
  HRESULT AppendHeader(LPCWSTR name, LPCWSTR value) { return table()->AppendHeader(this, name, value); }
  HRESULT Contains(LPCWSTR name, BOOL* value) { return table()->Contains(this, name, value); }
  HRESULT GetHeader(LPCWSTR name, LPWSTR* value) { return table()->GetHeader(this, name, value); }
  HRESULT GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** value) {
    return table()->GetHeaders(this, name, value);
  }
  HRESULT GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) {
    return table()->GetIterator(this, value);
  }
};

// ICoreWebView2HttpHeadersCollectionIterator : IUnknown
struct ICoreWebView2HttpHeadersCollectionIteratorVtbl {
  ComUnknownSlots<ICoreWebView2HttpHeadersCollectionIterator> unknown;
  ComMethod<ICoreWebView2HttpHeadersCollectionIterator*, LPWSTR*, LPWSTR*> GetCurrentHeader;
  ComMethod<ICoreWebView2HttpHeadersCollectionIterator*, BOOL*> get_HasCurrentHeader;
  ComMethod<ICoreWebView2HttpHeadersCollectionIterator*, BOOL*> MoveNext;
};

struct ICoreWebView2HttpHeadersCollectionIterator
    : ComInterface<ICoreWebView2HttpHeadersCollectionIterator,
                   ICoreWebView2HttpHeadersCollectionIteratorVtbl> {
  HRESULT GetCurrentHeader(LPWSTR* name, LPWSTR* value) {
    return table()->GetCurrentHeader(this, name, value);
  }
  HRESULT get_HasCurrentHeader(BOOL* hasCurrent) { return table()->get_HasCurrentHeader(this, hasCurrent); }
  HRESULT MoveNext(BOOL* hasNext) { return table()->MoveNext(this, hasNext); }
};

// ICoreWebView2WebMessageReceivedEventHandler : IUnknown
// Implemented by us with make_handler (com_handler.h); WebView2 calls Invoke.
struct ICoreWebView2WebMessageReceivedEventHandlerVtbl {
  ComUnknownSlots<ICoreWebView2WebMessageReceivedEventHandler> unknown;
  ComMethod<ICoreWebView2WebMessageReceivedEventHandler*, ICoreWebView2*,
            ICoreWebView2WebMessageReceivedEventArgs*>
      Invoke;
};

struct ICoreWebView2WebMessageReceivedEventHandler
    : ComInterface<ICoreWebView2WebMessageReceivedEventHandler,
                   ICoreWebView2WebMessageReceivedEventHandlerVtbl> {
  HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
    return table()->Invoke(this, sender, args);
  }
};

// ICoreWebView2WebMessageReceivedEventArgs : IUnknown
// A message a page posted to the host; Source is the address of the
// document that posted it.
struct ICoreWebView2WebMessageReceivedEventArgsVtbl {
  ComUnknownSlots<ICoreWebView2WebMessageReceivedEventArgs> unknown;
  ComMethod<ICoreWebView2WebMessageReceivedEventArgs*, LPWSTR*> get_Source;
  ComMethod<ICoreWebView2WebMessageReceivedEventArgs*, LPWSTR*> get_WebMessageAsJson;
  ComMethod<ICoreWebView2WebMessageReceivedEventArgs*, LPWSTR*> TryGetWebMessageAsString;
};

struct ICoreWebView2WebMessageReceivedEventArgs
    : ComInterface<ICoreWebView2WebMessageReceivedEventArgs, ICoreWebView2WebMessageReceivedEventArgsVtbl> {
  HRESULT get_Source(LPWSTR* value) { return table()->get_Source(this, value); }
  HRESULT get_WebMessageAsJson(LPWSTR* value) { return table()->get_WebMessageAsJson(this, value); }
  HRESULT TryGetWebMessageAsString(LPWSTR* value) { return table()->TryGetWebMessageAsString(this, value); }
};

// ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown
// Implemented by us with make_handler (com_handler.h); WebView2 calls Invoke.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandlerVtbl {
  ComUnknownSlots<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> unknown;
  ComMethod<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*, HRESULT, LPCWSTR> Invoke;
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler
    : ComInterface<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                   ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandlerVtbl> {
  HRESULT Invoke(HRESULT errorCode, LPCWSTR result) { return table()->Invoke(this, errorCode, result); }
};

// ICoreWebView2ExecuteScriptCompletedHandler : IUnknown
// Implemented by us with make_handler (com_handler.h); WebView2 calls Invoke.
struct ICoreWebView2ExecuteScriptCompletedHandlerVtbl {
  ComUnknownSlots<ICoreWebView2ExecuteScriptCompletedHandler> unknown;
  ComMethod<ICoreWebView2ExecuteScriptCompletedHandler*, HRESULT, LPCWSTR> Invoke;
};

struct ICoreWebView2ExecuteScriptCompletedHandler
    : ComInterface<ICoreWebView2ExecuteScriptCompletedHandler,
                   ICoreWebView2ExecuteScriptCompletedHandlerVtbl> {
  HRESULT Invoke(HRESULT errorCode, LPCWSTR result) { return table()->Invoke(this, errorCode, result); }
};

// ICoreWebView2NavigationStartingEventHandler : IUnknown
// Implemented by us with make_handler (com_handler.h); WebView2 calls Invoke.
struct ICoreWebView2NavigationStartingEventHandlerVtbl {
  ComUnknownSlots<ICoreWebView2NavigationStartingEventHandler> unknown;
  ComMethod<ICoreWebView2NavigationStartingEventHandler*, ICoreWebView2*,
            ICoreWebView2NavigationStartingEventArgs*>
      Invoke;
};

struct ICoreWebView2NavigationStartingEventHandler
    : ComInterface<ICoreWebView2NavigationStartingEventHandler,
                   ICoreWebView2NavigationStartingEventHandlerVtbl> {
  HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) {
    return table()->Invoke(this, sender, args);
  }
};

// ICoreWebView2NavigationStartingEventArgs : IUnknown
// A navigation about to start; put_Cancel(TRUE) stops it.
struct ICoreWebView2NavigationStartingEventArgsVtbl {
  ComUnknownSlots<ICoreWebView2NavigationStartingEventArgs> unknown;
  ComMethod<ICoreWebView2NavigationStartingEventArgs*, LPWSTR*> get_Uri;
  ComMethod<ICoreWebView2NavigationStartingEventArgs*, BOOL*> get_IsUserInitiated;
  ComMethod<ICoreWebView2NavigationStartingEventArgs*, BOOL*> get_IsRedirected;
  ComMethod<ICoreWebView2NavigationStartingEventArgs*, ICoreWebView2HttpRequestHeaders**> get_RequestHeaders;
  ComMethod<ICoreWebView2NavigationStartingEventArgs*, BOOL*> get_Cancel;
  ComMethod<ICoreWebView2NavigationStartingEventArgs*, BOOL> put_Cancel;
  ComMethod<ICoreWebView2NavigationStartingEventArgs*, UINT64*> get_NavigationId;
};

struct ICoreWebView2NavigationStartingEventArgs
    : ComInterface<ICoreWebView2NavigationStartingEventArgs, ICoreWebView2NavigationStartingEventArgsVtbl> {
  HRESULT get_Uri(LPWSTR* uri) { return table()->get_Uri(this, uri); }
  HRESULT get_IsUserInitiated(BOOL* isUserInitiated) {
    return table()->get_IsUserInitiated(this, isUserInitiated);
  }
  HRESULT get_IsRedirected(BOOL* isRedirected) { return table()->get_IsRedirected(this, isRedirected); }
  HRESULT get_RequestHeaders(ICoreWebView2HttpRequestHeaders** requestHeaders) {
    return table()->get_RequestHeaders(this, requestHeaders);
  }
  HRESULT get_Cancel(BOOL* cancel) { return table()->get_Cancel(this, cancel); }
  HRESULT put_Cancel(BOOL cancel) { return table()->put_Cancel(this, cancel); }
  HRESULT get_NavigationId(UINT64* navigationId) { return table()->get_NavigationId(this, navigationId); }
};

// ICoreWebView2NavigationCompletedEventHandler : IUnknown
// Implemented by us with make_handler (com_handler.h); WebView2 calls Invoke.
struct ICoreWebView2NavigationCompletedEventHandlerVtbl {
  ComUnknownSlots<ICoreWebView2NavigationCompletedEventHandler> unknown;
  ComMethod<ICoreWebView2NavigationCompletedEventHandler*, ICoreWebView2*,
            ICoreWebView2NavigationCompletedEventArgs*>
      Invoke;
};

struct ICoreWebView2NavigationCompletedEventHandler
    : ComInterface<ICoreWebView2NavigationCompletedEventHandler,
                   ICoreWebView2NavigationCompletedEventHandlerVtbl> {
  HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
    return table()->Invoke(this, sender, args);
  }
};

// ICoreWebView2NavigationCompletedEventArgs : IUnknown
// How a navigation ended.
struct ICoreWebView2NavigationCompletedEventArgsVtbl {
  ComUnknownSlots<ICoreWebView2NavigationCompletedEventArgs> unknown;
  ComMethod<ICoreWebView2NavigationCompletedEventArgs*, BOOL*> get_IsSuccess;
  ComMethod<ICoreWebView2NavigationCompletedEventArgs*, COREWEBVIEW2_WEB_ERROR_STATUS*> get_WebErrorStatus;
  ComMethod<ICoreWebView2NavigationCompletedEventArgs*, UINT64*> get_NavigationId;
};

struct ICoreWebView2NavigationCompletedEventArgs
    : ComInterface<ICoreWebView2NavigationCompletedEventArgs, ICoreWebView2NavigationCompletedEventArgsVtbl> {
  HRESULT get_IsSuccess(BOOL* isSuccess) { return table()->get_IsSuccess(this, isSuccess); }
  HRESULT get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* webErrorStatus) {
    return table()->get_WebErrorStatus(this, webErrorStatus);
  }
  HRESULT get_NavigationId(UINT64* navigationId) { return table()->get_NavigationId(this, navigationId); }
};

// ICoreWebView2DocumentTitleChangedEventHandler : IUnknown
// Implemented by us with make_handler (com_handler.h); WebView2 calls Invoke.
struct ICoreWebView2DocumentTitleChangedEventHandlerVtbl {
  ComUnknownSlots<ICoreWebView2DocumentTitleChangedEventHandler> unknown;
  ComMethod<ICoreWebView2DocumentTitleChangedEventHandler*, ICoreWebView2*, IUnknown*> Invoke;
};

struct ICoreWebView2DocumentTitleChangedEventHandler
    : ComInterface<ICoreWebView2DocumentTitleChangedEventHandler,
                   ICoreWebView2DocumentTitleChangedEventHandlerVtbl> {
  HRESULT Invoke(ICoreWebView2* sender, IUnknown* args) { return table()->Invoke(this, sender, args); }
};

// ICoreWebView2NewWindowRequestedEventHandler : IUnknown
// Implemented by us with make_handler (com_handler.h); WebView2 calls Invoke.
struct ICoreWebView2NewWindowRequestedEventHandlerVtbl {
  ComUnknownSlots<ICoreWebView2NewWindowRequestedEventHandler> unknown;
  ComMethod<ICoreWebView2NewWindowRequestedEventHandler*, ICoreWebView2*,
            ICoreWebView2NewWindowRequestedEventArgs*>
      Invoke;
};

struct ICoreWebView2NewWindowRequestedEventHandler
    : ComInterface<ICoreWebView2NewWindowRequestedEventHandler,
                   ICoreWebView2NewWindowRequestedEventHandlerVtbl> {
  HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) {
    return table()->Invoke(this, sender, args);
  }
};

// ICoreWebView2NewWindowRequestedEventArgs : IUnknown
// A page asked for a new window (window.open, a link with a target); the host
// may handle it itself with put_Handled(TRUE).
struct ICoreWebView2NewWindowRequestedEventArgsVtbl {
  ComUnknownSlots<ICoreWebView2NewWindowRequestedEventArgs> unknown;
  ComMethod<ICoreWebView2NewWindowRequestedEventArgs*, LPWSTR*> get_Uri;
  ComMethod<ICoreWebView2NewWindowRequestedEventArgs*, ICoreWebView2*> put_NewWindow;
  ComMethod<ICoreWebView2NewWindowRequestedEventArgs*, ICoreWebView2**> get_NewWindow;
  ComMethod<ICoreWebView2NewWindowRequestedEventArgs*, BOOL> put_Handled;
  ComMethod<ICoreWebView2NewWindowRequestedEventArgs*, BOOL*> get_Handled;
  ComMethod<ICoreWebView2NewWindowRequestedEventArgs*, BOOL*> get_IsUserInitiated;
  ComMethod<ICoreWebView2NewWindowRequestedEventArgs*, ICoreWebView2Deferral**> GetDeferral;
  ComMethod<ICoreWebView2NewWindowRequestedEventArgs*, ICoreWebView2WindowFeatures**> get_WindowFeatures;
};

struct ICoreWebView2NewWindowRequestedEventArgs
    : ComInterface<ICoreWebView2NewWindowRequestedEventArgs, ICoreWebView2NewWindowRequestedEventArgsVtbl> {
  HRESULT get_Uri(LPWSTR* uri) { return table()->get_Uri(this, uri); }
  HRESULT put_NewWindow(ICoreWebView2* newWindow) { return table()->put_NewWindow(this, newWindow); }
  HRESULT get_NewWindow(ICoreWebView2** newWindow) { return table()->get_NewWindow(this, newWindow); }
  HRESULT put_Handled(BOOL handled) { return table()->put_Handled(this, handled); }
  HRESULT get_Handled(BOOL* handled) { return table()->get_Handled(this, handled); }
  HRESULT get_IsUserInitiated(BOOL* isUserInitiated) {
    return table()->get_IsUserInitiated(this, isUserInitiated);
  }
  HRESULT GetDeferral(ICoreWebView2Deferral** deferral) { return table()->GetDeferral(this, deferral); }
  HRESULT get_WindowFeatures(ICoreWebView2WindowFeatures** value) {
    return table()->get_WindowFeatures(this, value);
  }
};

// ICoreWebView2ProcessFailedEventHandler : IUnknown
// Implemented by us with make_handler (com_handler.h); WebView2 calls Invoke.
struct ICoreWebView2ProcessFailedEventHandlerVtbl {
  ComUnknownSlots<ICoreWebView2ProcessFailedEventHandler> unknown;
  ComMethod<ICoreWebView2ProcessFailedEventHandler*, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>
      Invoke;
};

struct ICoreWebView2ProcessFailedEventHandler
    : ComInterface<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2ProcessFailedEventHandlerVtbl> {
  HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
    return table()->Invoke(this, sender, args);
  }
};

// ICoreWebView2ProcessFailedEventArgs : IUnknown
// Which of the runtime's processes failed.
struct ICoreWebView2ProcessFailedEventArgsVtbl {
  ComUnknownSlots<ICoreWebView2ProcessFailedEventArgs> unknown;
  ComMethod<ICoreWebView2ProcessFailedEventArgs*, COREWEBVIEW2_PROCESS_FAILED_KIND*> get_ProcessFailedKind;
};

struct ICoreWebView2ProcessFailedEventArgs
    : ComInterface<ICoreWebView2ProcessFailedEventArgs, ICoreWebView2ProcessFailedEventArgsVtbl> {
  HRESULT get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) {
    return table()->get_ProcessFailedKind(this, value);
  }
};

// ICoreWebView2ScriptDialogOpeningEventHandler : IUnknown
// Implemented by us with make_handler (com_handler.h); WebView2 calls Invoke.
struct ICoreWebView2ScriptDialogOpeningEventHandlerVtbl {
  ComUnknownSlots<ICoreWebView2ScriptDialogOpeningEventHandler> unknown;
  ComMethod<ICoreWebView2ScriptDialogOpeningEventHandler*, ICoreWebView2*,
            ICoreWebView2ScriptDialogOpeningEventArgs*>
      Invoke;
};

struct ICoreWebView2ScriptDialogOpeningEventHandler
    : ComInterface<ICoreWebView2ScriptDialogOpeningEventHandler,
                   ICoreWebView2ScriptDialogOpeningEventHandlerVtbl> {
  HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
    return table()->Invoke(this, sender, args);
  }
};

// ICoreWebView2ScriptDialogOpeningEventArgs : IUnknown
// An alert, confirm, prompt or beforeunload dialog, when the default dialogs
// are off.
struct ICoreWebView2ScriptDialogOpeningEventArgsVtbl {
  ComUnknownSlots<ICoreWebView2ScriptDialogOpeningEventArgs> unknown;
  ComMethod<ICoreWebView2ScriptDialogOpeningEventArgs*, LPWSTR*> get_Uri;
  ComMethod<ICoreWebView2ScriptDialogOpeningEventArgs*, COREWEBVIEW2_SCRIPT_DIALOG_KIND*> get_Kind;
  ComMethod<ICoreWebView2ScriptDialogOpeningEventArgs*, LPWSTR*> get_Message;
  ComMethod<ICoreWebView2ScriptDialogOpeningEventArgs*> Accept;
  ComMethod<ICoreWebView2ScriptDialogOpeningEventArgs*, LPWSTR*> get_DefaultText;
  ComMethod<ICoreWebView2ScriptDialogOpeningEventArgs*, LPWSTR*> get_ResultText;
  ComMethod<ICoreWebView2ScriptDialogOpeningEventArgs*, LPCWSTR> put_ResultText;
  ComMethod<ICoreWebView2ScriptDialogOpeningEventArgs*, ICoreWebView2Deferral**> GetDeferral;
};

struct ICoreWebView2ScriptDialogOpeningEventArgs
    : ComInterface<ICoreWebView2ScriptDialogOpeningEventArgs, ICoreWebView2ScriptDialogOpeningEventArgsVtbl> {
  HRESULT get_Uri(LPWSTR* uri) { return table()->get_Uri(this, uri); }
  HRESULT get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) { return table()->get_Kind(this, kind); }
  HRESULT get_Message(LPWSTR* message) { return table()->get_Message(this, message); }
  HRESULT Accept() { return table()->Accept(this); }
  HRESULT get_DefaultText(LPWSTR* defaultText) { return table()->get_DefaultText(this, defaultText); }
  HRESULT get_ResultText(LPWSTR* resultText) { return table()->get_ResultText(this, resultText); }
  HRESULT put_ResultText(LPCWSTR resultText) { return table()->put_ResultText(this, resultText); }
  HRESULT GetDeferral(ICoreWebView2Deferral** deferral) { return table()->GetDeferral(this, deferral); }
};

// ICoreWebView2WindowCloseRequestedEventHandler : IUnknown
// Implemented by us with make_handler (com_handler.h); WebView2 calls Invoke.
struct ICoreWebView2WindowCloseRequestedEventHandlerVtbl {
  ComUnknownSlots<ICoreWebView2WindowCloseRequestedEventHandler> unknown;
  ComMethod<ICoreWebView2WindowCloseRequestedEventHandler*, ICoreWebView2*, IUnknown*> Invoke;
};

struct ICoreWebView2WindowCloseRequestedEventHandler
    : ComInterface<ICoreWebView2WindowCloseRequestedEventHandler,
                   ICoreWebView2WindowCloseRequestedEventHandlerVtbl> {
  HRESULT Invoke(ICoreWebView2* sender, IUnknown* args) { return table()->Invoke(this, sender, args); }
};

// ICoreWebView2_2 : ICoreWebView2
// Later versions extend the earlier ones; the host asks for them with
// QueryInterface, and a runtime too old for one answers E_NOINTERFACE.
struct ICoreWebView2_2Vtbl {
  ICoreWebView2Vtbl base;
  ComMethod<ICoreWebView2_2*, ICoreWebView2WebResourceResponseReceivedEventHandler*, EventRegistrationToken*>
      add_WebResourceResponseReceived;
  ComMethod<ICoreWebView2_2*, EventRegistrationToken> remove_WebResourceResponseReceived;
  ComMethod<ICoreWebView2_2*, ICoreWebView2WebResourceRequest*> NavigateWithWebResourceRequest;
  ComMethod<ICoreWebView2_2*, ICoreWebView2DOMContentLoadedEventHandler*, EventRegistrationToken*>
      add_DOMContentLoaded;
  ComMethod<ICoreWebView2_2*, EventRegistrationToken> remove_DOMContentLoaded;
  ComMethod<ICoreWebView2_2*, ICoreWebView2CookieManager**> get_CookieManager;
  ComMethod<ICoreWebView2_2*, ICoreWebView2Environment**> get_Environment;
};

struct ICoreWebView2_2 : ICoreWebView2 {
  using Vtbl = ICoreWebView2_2Vtbl;

  HRESULT add_WebResourceResponseReceived(ICoreWebView2WebResourceResponseReceivedEventHandler* eventHandler,
                                          EventRegistrationToken* token) {
    return table()->add_WebResourceResponseReceived(this, eventHandler, token);
  }
  HRESULT remove_WebResourceResponseReceived(EventRegistrationToken token) {
    return table()->remove_WebResourceResponseReceived(this, token);
  }
  HRESULT NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) {
    return table()->NavigateWithWebResourceRequest(this, request);
  }
  HRESULT add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler* eventHandler,
                               EventRegistrationToken* token) {
    return table()->add_DOMContentLoaded(this, eventHandler, token);
  }
  HRESULT remove_DOMContentLoaded(EventRegistrationToken token) {
    return table()->remove_DOMContentLoaded(this, token);
  }
  HRESULT get_CookieManager(ICoreWebView2CookieManager** cookieManager) {
    return table()->get_CookieManager(this, cookieManager);
  }
  HRESULT get_Environment(ICoreWebView2Environment** environment) {
    return table()->get_Environment(this, environment);
  }

 protected:
  const Vtbl* table() const { return reinterpret_cast<const Vtbl*>(vtbl); }
};

// ICoreWebView2_3 : ICoreWebView2_2
struct ICoreWebView2_3Vtbl {
  ICoreWebView2_2Vtbl base;
  ComMethod<ICoreWebView2_3*, ICoreWebView2TrySuspendCompletedHandler*> TrySuspend;
  ComMethod<ICoreWebView2_3*> Resume;
  ComMethod<ICoreWebView2_3*, BOOL*> get_IsSuspended;
  ComMethod<ICoreWebView2_3*, LPCWSTR, LPCWSTR, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND>
      SetVirtualHostNameToFolderMapping;
  ComMethod<ICoreWebView2_3*, LPCWSTR> ClearVirtualHostNameToFolderMapping;
};

struct ICoreWebView2_3 : ICoreWebView2_2 {
  using Vtbl = ICoreWebView2_3Vtbl;

  HRESULT TrySuspend(ICoreWebView2TrySuspendCompletedHandler* handler) {
    return table()->TrySuspend(this, handler);
  }
  HRESULT Resume() { return table()->Resume(this); }
  HRESULT get_IsSuspended(BOOL* isSuspended) { return table()->get_IsSuspended(this, isSuspended); }
  HRESULT SetVirtualHostNameToFolderMapping(LPCWSTR hostName, LPCWSTR folderPath,
                                            COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind) {
    return table()->SetVirtualHostNameToFolderMapping(this, hostName, folderPath, accessKind);
  }
  HRESULT ClearVirtualHostNameToFolderMapping(LPCWSTR hostName) {
    return table()->ClearVirtualHostNameToFolderMapping(this, hostName);
  }

 protected:
  const Vtbl* table() const { return reinterpret_cast<const Vtbl*>(vtbl); }
};

// ICoreWebView2_4 : ICoreWebView2_3
struct ICoreWebView2_4Vtbl {
  ICoreWebView2_3Vtbl base;
  ComMethod<ICoreWebView2_4*, ICoreWebView2FrameCreatedEventHandler*, EventRegistrationToken*>
      add_FrameCreated;
  ComMethod<ICoreWebView2_4*, EventRegistrationToken> remove_FrameCreated;
  ComMethod<ICoreWebView2_4*, ICoreWebView2DownloadStartingEventHandler*, EventRegistrationToken*>
      add_DownloadStarting;
  ComMethod<ICoreWebView2_4*, EventRegistrationToken> remove_DownloadStarting;
};

struct ICoreWebView2_4 : ICoreWebView2_3 {
  using Vtbl = ICoreWebView2_4Vtbl;

  HRESULT add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* eventHandler,
                           EventRegistrationToken* token) {
    return table()->add_FrameCreated(this, eventHandler, token);
  }
  HRESULT remove_FrameCreated(EventRegistrationToken token) {
    return table()->remove_FrameCreated(this, token);
  }
  HRESULT add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* eventHandler,
                               EventRegistrationToken* token) {
    return table()->add_DownloadStarting(this, eventHandler, token);
  }
  HRESULT remove_DownloadStarting(EventRegistrationToken token) {
    return table()->remove_DownloadStarting(this, token);
  }

 protected:
  const Vtbl* table() const { return reinterpret_cast<const Vtbl*>(vtbl); }
};

// ICoreWebView2_5 to ICoreWebView2_21 : each the one before
// Slots the host never calls, named in their order so that ICoreWebView2_22's
// two stay in place; their parameters are left out (ComUnusedSlot).
using ComUnusedSlot = HRESULT(STDMETHODCALLTYPE*)();

#define ZOLVI_WEBVIEW2_UNUSED_VERSION(Interface, Base, ...) \
  struct Interface##Vtbl {                                  \
    Base##Vtbl base;                                        \
    ComUnusedSlot __VA_ARGS__;                              \
  };                                                        \
  struct Interface : Base {                                 \
    using Vtbl = Interface##Vtbl;                           \
  }

ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_5, ICoreWebView2_4, add_ClientCertificateRequested,
                              remove_ClientCertificateRequested);
ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_6, ICoreWebView2_5, OpenTaskManagerWindow);
ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_7, ICoreWebView2_6, PrintToPdf);
ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_8, ICoreWebView2_7, add_IsMutedChanged, remove_IsMutedChanged,
                              get_IsMuted, put_IsMuted, add_IsDocumentPlayingAudioChanged,
                              remove_IsDocumentPlayingAudioChanged, get_IsDocumentPlayingAudio);
ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_9, ICoreWebView2_8, add_IsDefaultDownloadDialogOpenChanged,
                              remove_IsDefaultDownloadDialogOpenChanged, get_IsDefaultDownloadDialogOpen,
                              OpenDefaultDownloadDialog, CloseDefaultDownloadDialog,
                              get_DefaultDownloadDialogCornerAlignment,
                              put_DefaultDownloadDialogCornerAlignment, get_DefaultDownloadDialogMargin,
                              put_DefaultDownloadDialogMargin);
ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_10, ICoreWebView2_9, add_BasicAuthenticationRequested,
                              remove_BasicAuthenticationRequested);
ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_11, ICoreWebView2_10, CallDevToolsProtocolMethodForSession,
                              add_ContextMenuRequested, remove_ContextMenuRequested);
ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_12, ICoreWebView2_11, add_StatusBarTextChanged,
                              remove_StatusBarTextChanged, get_StatusBarText);
ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_13, ICoreWebView2_12, get_Profile);
ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_14, ICoreWebView2_13, add_ServerCertificateErrorDetected,
                              remove_ServerCertificateErrorDetected, ClearServerCertificateErrorActions);
ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_15, ICoreWebView2_14, add_FaviconChanged, remove_FaviconChanged,
                              get_FaviconUri, GetFavicon);
ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_16, ICoreWebView2_15, Print, ShowPrintUI, PrintToPdfStream);
ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_17, ICoreWebView2_16, PostSharedBufferToScript);
ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_18, ICoreWebView2_17, add_LaunchingExternalUriScheme,
                              remove_LaunchingExternalUriScheme);
ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_19, ICoreWebView2_18, get_MemoryUsageTargetLevel,
                              put_MemoryUsageTargetLevel);
ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_20, ICoreWebView2_19, get_FrameId);
ZOLVI_WEBVIEW2_UNUSED_VERSION(ICoreWebView2_21, ICoreWebView2_20, ExecuteScriptWithResult);
#undef ZOLVI_WEBVIEW2_UNUSED_VERSION

// ICoreWebView2_22 : ICoreWebView2_21
// Filters that also see the requests of iframes of other origins and of
// workers; the older AddWebResourceRequestedFilter sees the page's and its
// same-origin frames' only.
struct ICoreWebView2_22Vtbl {
  ICoreWebView2_21Vtbl base;
  ComMethod<ICoreWebView2_22*, LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT,
            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS>
      AddWebResourceRequestedFilterWithRequestSourceKinds;
  ComMethod<ICoreWebView2_22*, LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT,
            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS>
      RemoveWebResourceRequestedFilterWithRequestSourceKinds;
};

struct ICoreWebView2_22 : ICoreWebView2_21 {
  using Vtbl = ICoreWebView2_22Vtbl;

  HRESULT AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS requestSourceKinds) {
    return table()->AddWebResourceRequestedFilterWithRequestSourceKinds(this, uri, resourceContext,
                                                                        requestSourceKinds);
  }
  HRESULT RemoveWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS requestSourceKinds) {
    return table()->RemoveWebResourceRequestedFilterWithRequestSourceKinds(this, uri, resourceContext,
                                                                           requestSourceKinds);
  }

 protected:
  const Vtbl* table() const { return reinterpret_cast<const Vtbl*>(vtbl); }
};

// ICoreWebView2ContentLoadingEventHandler : IUnknown
// Implemented by us with make_handler (com_handler.h); WebView2 calls Invoke
// when a navigation commits its new document, before any of its scripts runs.
struct ICoreWebView2ContentLoadingEventHandlerVtbl {
  ComUnknownSlots<ICoreWebView2ContentLoadingEventHandler> unknown;
  ComMethod<ICoreWebView2ContentLoadingEventHandler*, ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>
      Invoke;
};

struct ICoreWebView2ContentLoadingEventHandler
    : ComInterface<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2ContentLoadingEventHandlerVtbl> {
  HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) {
    return table()->Invoke(this, sender, args);
  }
};

// ICoreWebView2ContentLoadingEventArgs : IUnknown
struct ICoreWebView2ContentLoadingEventArgsVtbl {
  ComUnknownSlots<ICoreWebView2ContentLoadingEventArgs> unknown;
  ComMethod<ICoreWebView2ContentLoadingEventArgs*, BOOL*> get_IsErrorPage;
  ComMethod<ICoreWebView2ContentLoadingEventArgs*, UINT64*> get_NavigationId;
};

struct ICoreWebView2ContentLoadingEventArgs
    : ComInterface<ICoreWebView2ContentLoadingEventArgs, ICoreWebView2ContentLoadingEventArgsVtbl> {
  HRESULT get_IsErrorPage(BOOL* isErrorPage) { return table()->get_IsErrorPage(this, isErrorPage); }
  HRESULT get_NavigationId(UINT64* navigationId) { return table()->get_NavigationId(this, navigationId); }
};

// ICoreWebView2FrameContentLoadingEventHandler : IUnknown
// The same for an iframe, on its frame object (ICoreWebView2Frame2).
struct ICoreWebView2FrameContentLoadingEventHandlerVtbl {
  ComUnknownSlots<ICoreWebView2FrameContentLoadingEventHandler> unknown;
  ComMethod<ICoreWebView2FrameContentLoadingEventHandler*, ICoreWebView2Frame*,
            ICoreWebView2ContentLoadingEventArgs*>
      Invoke;
};

struct ICoreWebView2FrameContentLoadingEventHandler
    : ComInterface<ICoreWebView2FrameContentLoadingEventHandler,
                   ICoreWebView2FrameContentLoadingEventHandlerVtbl> {
  HRESULT Invoke(ICoreWebView2Frame* sender, ICoreWebView2ContentLoadingEventArgs* args) {
    return table()->Invoke(this, sender, args);
  }
};

// ICoreWebView2FrameCreatedEventHandler : IUnknown
// Implemented by us with make_handler (com_handler.h); WebView2 calls Invoke.
struct ICoreWebView2FrameCreatedEventHandlerVtbl {
  ComUnknownSlots<ICoreWebView2FrameCreatedEventHandler> unknown;
  ComMethod<ICoreWebView2FrameCreatedEventHandler*, ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs*>
      Invoke;
};

struct ICoreWebView2FrameCreatedEventHandler
    : ComInterface<ICoreWebView2FrameCreatedEventHandler, ICoreWebView2FrameCreatedEventHandlerVtbl> {
  HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2FrameCreatedEventArgs* args) {
    return table()->Invoke(this, sender, args);
  }
};

// ICoreWebView2FrameCreatedEventArgs : IUnknown
struct ICoreWebView2FrameCreatedEventArgsVtbl {
  ComUnknownSlots<ICoreWebView2FrameCreatedEventArgs> unknown;
  ComMethod<ICoreWebView2FrameCreatedEventArgs*, ICoreWebView2Frame**> get_Frame;
};

struct ICoreWebView2FrameCreatedEventArgs
    : ComInterface<ICoreWebView2FrameCreatedEventArgs, ICoreWebView2FrameCreatedEventArgsVtbl> {
  HRESULT get_Frame(ICoreWebView2Frame** value) { return table()->get_Frame(this, value); }
};

// ICoreWebView2Frame : IUnknown
// An iframe of the page, from FrameCreated.
struct ICoreWebView2FrameVtbl {
  ComUnknownSlots<ICoreWebView2Frame> unknown;
  ComMethod<ICoreWebView2Frame*, LPWSTR*> get_Name;
  ComMethod<ICoreWebView2Frame*, ICoreWebView2FrameNameChangedEventHandler*, EventRegistrationToken*>
      add_NameChanged;
  ComMethod<ICoreWebView2Frame*, EventRegistrationToken> remove_NameChanged;
  ComMethod<ICoreWebView2Frame*, LPCWSTR, VARIANT*, UINT32, LPCWSTR*> AddHostObjectToScriptWithOrigins;
  ComMethod<ICoreWebView2Frame*, LPCWSTR> RemoveHostObjectFromScript;
  ComMethod<ICoreWebView2Frame*, ICoreWebView2FrameDestroyedEventHandler*, EventRegistrationToken*>
      add_Destroyed;
  ComMethod<ICoreWebView2Frame*, EventRegistrationToken> remove_Destroyed;
  ComMethod<ICoreWebView2Frame*, BOOL*> IsDestroyed;
};

struct ICoreWebView2Frame : ComInterface<ICoreWebView2Frame, ICoreWebView2FrameVtbl> {
  HRESULT get_Name(LPWSTR* name) { return table()->get_Name(this, name); }
  HRESULT add_NameChanged(ICoreWebView2FrameNameChangedEventHandler* eventHandler,
                          EventRegistrationToken* token) {
    return table()->add_NameChanged(this, eventHandler, token);
  }
  HRESULT remove_NameChanged(EventRegistrationToken token) {
    return table()->remove_NameChanged(this, token);
  }
  HRESULT AddHostObjectToScriptWithOrigins(LPCWSTR name, VARIANT* object, UINT32 originsCount,
                                           LPCWSTR* origins) {
    return table()->AddHostObjectToScriptWithOrigins(this, name, object, originsCount, origins);
  }
  HRESULT RemoveHostObjectFromScript(LPCWSTR name) { return table()->RemoveHostObjectFromScript(this, name); }
  HRESULT add_Destroyed(ICoreWebView2FrameDestroyedEventHandler* eventHandler,
                        EventRegistrationToken* token) {
    return table()->add_Destroyed(this, eventHandler, token);
  }
  HRESULT remove_Destroyed(EventRegistrationToken token) { return table()->remove_Destroyed(this, token); }
  HRESULT IsDestroyed(BOOL* destroyed) { return table()->IsDestroyed(this, destroyed); }
};

// ICoreWebView2Frame2 : ICoreWebView2Frame
struct ICoreWebView2Frame2Vtbl {
  ICoreWebView2FrameVtbl base;
  ComMethod<ICoreWebView2Frame2*, ICoreWebView2FrameNavigationStartingEventHandler*, EventRegistrationToken*>
      add_NavigationStarting;
  ComMethod<ICoreWebView2Frame2*, EventRegistrationToken> remove_NavigationStarting;
  ComMethod<ICoreWebView2Frame2*, ICoreWebView2FrameContentLoadingEventHandler*, EventRegistrationToken*>
      add_ContentLoading;
  ComMethod<ICoreWebView2Frame2*, EventRegistrationToken> remove_ContentLoading;
  ComMethod<ICoreWebView2Frame2*, ICoreWebView2FrameNavigationCompletedEventHandler*, EventRegistrationToken*>
      add_NavigationCompleted;
  ComMethod<ICoreWebView2Frame2*, EventRegistrationToken> remove_NavigationCompleted;
  ComMethod<ICoreWebView2Frame2*, ICoreWebView2FrameDOMContentLoadedEventHandler*, EventRegistrationToken*>
      add_DOMContentLoaded;
  ComMethod<ICoreWebView2Frame2*, EventRegistrationToken> remove_DOMContentLoaded;
  ComMethod<ICoreWebView2Frame2*, LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*> ExecuteScript;
  ComMethod<ICoreWebView2Frame2*, LPCWSTR> PostWebMessageAsJson;
  ComMethod<ICoreWebView2Frame2*, LPCWSTR> PostWebMessageAsString;
  ComMethod<ICoreWebView2Frame2*, ICoreWebView2FrameWebMessageReceivedEventHandler*, EventRegistrationToken*>
      add_WebMessageReceived;
  ComMethod<ICoreWebView2Frame2*, EventRegistrationToken> remove_WebMessageReceived;
};

struct ICoreWebView2Frame2 : ICoreWebView2Frame {
  using Vtbl = ICoreWebView2Frame2Vtbl;

  HRESULT add_NavigationStarting(ICoreWebView2FrameNavigationStartingEventHandler* eventHandler,
                                 EventRegistrationToken* token) {
    return table()->add_NavigationStarting(this, eventHandler, token);
  }
  HRESULT remove_NavigationStarting(EventRegistrationToken token) {
    return table()->remove_NavigationStarting(this, token);
  }
  HRESULT add_ContentLoading(ICoreWebView2FrameContentLoadingEventHandler* eventHandler,
                             EventRegistrationToken* token) {
    return table()->add_ContentLoading(this, eventHandler, token);
  }
  HRESULT remove_ContentLoading(EventRegistrationToken token) {
    return table()->remove_ContentLoading(this, token);
  }
  HRESULT add_NavigationCompleted(ICoreWebView2FrameNavigationCompletedEventHandler* eventHandler,
                                  EventRegistrationToken* token) {
    return table()->add_NavigationCompleted(this, eventHandler, token);
  }
  HRESULT remove_NavigationCompleted(EventRegistrationToken token) {
    return table()->remove_NavigationCompleted(this, token);
  }
  HRESULT add_DOMContentLoaded(ICoreWebView2FrameDOMContentLoadedEventHandler* eventHandler,
                               EventRegistrationToken* token) {
    return table()->add_DOMContentLoaded(this, eventHandler, token);
  }
  HRESULT remove_DOMContentLoaded(EventRegistrationToken token) {
    return table()->remove_DOMContentLoaded(this, token);
  }
  HRESULT ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    return table()->ExecuteScript(this, javaScript, handler);
  }
  HRESULT PostWebMessageAsJson(LPCWSTR webMessageAsJson) {
    return table()->PostWebMessageAsJson(this, webMessageAsJson);
  }
  HRESULT PostWebMessageAsString(LPCWSTR webMessageAsString) {
    return table()->PostWebMessageAsString(this, webMessageAsString);
  }
  HRESULT add_WebMessageReceived(ICoreWebView2FrameWebMessageReceivedEventHandler* handler,
                                 EventRegistrationToken* token) {
    return table()->add_WebMessageReceived(this, handler, token);
  }
  HRESULT remove_WebMessageReceived(EventRegistrationToken token) {
    return table()->remove_WebMessageReceived(this, token);
  }

 protected:
  const Vtbl* table() const { return reinterpret_cast<const Vtbl*>(vtbl); }
};

// ICoreWebView2FrameWebMessageReceivedEventHandler : IUnknown
// Implemented by us with make_handler (com_handler.h); WebView2 calls Invoke.
struct ICoreWebView2FrameWebMessageReceivedEventHandlerVtbl {
  ComUnknownSlots<ICoreWebView2FrameWebMessageReceivedEventHandler> unknown;
  ComMethod<ICoreWebView2FrameWebMessageReceivedEventHandler*, ICoreWebView2Frame*,
            ICoreWebView2WebMessageReceivedEventArgs*>
      Invoke;
};

struct ICoreWebView2FrameWebMessageReceivedEventHandler
    : ComInterface<ICoreWebView2FrameWebMessageReceivedEventHandler,
                   ICoreWebView2FrameWebMessageReceivedEventHandlerVtbl> {
  HRESULT Invoke(ICoreWebView2Frame* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
    return table()->Invoke(this, sender, args);
  }
};

// ICoreWebView2Controller2 : ICoreWebView2Controller
struct ICoreWebView2Controller2Vtbl {
  ICoreWebView2ControllerVtbl base;
  ComMethod<ICoreWebView2Controller2*, COREWEBVIEW2_COLOR*> get_DefaultBackgroundColor;
  ComMethod<ICoreWebView2Controller2*, COREWEBVIEW2_COLOR> put_DefaultBackgroundColor;
};

struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  using Vtbl = ICoreWebView2Controller2Vtbl;

  HRESULT get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) {
    return table()->get_DefaultBackgroundColor(this, value);
  }
  HRESULT put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) {
    return table()->put_DefaultBackgroundColor(this, value);
  }

 protected:
  const Vtbl* table() const { return reinterpret_cast<const Vtbl*>(vtbl); }
};

// ICoreWebView2Controller3 : ICoreWebView2Controller2
struct ICoreWebView2Controller3Vtbl {
  ICoreWebView2Controller2Vtbl base;
  ComMethod<ICoreWebView2Controller3*, double*> get_RasterizationScale;
  ComMethod<ICoreWebView2Controller3*, double> put_RasterizationScale;
  ComMethod<ICoreWebView2Controller3*, BOOL*> get_ShouldDetectMonitorScaleChanges;
  ComMethod<ICoreWebView2Controller3*, BOOL> put_ShouldDetectMonitorScaleChanges;
  ComMethod<ICoreWebView2Controller3*, ICoreWebView2RasterizationScaleChangedEventHandler*,
            EventRegistrationToken*>
      add_RasterizationScaleChanged;
  ComMethod<ICoreWebView2Controller3*, EventRegistrationToken> remove_RasterizationScaleChanged;
  ComMethod<ICoreWebView2Controller3*, COREWEBVIEW2_BOUNDS_MODE*> get_BoundsMode;
  ComMethod<ICoreWebView2Controller3*, COREWEBVIEW2_BOUNDS_MODE> put_BoundsMode;
};

struct ICoreWebView2Controller3 : ICoreWebView2Controller2 {
  using Vtbl = ICoreWebView2Controller3Vtbl;

  HRESULT get_RasterizationScale(double* scale) { return table()->get_RasterizationScale(this, scale); }
  HRESULT put_RasterizationScale(double scale) { return table()->put_RasterizationScale(this, scale); }
  HRESULT get_ShouldDetectMonitorScaleChanges(BOOL* value) {
    return table()->get_ShouldDetectMonitorScaleChanges(this, value);
  }
  HRESULT put_ShouldDetectMonitorScaleChanges(BOOL value) {
    return table()->put_ShouldDetectMonitorScaleChanges(this, value);
  }
  HRESULT add_RasterizationScaleChanged(ICoreWebView2RasterizationScaleChangedEventHandler* eventHandler,
                                        EventRegistrationToken* token) {
    return table()->add_RasterizationScaleChanged(this, eventHandler, token);
  }
  HRESULT remove_RasterizationScaleChanged(EventRegistrationToken token) {
    return table()->remove_RasterizationScaleChanged(this, token);
  }
  HRESULT get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE* boundsMode) {
    return table()->get_BoundsMode(this, boundsMode);
  }
  HRESULT put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE boundsMode) {
    return table()->put_BoundsMode(this, boundsMode);
  }

 protected:
  const Vtbl* table() const { return reinterpret_cast<const Vtbl*>(vtbl); }
};

// ICoreWebView2Controller4 : ICoreWebView2Controller3
struct ICoreWebView2Controller4Vtbl {
  ICoreWebView2Controller3Vtbl base;
  ComMethod<ICoreWebView2Controller4*, BOOL*> get_AllowExternalDrop;
  ComMethod<ICoreWebView2Controller4*, BOOL> put_AllowExternalDrop;
};

struct ICoreWebView2Controller4 : ICoreWebView2Controller3 {
  using Vtbl = ICoreWebView2Controller4Vtbl;

  HRESULT get_AllowExternalDrop(BOOL* value) { return table()->get_AllowExternalDrop(this, value); }
  HRESULT put_AllowExternalDrop(BOOL value) { return table()->put_AllowExternalDrop(this, value); }

 protected:
  const Vtbl* table() const { return reinterpret_cast<const Vtbl*>(vtbl); }
};

// ICoreWebView2Settings2 : ICoreWebView2Settings
struct ICoreWebView2Settings2Vtbl {
  ICoreWebView2SettingsVtbl base;
  ComMethod<ICoreWebView2Settings2*, LPWSTR*> get_UserAgent;
  ComMethod<ICoreWebView2Settings2*, LPCWSTR> put_UserAgent;
};

struct ICoreWebView2Settings2 : ICoreWebView2Settings {
  using Vtbl = ICoreWebView2Settings2Vtbl;

  HRESULT get_UserAgent(LPWSTR* value) { return table()->get_UserAgent(this, value); }
  HRESULT put_UserAgent(LPCWSTR value) { return table()->put_UserAgent(this, value); }

 protected:
  const Vtbl* table() const { return reinterpret_cast<const Vtbl*>(vtbl); }
};

// ICoreWebView2Settings3 : ICoreWebView2Settings2
struct ICoreWebView2Settings3Vtbl {
  ICoreWebView2Settings2Vtbl base;
  ComMethod<ICoreWebView2Settings3*, BOOL*> get_AreBrowserAcceleratorKeysEnabled;
  ComMethod<ICoreWebView2Settings3*, BOOL> put_AreBrowserAcceleratorKeysEnabled;
};

struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
  using Vtbl = ICoreWebView2Settings3Vtbl;

  HRESULT get_AreBrowserAcceleratorKeysEnabled(BOOL* value) {
    return table()->get_AreBrowserAcceleratorKeysEnabled(this, value);
  }
  HRESULT put_AreBrowserAcceleratorKeysEnabled(BOOL value) {
    return table()->put_AreBrowserAcceleratorKeysEnabled(this, value);
  }

 protected:
  const Vtbl* table() const { return reinterpret_cast<const Vtbl*>(vtbl); }
};

// WebView2Loader.dll, which the host loads at run time from its own folder,
// and the exports it takes from it. The loader itself honours
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, WEBVIEW2_USER_DATA_FOLDER and
// WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS.
inline constexpr wchar_t kWebView2LoaderDll[] = L"WebView2Loader.dll";

// Starts creating an environment; the handler is invoked later, on this
// thread's message loop, with the environment or the error.
inline constexpr char kCreateCoreWebView2EnvironmentWithOptions[] =
    "CreateCoreWebView2EnvironmentWithOptions";
using CreateCoreWebView2EnvironmentWithOptionsFunction = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);

// The installed runtime's version, freed with CoTaskMemFree. Fails, or gives
// null, when no runtime is installed.
inline constexpr char kGetAvailableCoreWebView2BrowserVersionString[] =
    "GetAvailableCoreWebView2BrowserVersionString";
using GetAvailableCoreWebView2BrowserVersionStringFunction =
    HRESULT(STDAPICALLTYPE*)(PCWSTR browserExecutableFolder, LPWSTR* versionInfo);

// Compares two runtime versions: *result is below, at or above zero.
inline constexpr char kCompareBrowserVersions[] = "CompareBrowserVersions";
using CompareBrowserVersionsFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR version1, PCWSTR version2,
                                                                int* result);

// One of the exports above from the loaded loader, or null when it lacks it:
//   auto create = find_export<CreateCoreWebView2EnvironmentWithOptionsFunction>(
//       loader, kCreateCoreWebView2EnvironmentWithOptions);
template <typename Function>
Function find_export(HMODULE module, const char* name) {
  // Through void (*)(), which converts to any function pointer without a warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace zolvi::platform

// __uuidof() for each interface, so that ComPtr::As and IID_PPV_ARGS work.
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2Environment, 0xb96d755e, 0x0319, 0x4e92, 0xa2, 0x96, 0x23, 0x43,
                0x6f, 0x46, 0xa1, 0xfc)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2EnvironmentOptions, 0x2fde08a8, 0x1e9a, 0x4766, 0x8c, 0x05,
                0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 0x4e8a3389,
                0xc9d8, 0x4bd2, 0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 0x6c4819f3,
                0xc9b7, 0x4260, 0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2Controller, 0x4d00c0d1, 0x9434, 0x4eb6, 0x80, 0x78, 0x86, 0x97,
                0xa5, 0x60, 0x33, 0x4f)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2, 0x76eceacb, 0x0462, 0x4d94, 0xac, 0x83, 0x42, 0x3a, 0x67,
                0x93, 0x77, 0x5e)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2Settings, 0xe562e4f0, 0xd7fa, 0x43ac, 0x8d, 0x71, 0xc0, 0x51,
                0x50, 0x49, 0x9f, 0x00)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2Deferral, 0xc10e7f7b, 0xb585, 0x46f0, 0xa6, 0x23, 0x8b, 0xef,
                0xbf, 0x3e, 0x4e, 0xe0)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2WebResourceRequestedEventHandler, 0xab00b74c, 0x15f1, 0x4646,
                0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2WebResourceRequestedEventArgs, 0x453e667f, 0x12c7, 0x49d4, 0xbe,
                0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2WebResourceRequest, 0x97055cd4, 0x512c, 0x4264, 0x8b, 0x5f,
                0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2WebResourceResponse, 0xaafcc94f, 0xfa27, 0x48fd, 0x97, 0xdf,
                0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2HttpRequestHeaders, 0xe86cac0e, 0x5523, 0x465c, 0xb5, 0x36,
                0x8f, 0xb9, 0xfc, 0x8c, 0x8c, 0x60)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2HttpResponseHeaders, 0x03c5ff5a, 0x9b45, 0x4a88, 0x88, 0x1c,
                0x89, 0xa9, 0xf3, 0x28, 0x61, 0x9c)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2HttpHeadersCollectionIterator, 0x0702fc30, 0xf43b, 0x47bb, 0xab,
                0x52, 0xa4, 0x2c, 0xb5, 0x52, 0xad, 0x9f)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2WebMessageReceivedEventHandler, 0x57213f19, 0x00e6, 0x49fa,
                0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2WebMessageReceivedEventArgs, 0x0f99a40c, 0xe962, 0x4207, 0x9e,
                0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, 0xb99369f3,
                0x9b11, 0x47b5, 0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2ExecuteScriptCompletedHandler, 0x49511172, 0xcc67, 0x4bca, 0x99,
                0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2NavigationStartingEventHandler, 0x9adbe429, 0xf36d, 0x432b,
                0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2NavigationStartingEventArgs, 0x5b495469, 0xe119, 0x438a, 0x9b,
                0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2NavigationCompletedEventHandler, 0xd33a35bf, 0x1c49, 0x4f98,
                0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2NavigationCompletedEventArgs, 0x30d68b7d, 0x20d9, 0x4752, 0xa9,
                0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2DocumentTitleChangedEventHandler, 0xf5f2b923, 0x953e, 0x4042,
                0x9f, 0x95, 0xf3, 0xa1, 0x18, 0xe1, 0xaf, 0xd4)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2NewWindowRequestedEventHandler, 0xd4c185fe, 0xc81c, 0x4989,
                0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2NewWindowRequestedEventArgs, 0x34acb11c, 0xfc37, 0x4418, 0x91,
                0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2ProcessFailedEventHandler, 0x79e0aea4, 0x990b, 0x42d9, 0xaa,
                0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2ProcessFailedEventArgs, 0x8155a9a4, 0x1474, 0x4a86, 0x8c, 0xae,
                0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2ScriptDialogOpeningEventHandler, 0xef381bf9, 0xafa8, 0x4e37,
                0x91, 0xc4, 0x8a, 0xc4, 0x85, 0x24, 0xbd, 0xfb)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2ScriptDialogOpeningEventArgs, 0x7390bb70, 0xabe0, 0x4843, 0x95,
                0x29, 0xf1, 0x43, 0xb3, 0x1b, 0x03, 0xd6)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2WindowCloseRequestedEventHandler, 0x5c19e9e0, 0x092f, 0x486b,
                0xaf, 0xfa, 0xca, 0x82, 0x31, 0x91, 0x30, 0x39)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2_2, 0x9e8f0cf8, 0xe670, 0x4b5e, 0xb2, 0xbc, 0x73, 0xe0, 0x61,
                0xe3, 0x18, 0x4c)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2_3, 0xa0d6df20, 0x3b92, 0x416d, 0xaa, 0x0c, 0x43, 0x7a, 0x9c,
                0x72, 0x78, 0x57)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2_4, 0x20d02d59, 0x6df2, 0x42dc, 0xbd, 0x06, 0xf9, 0x8a, 0x69,
                0x4b, 0x13, 0x02)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2_22, 0xdb75dfc7, 0xa857, 0x4632, 0xa3, 0x98, 0x69, 0x69, 0xdd,
                0xe2, 0x6c, 0x0a)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2ContentLoadingEventHandler, 0x364471e7, 0xf2be, 0x4910, 0xbd,
                0xba, 0xd7, 0x20, 0x77, 0xd5, 0x1c, 0x4b)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2ContentLoadingEventArgs, 0x0c8a1275, 0x9b6b, 0x4901, 0x87, 0xad,
                0x70, 0xdf, 0x25, 0xba, 0xfa, 0x6e)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2FrameContentLoadingEventHandler, 0x0d6156f2, 0xd332, 0x49a7,
                0x9e, 0x03, 0x7d, 0x8f, 0x2f, 0xee, 0xee, 0x54)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2FrameCreatedEventHandler, 0x38059770, 0x9baa, 0x11eb, 0xa8,
                0xb3, 0x02, 0x42, 0xac, 0x13, 0x00, 0x03)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2FrameCreatedEventArgs, 0x4d6e7b5e, 0x9baa, 0x11eb, 0xa8, 0xb3,
                0x02, 0x42, 0xac, 0x13, 0x00, 0x03)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2Frame, 0xf1131a5e, 0x9ba9, 0x11eb, 0xa8, 0xb3, 0x02, 0x42, 0xac,
                0x13, 0x00, 0x03)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2Frame2, 0x7a6a5834, 0xd185, 0x4dbf, 0xb6, 0x3f, 0x4a, 0x9b,
                0xc4, 0x31, 0x07, 0xd4)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2FrameWebMessageReceivedEventHandler, 0xe371e005, 0x6d1d, 0x4517,
                0x93, 0x4b, 0xa8, 0xf1, 0x62, 0x9c, 0x62, 0xa5)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2Controller2, 0xc979903e, 0xd4ca, 0x4228, 0x92, 0xeb, 0x47, 0xee,
                0x3f, 0xa9, 0x6e, 0xab)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2Controller3, 0xf9614724, 0x5d2b, 0x41dc, 0xae, 0xf7, 0x73, 0xd6,
                0x2b, 0x51, 0x54, 0x3b)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2Controller4, 0x97d418d5, 0xa426, 0x4e49, 0xa1, 0x51, 0xe1, 0xa1,
                0x0f, 0x32, 0x7d, 0x9e)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2Settings2, 0xee9a0f68, 0xf46c, 0x4e32, 0xac, 0x23, 0xef, 0x8c,
                0xac, 0x22, 0x4d, 0x2a)
__CRT_UUID_DECL(zolvi::platform::ICoreWebView2Settings3, 0xfdb5ab74, 0xaf33, 0x4854, 0x84, 0xf0, 0x0a, 0x63,
                0x1d, 0xeb, 0x5e, 0xba)
