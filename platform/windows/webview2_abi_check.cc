// Compile-time proof that our WebView2 declarations match the runtime's ABI:
// every method sits in its vtable slot with its signature, every interface
// has its IID and extends the interface it should, and the small types have
// their size. The numbers and IID texts here are the ABI's; webview2.h lays
// the tables out, so a method declared out of order, left out or given the
// wrong parameter fails this file, not a call at run time.
//
// Nothing here runs; the file only has to compile.
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "platform/windows/webview2.h"

namespace zolvi::platform {
namespace {

// Whether the IID reads as text, lower case, as the ABI writes it.
constexpr bool iid_is(const IID& iid, std::string_view text) {
  constexpr char kDigits[] = "0123456789abcdef";
  char formatted[36] = {};
  std::size_t at = 0;
  auto put = [&](unsigned long long value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
      formatted[at++] = kDigits[(value >> shift) & 0xf];
  };
  put(iid.Data1, 8);
  formatted[at++] = '-';
  put(iid.Data2, 4);
  formatted[at++] = '-';
  put(iid.Data3, 4);
  formatted[at++] = '-';
  put(iid.Data4[0], 2);
  put(iid.Data4[1], 2);
  formatted[at++] = '-';
  for (int i = 2; i < 8; ++i) put(iid.Data4[i], 2);
  return std::string_view(formatted, sizeof formatted) == text;
}
static_assert(iid_is(IID{0x00000000, 0x0000, 0x0000, {0xc0, 0, 0, 0, 0, 0, 0, 0x46}},
                     "00000000-0000-0000-c000-000000000046"));

// Method sits in the slot (counted in pointers from the table's start, with
// IUnknown's three first) and both the table entry and the member that
// forwards to it take exactly the ABI's parameters.
#define ZOLVI_CHECK_SLOT(Interface, slot, Method, ...)                                               \
  static_assert(offsetof(Interface::Vtbl, Method) == (slot) * sizeof(void*),                         \
                #Interface "::" #Method " is not in slot " #slot);                                   \
  static_assert(std::is_same_v<decltype(Interface::Vtbl::Method),                                    \
                               HRESULT(STDMETHODCALLTYPE*)(Interface * __VA_OPT__(, ) __VA_ARGS__)>, \
                #Interface "::" #Method " has other parameters in its table entry");                 \
  static_assert(std::is_same_v<decltype(&Interface::Method), HRESULT (Interface::*)(__VA_ARGS__)>,   \
                #Interface "::" #Method " has other parameters than its table entry")

// An interface object is just the pointer to its table.
#define ZOLVI_CHECK_OBJECT(Interface)                              \
  static_assert(std::is_standard_layout_v<Interface>, #Interface); \
  static_assert(sizeof(Interface) == sizeof(void*), #Interface);   \
  static_assert(offsetof(Interface, vtbl) == 0, #Interface)

// Extends IUnknown: QueryInterface, AddRef and Release open the table.
#define ZOLVI_CHECK_ROOT(Interface)                                                                  \
  ZOLVI_CHECK_OBJECT(Interface);                                                                     \
  static_assert(offsetof(Interface::Vtbl, unknown) == 0, #Interface " does not open with IUnknown"); \
  static_assert(std::is_same_v<decltype(Interface::Vtbl::unknown), ComUnknownSlots<Interface>>, #Interface)

// Extends Base: Base's whole table opens this one.
#define ZOLVI_CHECK_EXTENDS(Interface, Base)                                                    \
  ZOLVI_CHECK_OBJECT(Interface);                                                                \
  static_assert(std::is_base_of_v<Base, Interface>, #Interface " does not extend " #Base);      \
  static_assert(offsetof(Interface::Vtbl, base) == 0, #Interface " does not open with " #Base); \
  static_assert(std::is_same_v<decltype(Interface::Vtbl::base), Base::Vtbl>, #Interface)

// IUnknown's own slots.
static_assert(offsetof(ComUnknownSlots<ICoreWebView2>, QueryInterface) == 0 * sizeof(void*));
static_assert(offsetof(ComUnknownSlots<ICoreWebView2>, AddRef) == 1 * sizeof(void*));
static_assert(offsetof(ComUnknownSlots<ICoreWebView2>, Release) == 2 * sizeof(void*));
static_assert(sizeof(ComUnknownSlots<ICoreWebView2>) == 3 * sizeof(void*));
static_assert(std::is_same_v<decltype(ComUnknownSlots<ICoreWebView2>::QueryInterface),
                             HRESULT(STDMETHODCALLTYPE*)(ICoreWebView2*, REFIID, void**)>);
static_assert(std::is_same_v<decltype(ComUnknownSlots<ICoreWebView2>::AddRef),
                             ULONG(STDMETHODCALLTYPE*)(ICoreWebView2*)>);
static_assert(std::is_same_v<decltype(ComUnknownSlots<ICoreWebView2>::Release),
                             ULONG(STDMETHODCALLTYPE*)(ICoreWebView2*)>);

// A struct holding one __int64 named value.
static_assert(sizeof(EventRegistrationToken) == 8);
static_assert(offsetof(EventRegistrationToken, value) == 0);
static_assert(std::is_same_v<decltype(EventRegistrationToken::value), __int64>);

// The loader's exports.
static_assert(
    std::is_same_v<CreateCoreWebView2EnvironmentWithOptionsFunction,
                   HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)>);
static_assert(std::is_same_v<GetAvailableCoreWebView2BrowserVersionStringFunction,
                             HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*)>);
static_assert(std::is_same_v<CompareBrowserVersionsFunction, HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, int*)>);

// Enumerations: 32 bits, and the values the ABI gives.
static_assert(sizeof(COREWEBVIEW2_BOUNDS_MODE) == 4);
static_assert(sizeof(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT) == 4);
static_assert(sizeof(COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND) == 4);
static_assert(sizeof(COREWEBVIEW2_COLOR) == 4);
static_assert(sizeof(COREWEBVIEW2_WEB_RESOURCE_CONTEXT) == 4);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL == 0);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT == 1);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET == 2);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE == 3);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA == 4);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT == 5);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT == 6);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST == 7);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH == 8);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK == 9);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE == 10);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET == 11);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST == 12);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE == 13);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING == 14);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT == 15);
static_assert(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER == 16);
static_assert(sizeof(COREWEBVIEW2_PROCESS_FAILED_KIND) == 4);
static_assert(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED == 0);
static_assert(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED == 1);
static_assert(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE == 2);
static_assert(COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED == 3);
static_assert(COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED == 4);
static_assert(COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED == 5);
static_assert(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED == 6);
static_assert(COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED == 7);
static_assert(COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED == 8);
static_assert(COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED == 9);
static_assert(sizeof(COREWEBVIEW2_SCRIPT_DIALOG_KIND) == 4);
static_assert(COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT == 0);
static_assert(COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM == 1);
static_assert(COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT == 2);
static_assert(COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD == 3);
static_assert(sizeof(COREWEBVIEW2_WEB_ERROR_STATUS) == 4);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN == 0);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT == 1);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED == 2);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS == 3);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED == 4);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID == 5);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE == 6);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT == 7);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE == 8);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED == 9);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET == 10);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED == 11);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT == 12);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED == 13);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED == 14);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED == 15);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR == 16);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED == 17);
static_assert(COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED == 18);
static_assert(sizeof(COREWEBVIEW2_MOVE_FOCUS_REASON) == 4);
static_assert(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC == 0);
static_assert(COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT == 1);
static_assert(COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS == 2);

ZOLVI_CHECK_ROOT(ICoreWebView2Environment);
ZOLVI_CHECK_ROOT(ICoreWebView2EnvironmentOptions);
ZOLVI_CHECK_ROOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler);
ZOLVI_CHECK_ROOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler);
ZOLVI_CHECK_ROOT(ICoreWebView2Controller);
ZOLVI_CHECK_ROOT(ICoreWebView2);
ZOLVI_CHECK_ROOT(ICoreWebView2Settings);
ZOLVI_CHECK_ROOT(ICoreWebView2Deferral);
ZOLVI_CHECK_ROOT(ICoreWebView2WebResourceRequestedEventHandler);
ZOLVI_CHECK_ROOT(ICoreWebView2WebResourceRequestedEventArgs);
ZOLVI_CHECK_ROOT(ICoreWebView2WebResourceRequest);
ZOLVI_CHECK_ROOT(ICoreWebView2WebResourceResponse);
ZOLVI_CHECK_ROOT(ICoreWebView2HttpRequestHeaders);
ZOLVI_CHECK_ROOT(ICoreWebView2HttpResponseHeaders);
ZOLVI_CHECK_ROOT(ICoreWebView2HttpHeadersCollectionIterator);
ZOLVI_CHECK_ROOT(ICoreWebView2WebMessageReceivedEventHandler);
ZOLVI_CHECK_ROOT(ICoreWebView2WebMessageReceivedEventArgs);
ZOLVI_CHECK_ROOT(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler);
ZOLVI_CHECK_ROOT(ICoreWebView2ExecuteScriptCompletedHandler);
ZOLVI_CHECK_ROOT(ICoreWebView2NavigationStartingEventHandler);
ZOLVI_CHECK_ROOT(ICoreWebView2NavigationStartingEventArgs);
ZOLVI_CHECK_ROOT(ICoreWebView2NavigationCompletedEventHandler);
ZOLVI_CHECK_ROOT(ICoreWebView2NavigationCompletedEventArgs);
ZOLVI_CHECK_ROOT(ICoreWebView2DocumentTitleChangedEventHandler);
ZOLVI_CHECK_ROOT(ICoreWebView2NewWindowRequestedEventHandler);
ZOLVI_CHECK_ROOT(ICoreWebView2NewWindowRequestedEventArgs);
ZOLVI_CHECK_ROOT(ICoreWebView2ProcessFailedEventHandler);
ZOLVI_CHECK_ROOT(ICoreWebView2ProcessFailedEventArgs);
ZOLVI_CHECK_ROOT(ICoreWebView2ScriptDialogOpeningEventHandler);
ZOLVI_CHECK_ROOT(ICoreWebView2ScriptDialogOpeningEventArgs);
ZOLVI_CHECK_ROOT(ICoreWebView2WindowCloseRequestedEventHandler);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_2, ICoreWebView2);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_3, ICoreWebView2_2);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_4, ICoreWebView2_3);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_5, ICoreWebView2_4);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_6, ICoreWebView2_5);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_7, ICoreWebView2_6);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_8, ICoreWebView2_7);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_9, ICoreWebView2_8);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_10, ICoreWebView2_9);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_11, ICoreWebView2_10);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_12, ICoreWebView2_11);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_13, ICoreWebView2_12);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_14, ICoreWebView2_13);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_15, ICoreWebView2_14);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_16, ICoreWebView2_15);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_17, ICoreWebView2_16);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_18, ICoreWebView2_17);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_19, ICoreWebView2_18);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_20, ICoreWebView2_19);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_21, ICoreWebView2_20);
ZOLVI_CHECK_EXTENDS(ICoreWebView2_22, ICoreWebView2_21);
ZOLVI_CHECK_ROOT(ICoreWebView2ContentLoadingEventHandler);
ZOLVI_CHECK_ROOT(ICoreWebView2ContentLoadingEventArgs);
ZOLVI_CHECK_ROOT(ICoreWebView2FrameContentLoadingEventHandler);
ZOLVI_CHECK_ROOT(ICoreWebView2FrameCreatedEventHandler);
ZOLVI_CHECK_ROOT(ICoreWebView2FrameCreatedEventArgs);
ZOLVI_CHECK_ROOT(ICoreWebView2Frame);
ZOLVI_CHECK_EXTENDS(ICoreWebView2Frame2, ICoreWebView2Frame);
ZOLVI_CHECK_ROOT(ICoreWebView2FrameWebMessageReceivedEventHandler);
ZOLVI_CHECK_EXTENDS(ICoreWebView2Controller2, ICoreWebView2Controller);
ZOLVI_CHECK_EXTENDS(ICoreWebView2Controller3, ICoreWebView2Controller2);
ZOLVI_CHECK_EXTENDS(ICoreWebView2Controller4, ICoreWebView2Controller3);
ZOLVI_CHECK_EXTENDS(ICoreWebView2Settings2, ICoreWebView2Settings);
ZOLVI_CHECK_EXTENDS(ICoreWebView2Settings3, ICoreWebView2Settings2);

// ICoreWebView2Environment : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2Environment), "b96d755e-0319-4e92-a296-23436f46a1fc"),
              "ICoreWebView2Environment has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2Environment, 3, CreateCoreWebView2Controller, HWND,
                 ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*);
ZOLVI_CHECK_SLOT(ICoreWebView2Environment, 4, CreateWebResourceResponse, IStream*, int, LPCWSTR, LPCWSTR,
                 ICoreWebView2WebResourceResponse**);
ZOLVI_CHECK_SLOT(ICoreWebView2Environment, 5, get_BrowserVersionString, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2Environment, 6, add_NewBrowserVersionAvailable,
                 ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2Environment, 7, remove_NewBrowserVersionAvailable, EventRegistrationToken);
static_assert(sizeof(ICoreWebView2EnvironmentVtbl) == 8 * sizeof(void*));

// ICoreWebView2EnvironmentOptions : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2EnvironmentOptions), "2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5"),
              "ICoreWebView2EnvironmentOptions has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2EnvironmentOptions, 3, get_AdditionalBrowserArguments, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2EnvironmentOptions, 4, put_AdditionalBrowserArguments, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2EnvironmentOptions, 5, get_Language, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2EnvironmentOptions, 6, put_Language, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2EnvironmentOptions, 7, get_TargetCompatibleBrowserVersion, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2EnvironmentOptions, 8, put_TargetCompatibleBrowserVersion, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2EnvironmentOptions, 9, get_AllowSingleSignOnUsingOSPrimaryAccount, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2EnvironmentOptions, 10, put_AllowSingleSignOnUsingOSPrimaryAccount, BOOL);
static_assert(sizeof(ICoreWebView2EnvironmentOptionsVtbl) == 11 * sizeof(void*));

// ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler),
                     "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d"),
              "ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 3, Invoke, HRESULT,
                 ICoreWebView2Environment*);
static_assert(sizeof(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl) == 4 * sizeof(void*));

// ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler),
                     "6c4819f3-c9b7-4260-8127-c9f5bde7f68c"),
              "ICoreWebView2CreateCoreWebView2ControllerCompletedHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 3, Invoke, HRESULT,
                 ICoreWebView2Controller*);
static_assert(sizeof(ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl) == 4 * sizeof(void*));

// ICoreWebView2Controller : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2Controller), "4d00c0d1-9434-4eb6-8078-8697a560334f"),
              "ICoreWebView2Controller has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 3, get_IsVisible, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 4, put_IsVisible, BOOL);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 5, get_Bounds, RECT*);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 6, put_Bounds, RECT);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 7, get_ZoomFactor, double*);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 8, put_ZoomFactor, double);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 9, add_ZoomFactorChanged,
                 ICoreWebView2ZoomFactorChangedEventHandler*, EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 10, remove_ZoomFactorChanged, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 11, SetBoundsAndZoomFactor, RECT, double);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 12, MoveFocus, COREWEBVIEW2_MOVE_FOCUS_REASON);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 13, add_MoveFocusRequested,
                 ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 14, remove_MoveFocusRequested, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 15, add_GotFocus, ICoreWebView2FocusChangedEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 16, remove_GotFocus, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 17, add_LostFocus, ICoreWebView2FocusChangedEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 18, remove_LostFocus, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 19, add_AcceleratorKeyPressed,
                 ICoreWebView2AcceleratorKeyPressedEventHandler*, EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 20, remove_AcceleratorKeyPressed, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 21, get_ParentWindow, HWND*);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 22, put_ParentWindow, HWND);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 23, NotifyParentWindowPositionChanged);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 24, Close);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller, 25, get_CoreWebView2, ICoreWebView2**);
static_assert(sizeof(ICoreWebView2ControllerVtbl) == 26 * sizeof(void*));

// ICoreWebView2 : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2), "76eceacb-0462-4d94-ac83-423a6793775e"),
              "ICoreWebView2 has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2, 3, get_Settings, ICoreWebView2Settings**);
ZOLVI_CHECK_SLOT(ICoreWebView2, 4, get_Source, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 5, Navigate, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2, 6, NavigateToString, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2, 7, add_NavigationStarting, ICoreWebView2NavigationStartingEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 8, remove_NavigationStarting, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2, 9, add_ContentLoading, ICoreWebView2ContentLoadingEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 10, remove_ContentLoading, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2, 11, add_SourceChanged, ICoreWebView2SourceChangedEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 12, remove_SourceChanged, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2, 13, add_HistoryChanged, ICoreWebView2HistoryChangedEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 14, remove_HistoryChanged, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2, 15, add_NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 16, remove_NavigationCompleted, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2, 17, add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 18, remove_FrameNavigationStarting, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2, 19, add_FrameNavigationCompleted,
                 ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 20, remove_FrameNavigationCompleted, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2, 21, add_ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 22, remove_ScriptDialogOpening, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2, 23, add_PermissionRequested, ICoreWebView2PermissionRequestedEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 24, remove_PermissionRequested, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2, 25, add_ProcessFailed, ICoreWebView2ProcessFailedEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 26, remove_ProcessFailed, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2, 27, AddScriptToExecuteOnDocumentCreated, LPCWSTR,
                 ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 28, RemoveScriptToExecuteOnDocumentCreated, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2, 29, ExecuteScript, LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 30, CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                 ICoreWebView2CapturePreviewCompletedHandler*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 31, Reload);
ZOLVI_CHECK_SLOT(ICoreWebView2, 32, PostWebMessageAsJson, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2, 33, PostWebMessageAsString, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2, 34, add_WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 35, remove_WebMessageReceived, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2, 36, CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR,
                 ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 37, get_BrowserProcessId, UINT32*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 38, get_CanGoBack, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 39, get_CanGoForward, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 40, GoBack);
ZOLVI_CHECK_SLOT(ICoreWebView2, 41, GoForward);
ZOLVI_CHECK_SLOT(ICoreWebView2, 42, GetDevToolsProtocolEventReceiver, LPCWSTR,
                 ICoreWebView2DevToolsProtocolEventReceiver**);
ZOLVI_CHECK_SLOT(ICoreWebView2, 43, Stop);
ZOLVI_CHECK_SLOT(ICoreWebView2, 44, add_NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 45, remove_NewWindowRequested, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2, 46, add_DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 47, remove_DocumentTitleChanged, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2, 48, get_DocumentTitle, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 49, AddHostObjectToScript, LPCWSTR, VARIANT*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 50, RemoveHostObjectFromScript, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2, 51, OpenDevToolsWindow);
ZOLVI_CHECK_SLOT(ICoreWebView2, 52, add_ContainsFullScreenElementChanged,
                 ICoreWebView2ContainsFullScreenElementChangedEventHandler*, EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 53, remove_ContainsFullScreenElementChanged, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2, 54, get_ContainsFullScreenElement, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 55, add_WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 56, remove_WebResourceRequested, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2, 57, AddWebResourceRequestedFilter, LPCWSTR,
                 COREWEBVIEW2_WEB_RESOURCE_CONTEXT);
ZOLVI_CHECK_SLOT(ICoreWebView2, 58, RemoveWebResourceRequestedFilter, LPCWSTR,
                 COREWEBVIEW2_WEB_RESOURCE_CONTEXT);
ZOLVI_CHECK_SLOT(ICoreWebView2, 59, add_WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2, 60, remove_WindowCloseRequested, EventRegistrationToken);
static_assert(sizeof(ICoreWebView2Vtbl) == 61 * sizeof(void*));

// ICoreWebView2Settings : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2Settings), "e562e4f0-d7fa-43ac-8d71-c05150499f00"),
              "ICoreWebView2Settings has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 3, get_IsScriptEnabled, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 4, put_IsScriptEnabled, BOOL);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 5, get_IsWebMessageEnabled, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 6, put_IsWebMessageEnabled, BOOL);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 7, get_AreDefaultScriptDialogsEnabled, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 8, put_AreDefaultScriptDialogsEnabled, BOOL);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 9, get_IsStatusBarEnabled, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 10, put_IsStatusBarEnabled, BOOL);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 11, get_AreDevToolsEnabled, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 12, put_AreDevToolsEnabled, BOOL);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 13, get_AreDefaultContextMenusEnabled, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 14, put_AreDefaultContextMenusEnabled, BOOL);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 15, get_AreHostObjectsAllowed, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 16, put_AreHostObjectsAllowed, BOOL);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 17, get_IsZoomControlEnabled, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 18, put_IsZoomControlEnabled, BOOL);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 19, get_IsBuiltInErrorPageEnabled, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings, 20, put_IsBuiltInErrorPageEnabled, BOOL);
static_assert(sizeof(ICoreWebView2SettingsVtbl) == 21 * sizeof(void*));

// ICoreWebView2Deferral : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2Deferral), "c10e7f7b-b585-46f0-a623-8befbf3e4ee0"),
              "ICoreWebView2Deferral has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2Deferral, 3, Complete);
static_assert(sizeof(ICoreWebView2DeferralVtbl) == 4 * sizeof(void*));

// ICoreWebView2WebResourceRequestedEventHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2WebResourceRequestedEventHandler),
                     "ab00b74c-15f1-4646-80e8-e76341d25d71"),
              "ICoreWebView2WebResourceRequestedEventHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceRequestedEventHandler, 3, Invoke, ICoreWebView2*,
                 ICoreWebView2WebResourceRequestedEventArgs*);
static_assert(sizeof(ICoreWebView2WebResourceRequestedEventHandlerVtbl) == 4 * sizeof(void*));

// ICoreWebView2WebResourceRequestedEventArgs : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2WebResourceRequestedEventArgs),
                     "453e667f-12c7-49d4-be6d-ddbe7956f57a"),
              "ICoreWebView2WebResourceRequestedEventArgs has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceRequestedEventArgs, 3, get_Request,
                 ICoreWebView2WebResourceRequest**);
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceRequestedEventArgs, 4, get_Response,
                 ICoreWebView2WebResourceResponse**);
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceRequestedEventArgs, 5, put_Response,
                 ICoreWebView2WebResourceResponse*);
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceRequestedEventArgs, 6, GetDeferral, ICoreWebView2Deferral**);
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceRequestedEventArgs, 7, get_ResourceContext,
                 COREWEBVIEW2_WEB_RESOURCE_CONTEXT*);
static_assert(sizeof(ICoreWebView2WebResourceRequestedEventArgsVtbl) == 8 * sizeof(void*));

// ICoreWebView2WebResourceRequest : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2WebResourceRequest), "97055cd4-512c-4264-8b5f-e3f446cea6a5"),
              "ICoreWebView2WebResourceRequest has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceRequest, 3, get_Uri, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceRequest, 4, put_Uri, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceRequest, 5, get_Method, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceRequest, 6, put_Method, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceRequest, 7, get_Content, IStream**);
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceRequest, 8, put_Content, IStream*);
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceRequest, 9, get_Headers, ICoreWebView2HttpRequestHeaders**);
static_assert(sizeof(ICoreWebView2WebResourceRequestVtbl) == 10 * sizeof(void*));

// ICoreWebView2WebResourceResponse : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2WebResourceResponse), "aafcc94f-fa27-48fd-97df-830ef75aaec9"),
              "ICoreWebView2WebResourceResponse has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceResponse, 3, get_Content, IStream**);
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceResponse, 4, put_Content, IStream*);
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceResponse, 5, get_Headers, ICoreWebView2HttpResponseHeaders**);
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceResponse, 6, get_StatusCode, int*);
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceResponse, 7, put_StatusCode, int);
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceResponse, 8, get_ReasonPhrase, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2WebResourceResponse, 9, put_ReasonPhrase, LPCWSTR);
static_assert(sizeof(ICoreWebView2WebResourceResponseVtbl) == 10 * sizeof(void*));

// ICoreWebView2HttpRequestHeaders : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2HttpRequestHeaders), "e86cac0e-5523-465c-b536-8fb9fc8c8c60"),
              "ICoreWebView2HttpRequestHeaders has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2HttpRequestHeaders, 3, GetHeader, LPCWSTR, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2HttpRequestHeaders, 4, GetHeaders, LPCWSTR,
                 ICoreWebView2HttpHeadersCollectionIterator**);
ZOLVI_CHECK_SLOT(ICoreWebView2HttpRequestHeaders, 5, Contains, LPCWSTR, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2HttpRequestHeaders, 6, SetHeader, LPCWSTR, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2HttpRequestHeaders, 7, RemoveHeader, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2HttpRequestHeaders, 8, GetIterator,
                 ICoreWebView2HttpHeadersCollectionIterator**);
static_assert(sizeof(ICoreWebView2HttpRequestHeadersVtbl) == 9 * sizeof(void*));

// ICoreWebView2HttpResponseHeaders : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2HttpResponseHeaders), "03c5ff5a-9b45-4a88-881c-89a9f328619c"),
              "ICoreWebView2HttpResponseHeaders has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2HttpResponseHeaders, 3, AppendHeader, LPCWSTR, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2HttpResponseHeaders, 4, Contains, LPCWSTR, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2HttpResponseHeaders, 5, GetHeader, LPCWSTR, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2HttpResponseHeaders, 6, GetHeaders, LPCWSTR,
                 ICoreWebView2HttpHeadersCollectionIterator**);
ZOLVI_CHECK_SLOT(ICoreWebView2HttpResponseHeaders, 7, GetIterator,
                 ICoreWebView2HttpHeadersCollectionIterator**);
static_assert(sizeof(ICoreWebView2HttpResponseHeadersVtbl) == 8 * sizeof(void*));

// ICoreWebView2HttpHeadersCollectionIterator : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2HttpHeadersCollectionIterator),
                     "0702fc30-f43b-47bb-ab52-a42cb552ad9f"),
              "ICoreWebView2HttpHeadersCollectionIterator has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2HttpHeadersCollectionIterator, 3, GetCurrentHeader, LPWSTR*, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2HttpHeadersCollectionIterator, 4, get_HasCurrentHeader, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2HttpHeadersCollectionIterator, 5, MoveNext, BOOL*);
static_assert(sizeof(ICoreWebView2HttpHeadersCollectionIteratorVtbl) == 6 * sizeof(void*));

// ICoreWebView2WebMessageReceivedEventHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2WebMessageReceivedEventHandler),
                     "57213f19-00e6-49fa-8e07-898ea01ecbd2"),
              "ICoreWebView2WebMessageReceivedEventHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2WebMessageReceivedEventHandler, 3, Invoke, ICoreWebView2*,
                 ICoreWebView2WebMessageReceivedEventArgs*);
static_assert(sizeof(ICoreWebView2WebMessageReceivedEventHandlerVtbl) == 4 * sizeof(void*));

// ICoreWebView2WebMessageReceivedEventArgs : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2WebMessageReceivedEventArgs),
                     "0f99a40c-e962-4207-9e92-e3d542eff849"),
              "ICoreWebView2WebMessageReceivedEventArgs has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2WebMessageReceivedEventArgs, 3, get_Source, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2WebMessageReceivedEventArgs, 4, get_WebMessageAsJson, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2WebMessageReceivedEventArgs, 5, TryGetWebMessageAsString, LPWSTR*);
static_assert(sizeof(ICoreWebView2WebMessageReceivedEventArgsVtbl) == 6 * sizeof(void*));

// ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler),
                     "b99369f3-9b11-47b5-bc6f-8e7895fcea17"),
              "ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, 3, Invoke, HRESULT,
                 LPCWSTR);
static_assert(sizeof(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandlerVtbl) ==
              4 * sizeof(void*));

// ICoreWebView2ExecuteScriptCompletedHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2ExecuteScriptCompletedHandler),
                     "49511172-cc67-4bca-9923-137112f4c4cc"),
              "ICoreWebView2ExecuteScriptCompletedHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2ExecuteScriptCompletedHandler, 3, Invoke, HRESULT, LPCWSTR);
static_assert(sizeof(ICoreWebView2ExecuteScriptCompletedHandlerVtbl) == 4 * sizeof(void*));

// ICoreWebView2NavigationStartingEventHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2NavigationStartingEventHandler),
                     "9adbe429-f36d-432b-9ddc-f8881fbd76e3"),
              "ICoreWebView2NavigationStartingEventHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2NavigationStartingEventHandler, 3, Invoke, ICoreWebView2*,
                 ICoreWebView2NavigationStartingEventArgs*);
static_assert(sizeof(ICoreWebView2NavigationStartingEventHandlerVtbl) == 4 * sizeof(void*));

// ICoreWebView2NavigationStartingEventArgs : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2NavigationStartingEventArgs),
                     "5b495469-e119-438a-9b18-7604f25f2e49"),
              "ICoreWebView2NavigationStartingEventArgs has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2NavigationStartingEventArgs, 3, get_Uri, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2NavigationStartingEventArgs, 4, get_IsUserInitiated, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2NavigationStartingEventArgs, 5, get_IsRedirected, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2NavigationStartingEventArgs, 6, get_RequestHeaders,
                 ICoreWebView2HttpRequestHeaders**);
ZOLVI_CHECK_SLOT(ICoreWebView2NavigationStartingEventArgs, 7, get_Cancel, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2NavigationStartingEventArgs, 8, put_Cancel, BOOL);
ZOLVI_CHECK_SLOT(ICoreWebView2NavigationStartingEventArgs, 9, get_NavigationId, UINT64*);
static_assert(sizeof(ICoreWebView2NavigationStartingEventArgsVtbl) == 10 * sizeof(void*));

// ICoreWebView2NavigationCompletedEventHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2NavigationCompletedEventHandler),
                     "d33a35bf-1c49-4f98-93ab-006e0533fe1c"),
              "ICoreWebView2NavigationCompletedEventHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2NavigationCompletedEventHandler, 3, Invoke, ICoreWebView2*,
                 ICoreWebView2NavigationCompletedEventArgs*);
static_assert(sizeof(ICoreWebView2NavigationCompletedEventHandlerVtbl) == 4 * sizeof(void*));

// ICoreWebView2NavigationCompletedEventArgs : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2NavigationCompletedEventArgs),
                     "30d68b7d-20d9-4752-a9ca-ec8448fbb5c1"),
              "ICoreWebView2NavigationCompletedEventArgs has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2NavigationCompletedEventArgs, 3, get_IsSuccess, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2NavigationCompletedEventArgs, 4, get_WebErrorStatus,
                 COREWEBVIEW2_WEB_ERROR_STATUS*);
ZOLVI_CHECK_SLOT(ICoreWebView2NavigationCompletedEventArgs, 5, get_NavigationId, UINT64*);
static_assert(sizeof(ICoreWebView2NavigationCompletedEventArgsVtbl) == 6 * sizeof(void*));

// ICoreWebView2DocumentTitleChangedEventHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2DocumentTitleChangedEventHandler),
                     "f5f2b923-953e-4042-9f95-f3a118e1afd4"),
              "ICoreWebView2DocumentTitleChangedEventHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2DocumentTitleChangedEventHandler, 3, Invoke, ICoreWebView2*, IUnknown*);
static_assert(sizeof(ICoreWebView2DocumentTitleChangedEventHandlerVtbl) == 4 * sizeof(void*));

// ICoreWebView2NewWindowRequestedEventHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2NewWindowRequestedEventHandler),
                     "d4c185fe-c81c-4989-97af-2d3fa7ab5651"),
              "ICoreWebView2NewWindowRequestedEventHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2NewWindowRequestedEventHandler, 3, Invoke, ICoreWebView2*,
                 ICoreWebView2NewWindowRequestedEventArgs*);
static_assert(sizeof(ICoreWebView2NewWindowRequestedEventHandlerVtbl) == 4 * sizeof(void*));

// ICoreWebView2NewWindowRequestedEventArgs : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2NewWindowRequestedEventArgs),
                     "34acb11c-fc37-4418-9132-f9c21d1eafb9"),
              "ICoreWebView2NewWindowRequestedEventArgs has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2NewWindowRequestedEventArgs, 3, get_Uri, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2NewWindowRequestedEventArgs, 4, put_NewWindow, ICoreWebView2*);
ZOLVI_CHECK_SLOT(ICoreWebView2NewWindowRequestedEventArgs, 5, get_NewWindow, ICoreWebView2**);
ZOLVI_CHECK_SLOT(ICoreWebView2NewWindowRequestedEventArgs, 6, put_Handled, BOOL);
ZOLVI_CHECK_SLOT(ICoreWebView2NewWindowRequestedEventArgs, 7, get_Handled, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2NewWindowRequestedEventArgs, 8, get_IsUserInitiated, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2NewWindowRequestedEventArgs, 9, GetDeferral, ICoreWebView2Deferral**);
ZOLVI_CHECK_SLOT(ICoreWebView2NewWindowRequestedEventArgs, 10, get_WindowFeatures,
                 ICoreWebView2WindowFeatures**);
static_assert(sizeof(ICoreWebView2NewWindowRequestedEventArgsVtbl) == 11 * sizeof(void*));

// ICoreWebView2ProcessFailedEventHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2ProcessFailedEventHandler),
                     "79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1"),
              "ICoreWebView2ProcessFailedEventHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2ProcessFailedEventHandler, 3, Invoke, ICoreWebView2*,
                 ICoreWebView2ProcessFailedEventArgs*);
static_assert(sizeof(ICoreWebView2ProcessFailedEventHandlerVtbl) == 4 * sizeof(void*));

// ICoreWebView2ProcessFailedEventArgs : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2ProcessFailedEventArgs), "8155a9a4-1474-4a86-8cae-151b0fa6b8ca"),
              "ICoreWebView2ProcessFailedEventArgs has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2ProcessFailedEventArgs, 3, get_ProcessFailedKind,
                 COREWEBVIEW2_PROCESS_FAILED_KIND*);
static_assert(sizeof(ICoreWebView2ProcessFailedEventArgsVtbl) == 4 * sizeof(void*));

// ICoreWebView2ScriptDialogOpeningEventHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2ScriptDialogOpeningEventHandler),
                     "ef381bf9-afa8-4e37-91c4-8ac48524bdfb"),
              "ICoreWebView2ScriptDialogOpeningEventHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2ScriptDialogOpeningEventHandler, 3, Invoke, ICoreWebView2*,
                 ICoreWebView2ScriptDialogOpeningEventArgs*);
static_assert(sizeof(ICoreWebView2ScriptDialogOpeningEventHandlerVtbl) == 4 * sizeof(void*));

// ICoreWebView2ScriptDialogOpeningEventArgs : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2ScriptDialogOpeningEventArgs),
                     "7390bb70-abe0-4843-9529-f143b31b03d6"),
              "ICoreWebView2ScriptDialogOpeningEventArgs has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, 3, get_Uri, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, 4, get_Kind, COREWEBVIEW2_SCRIPT_DIALOG_KIND*);
ZOLVI_CHECK_SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, 5, get_Message, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, 6, Accept);
ZOLVI_CHECK_SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, 7, get_DefaultText, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, 8, get_ResultText, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, 9, put_ResultText, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, 10, GetDeferral, ICoreWebView2Deferral**);
static_assert(sizeof(ICoreWebView2ScriptDialogOpeningEventArgsVtbl) == 11 * sizeof(void*));

// ICoreWebView2WindowCloseRequestedEventHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2WindowCloseRequestedEventHandler),
                     "5c19e9e0-092f-486b-affa-ca8231913039"),
              "ICoreWebView2WindowCloseRequestedEventHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2WindowCloseRequestedEventHandler, 3, Invoke, ICoreWebView2*, IUnknown*);
static_assert(sizeof(ICoreWebView2WindowCloseRequestedEventHandlerVtbl) == 4 * sizeof(void*));

// ICoreWebView2_2 : ICoreWebView2
static_assert(iid_is(__uuidof(ICoreWebView2_2), "9e8f0cf8-e670-4b5e-b2bc-73e061e3184c"),
              "ICoreWebView2_2 has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2_2, 61, add_WebResourceResponseReceived,
                 ICoreWebView2WebResourceResponseReceivedEventHandler*, EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2_2, 62, remove_WebResourceResponseReceived, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2_2, 63, NavigateWithWebResourceRequest, ICoreWebView2WebResourceRequest*);
ZOLVI_CHECK_SLOT(ICoreWebView2_2, 64, add_DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2_2, 65, remove_DOMContentLoaded, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2_2, 66, get_CookieManager, ICoreWebView2CookieManager**);
ZOLVI_CHECK_SLOT(ICoreWebView2_2, 67, get_Environment, ICoreWebView2Environment**);
static_assert(sizeof(ICoreWebView2_2Vtbl) == 68 * sizeof(void*));

// ICoreWebView2_3 : ICoreWebView2_2
static_assert(iid_is(__uuidof(ICoreWebView2_3), "a0d6df20-3b92-416d-aa0c-437a9c727857"),
              "ICoreWebView2_3 has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2_3, 68, TrySuspend, ICoreWebView2TrySuspendCompletedHandler*);
ZOLVI_CHECK_SLOT(ICoreWebView2_3, 69, Resume);
ZOLVI_CHECK_SLOT(ICoreWebView2_3, 70, get_IsSuspended, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2_3, 71, SetVirtualHostNameToFolderMapping, LPCWSTR, LPCWSTR,
                 COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND);
ZOLVI_CHECK_SLOT(ICoreWebView2_3, 72, ClearVirtualHostNameToFolderMapping, LPCWSTR);
static_assert(sizeof(ICoreWebView2_3Vtbl) == 73 * sizeof(void*));

// ICoreWebView2_4 : ICoreWebView2_3
static_assert(iid_is(__uuidof(ICoreWebView2_4), "20d02d59-6df2-42dc-bd06-f98a694b1302"),
              "ICoreWebView2_4 has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2_4, 73, add_FrameCreated, ICoreWebView2FrameCreatedEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2_4, 74, remove_FrameCreated, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2_4, 75, add_DownloadStarting, ICoreWebView2DownloadStartingEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2_4, 76, remove_DownloadStarting, EventRegistrationToken);
static_assert(sizeof(ICoreWebView2_4Vtbl) == 77 * sizeof(void*));

// ICoreWebView2_5 to ICoreWebView2_21: slots the host never calls, each in
// its place (the table entry of a slot that is never called has no
// parameters of ours to check).
#define ZOLVI_CHECK_UNUSED_SLOT(Interface, slot, Method)                     \
  static_assert(offsetof(Interface::Vtbl, Method) == (slot) * sizeof(void*), \
                #Interface "::" #Method " is not in slot " #slot)
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_5, 77, add_ClientCertificateRequested);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_5, 78, remove_ClientCertificateRequested);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_6, 79, OpenTaskManagerWindow);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_7, 80, PrintToPdf);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_8, 81, add_IsMutedChanged);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_8, 82, remove_IsMutedChanged);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_8, 83, get_IsMuted);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_8, 84, put_IsMuted);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_8, 85, add_IsDocumentPlayingAudioChanged);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_8, 86, remove_IsDocumentPlayingAudioChanged);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_8, 87, get_IsDocumentPlayingAudio);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_9, 88, add_IsDefaultDownloadDialogOpenChanged);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_9, 89, remove_IsDefaultDownloadDialogOpenChanged);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_9, 90, get_IsDefaultDownloadDialogOpen);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_9, 91, OpenDefaultDownloadDialog);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_9, 92, CloseDefaultDownloadDialog);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_9, 93, get_DefaultDownloadDialogCornerAlignment);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_9, 94, put_DefaultDownloadDialogCornerAlignment);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_9, 95, get_DefaultDownloadDialogMargin);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_9, 96, put_DefaultDownloadDialogMargin);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_10, 97, add_BasicAuthenticationRequested);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_10, 98, remove_BasicAuthenticationRequested);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_11, 99, CallDevToolsProtocolMethodForSession);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_11, 100, add_ContextMenuRequested);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_11, 101, remove_ContextMenuRequested);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_12, 102, add_StatusBarTextChanged);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_12, 103, remove_StatusBarTextChanged);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_12, 104, get_StatusBarText);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_13, 105, get_Profile);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_14, 106, add_ServerCertificateErrorDetected);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_14, 107, remove_ServerCertificateErrorDetected);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_14, 108, ClearServerCertificateErrorActions);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_15, 109, add_FaviconChanged);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_15, 110, remove_FaviconChanged);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_15, 111, get_FaviconUri);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_15, 112, GetFavicon);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_16, 113, Print);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_16, 114, ShowPrintUI);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_16, 115, PrintToPdfStream);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_17, 116, PostSharedBufferToScript);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_18, 117, add_LaunchingExternalUriScheme);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_18, 118, remove_LaunchingExternalUriScheme);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_19, 119, get_MemoryUsageTargetLevel);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_19, 120, put_MemoryUsageTargetLevel);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_20, 121, get_FrameId);
ZOLVI_CHECK_UNUSED_SLOT(ICoreWebView2_21, 122, ExecuteScriptWithResult);
#undef ZOLVI_CHECK_UNUSED_SLOT
static_assert(sizeof(ICoreWebView2_21Vtbl) == 123 * sizeof(void*));

// ICoreWebView2_22 : ICoreWebView2_21
static_assert(iid_is(__uuidof(ICoreWebView2_22), "db75dfc7-a857-4632-a398-6969dde26c0a"),
              "ICoreWebView2_22 has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2_22, 123, AddWebResourceRequestedFilterWithRequestSourceKinds, LPCWSTR,
                 COREWEBVIEW2_WEB_RESOURCE_CONTEXT, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS);
ZOLVI_CHECK_SLOT(ICoreWebView2_22, 124, RemoveWebResourceRequestedFilterWithRequestSourceKinds, LPCWSTR,
                 COREWEBVIEW2_WEB_RESOURCE_CONTEXT, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS);
static_assert(sizeof(ICoreWebView2_22Vtbl) == 125 * sizeof(void*));
static_assert(sizeof(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS) == 4);
static_assert(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT == 1);
static_assert(static_cast<unsigned>(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL) == 0xffffffffu);

// ICoreWebView2ContentLoadingEventHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2ContentLoadingEventHandler),
                     "364471e7-f2be-4910-bdba-d72077d51c4b"),
              "ICoreWebView2ContentLoadingEventHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2ContentLoadingEventHandler, 3, Invoke, ICoreWebView2*,
                 ICoreWebView2ContentLoadingEventArgs*);
static_assert(sizeof(ICoreWebView2ContentLoadingEventHandlerVtbl) == 4 * sizeof(void*));

// ICoreWebView2ContentLoadingEventArgs : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2ContentLoadingEventArgs), "0c8a1275-9b6b-4901-87ad-70df25bafa6e"),
              "ICoreWebView2ContentLoadingEventArgs has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2ContentLoadingEventArgs, 3, get_IsErrorPage, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2ContentLoadingEventArgs, 4, get_NavigationId, UINT64*);
static_assert(sizeof(ICoreWebView2ContentLoadingEventArgsVtbl) == 5 * sizeof(void*));

// ICoreWebView2FrameContentLoadingEventHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2FrameContentLoadingEventHandler),
                     "0d6156f2-d332-49a7-9e03-7d8f2feeee54"),
              "ICoreWebView2FrameContentLoadingEventHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2FrameContentLoadingEventHandler, 3, Invoke, ICoreWebView2Frame*,
                 ICoreWebView2ContentLoadingEventArgs*);
static_assert(sizeof(ICoreWebView2FrameContentLoadingEventHandlerVtbl) == 4 * sizeof(void*));

// ICoreWebView2FrameCreatedEventHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2FrameCreatedEventHandler), "38059770-9baa-11eb-a8b3-0242ac130003"),
              "ICoreWebView2FrameCreatedEventHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2FrameCreatedEventHandler, 3, Invoke, ICoreWebView2*,
                 ICoreWebView2FrameCreatedEventArgs*);
static_assert(sizeof(ICoreWebView2FrameCreatedEventHandlerVtbl) == 4 * sizeof(void*));

// ICoreWebView2FrameCreatedEventArgs : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2FrameCreatedEventArgs), "4d6e7b5e-9baa-11eb-a8b3-0242ac130003"),
              "ICoreWebView2FrameCreatedEventArgs has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2FrameCreatedEventArgs, 3, get_Frame, ICoreWebView2Frame**);
static_assert(sizeof(ICoreWebView2FrameCreatedEventArgsVtbl) == 4 * sizeof(void*));

// ICoreWebView2Frame : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2Frame), "f1131a5e-9ba9-11eb-a8b3-0242ac130003"),
              "ICoreWebView2Frame has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2Frame, 3, get_Name, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame, 4, add_NameChanged, ICoreWebView2FrameNameChangedEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame, 5, remove_NameChanged, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame, 6, AddHostObjectToScriptWithOrigins, LPCWSTR, VARIANT*, UINT32,
                 LPCWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame, 7, RemoveHostObjectFromScript, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame, 8, add_Destroyed, ICoreWebView2FrameDestroyedEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame, 9, remove_Destroyed, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame, 10, IsDestroyed, BOOL*);
static_assert(sizeof(ICoreWebView2FrameVtbl) == 11 * sizeof(void*));

// ICoreWebView2Frame2 : ICoreWebView2Frame
static_assert(iid_is(__uuidof(ICoreWebView2Frame2), "7a6a5834-d185-4dbf-b63f-4a9bc43107d4"),
              "ICoreWebView2Frame2 has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2Frame2, 11, add_NavigationStarting,
                 ICoreWebView2FrameNavigationStartingEventHandler*, EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame2, 12, remove_NavigationStarting, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame2, 13, add_ContentLoading, ICoreWebView2FrameContentLoadingEventHandler*,
                 EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame2, 14, remove_ContentLoading, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame2, 15, add_NavigationCompleted,
                 ICoreWebView2FrameNavigationCompletedEventHandler*, EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame2, 16, remove_NavigationCompleted, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame2, 17, add_DOMContentLoaded,
                 ICoreWebView2FrameDOMContentLoadedEventHandler*, EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame2, 18, remove_DOMContentLoaded, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame2, 19, ExecuteScript, LPCWSTR,
                 ICoreWebView2ExecuteScriptCompletedHandler*);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame2, 20, PostWebMessageAsJson, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame2, 21, PostWebMessageAsString, LPCWSTR);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame2, 22, add_WebMessageReceived,
                 ICoreWebView2FrameWebMessageReceivedEventHandler*, EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2Frame2, 23, remove_WebMessageReceived, EventRegistrationToken);
static_assert(sizeof(ICoreWebView2Frame2Vtbl) == 24 * sizeof(void*));

// ICoreWebView2FrameWebMessageReceivedEventHandler : IUnknown
static_assert(iid_is(__uuidof(ICoreWebView2FrameWebMessageReceivedEventHandler),
                     "e371e005-6d1d-4517-934b-a8f1629c62a5"),
              "ICoreWebView2FrameWebMessageReceivedEventHandler has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2FrameWebMessageReceivedEventHandler, 3, Invoke, ICoreWebView2Frame*,
                 ICoreWebView2WebMessageReceivedEventArgs*);
static_assert(sizeof(ICoreWebView2FrameWebMessageReceivedEventHandlerVtbl) == 4 * sizeof(void*));

// ICoreWebView2Controller2 : ICoreWebView2Controller
static_assert(iid_is(__uuidof(ICoreWebView2Controller2), "c979903e-d4ca-4228-92eb-47ee3fa96eab"),
              "ICoreWebView2Controller2 has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2Controller2, 26, get_DefaultBackgroundColor, COREWEBVIEW2_COLOR*);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller2, 27, put_DefaultBackgroundColor, COREWEBVIEW2_COLOR);
static_assert(sizeof(ICoreWebView2Controller2Vtbl) == 28 * sizeof(void*));

// ICoreWebView2Controller3 : ICoreWebView2Controller2
static_assert(iid_is(__uuidof(ICoreWebView2Controller3), "f9614724-5d2b-41dc-aef7-73d62b51543b"),
              "ICoreWebView2Controller3 has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2Controller3, 28, get_RasterizationScale, double*);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller3, 29, put_RasterizationScale, double);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller3, 30, get_ShouldDetectMonitorScaleChanges, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller3, 31, put_ShouldDetectMonitorScaleChanges, BOOL);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller3, 32, add_RasterizationScaleChanged,
                 ICoreWebView2RasterizationScaleChangedEventHandler*, EventRegistrationToken*);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller3, 33, remove_RasterizationScaleChanged, EventRegistrationToken);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller3, 34, get_BoundsMode, COREWEBVIEW2_BOUNDS_MODE*);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller3, 35, put_BoundsMode, COREWEBVIEW2_BOUNDS_MODE);
static_assert(sizeof(ICoreWebView2Controller3Vtbl) == 36 * sizeof(void*));

// ICoreWebView2Controller4 : ICoreWebView2Controller3
static_assert(iid_is(__uuidof(ICoreWebView2Controller4), "97d418d5-a426-4e49-a151-e1a10f327d9e"),
              "ICoreWebView2Controller4 has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2Controller4, 36, get_AllowExternalDrop, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2Controller4, 37, put_AllowExternalDrop, BOOL);
static_assert(sizeof(ICoreWebView2Controller4Vtbl) == 38 * sizeof(void*));

// ICoreWebView2Settings2 : ICoreWebView2Settings
static_assert(iid_is(__uuidof(ICoreWebView2Settings2), "ee9a0f68-f46c-4e32-ac23-ef8cac224d2a"),
              "ICoreWebView2Settings2 has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2Settings2, 21, get_UserAgent, LPWSTR*);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings2, 22, put_UserAgent, LPCWSTR);
static_assert(sizeof(ICoreWebView2Settings2Vtbl) == 23 * sizeof(void*));

// ICoreWebView2Settings3 : ICoreWebView2Settings2
static_assert(iid_is(__uuidof(ICoreWebView2Settings3), "fdb5ab74-af33-4854-84f0-0a631deb5eba"),
              "ICoreWebView2Settings3 has another IID");
ZOLVI_CHECK_SLOT(ICoreWebView2Settings3, 23, get_AreBrowserAcceleratorKeysEnabled, BOOL*);
ZOLVI_CHECK_SLOT(ICoreWebView2Settings3, 24, put_AreBrowserAcceleratorKeysEnabled, BOOL);
static_assert(sizeof(ICoreWebView2Settings3Vtbl) == 25 * sizeof(void*));

}  // namespace
}  // namespace zolvi::platform
