// The frames of one web view and the execution context of each frame's
// current document, as the backend reports them to the host.
//
// The runtime names the document that posted each message (its Source), in
// the top-level document or in an iframe (ICoreWebView2Frame2): a message
// from a document the frame did not show before starts a new context and
// ends the last one's. Answers for a document must never reach the one that
// replaces it, where any script could read them: a frame's context ends when
// the frame commits another document (ContentLoading, which comes before
// any script of that document runs, and comes for error pages too), or when
// the new document first calls, whichever comes first. A document that
// stays (the navigation was a download, a 204, or was cancelled) commits
// nothing and keeps its answers.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/web_view_backend.h"
#include "platform/windows/webview2.h"

namespace zolvi::platform {

class FrameTable {
 public:
  // The top-level document's frame.
  static constexpr std::string_view kMainFrame = "main";

  // `next_context` numbers the contexts of every table of one backend.
  FrameTable(std::string view, WebViewEvents& events, std::int64_t& next_context);
  FrameTable(const FrameTable&) = delete;
  FrameTable& operator=(const FrameTable&) = delete;

  // An iframe that posts to a frame object of its own; returns the name it
  // is reported under: "frame-1", "frame-2" and so on.
  std::string add_iframe(Microsoft::WRL::ComPtr<ICoreWebView2Frame2> frame);

  // `frame` committed a new document: the last one's context ends, and a
  // message of that document that comes late starts none.
  void document_committed(const std::string& frame);

  // Iframes that are gone: their contexts and addresses go with them.
  void forget_destroyed_frames();

  // Whether the host answered the document's own request, or it came from
  // the network: a document of the local origin that the host did not serve
  // is reported with an opaque origin ("null"), so that no call of it is
  // judged by the local origin.
  enum class Served { kByHost, kElsewhere };

  // A message from the document named `document` (the shim's draw) at
  // `source` in the frame `frame`: reports a new context when it is one, and
  // the frame's address. Returns the document's context; none for a frame
  // the table does not know.
  std::optional<std::int64_t> message_from(const std::string& frame, std::string source,
                                           const std::string& document, Served served);

  // Where an answer for `context` goes: the frame object (null for the
  // top-level document) and the document's name; none once the context is
  // gone.
  struct Recipient {
    ICoreWebView2Frame2* frame;
    const std::string& document;
  };
  std::optional<Recipient> recipient(std::int64_t context) const;

  // The web view is gone: every frame is forgotten, without reports; a new
  // web view of this view starts with an empty top-level frame.
  void clear();

 private:
  struct Frame {
    Microsoft::WRL::ComPtr<ICoreWebView2Frame2> frame;  // null for the main frame
    std::int64_t context = 0;                           // 0 before the document's first call
    std::string document;                               // the name the shim drew for that document
    std::string origin;
    std::deque<std::string> replaced;  // the names of the documents it showed before, the last few
  };

  void retire_context(const std::string& frame);
  // Keeps the name of a document the frame no longer shows, and only the
  // last few.
  static void remember_replaced(Frame& frame, std::string document);

  std::string view_;
  WebViewEvents& events_;
  std::int64_t& next_context_;
  std::map<std::string, Frame> frames_;
  std::map<std::int64_t, std::string> context_frames_;  // context → frame
  int next_frame_ = 1;
};

}  // namespace zolvi::platform
