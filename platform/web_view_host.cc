#include "platform/web_view_host.h"

#include <map>

#include "base/url.h"
#include "platform/web_view_backend.h"

namespace zolvi::platform {

namespace {

// A receiver is named, never written as script: letters, digits, "_" and
// "$", not starting with a digit.
bool is_plain_identifier(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// The table of the pages' contexts and frames, fed by the backend.
class WebViewHost::Events final : public WebViewEvents {
 public:
  explicit Events(WebViewHost& host) : host_(host) {}

  LocalRequestHandler local_content;

  void context_created(const std::string& scope, std::int64_t context, std::string frame,
                       std::string origin) override {
    Scope& table = scopes_[scope];
    // Context ids are unique within one renderer process only. While a
    // window moves to a document in another process, the old process can
    // still report a context of the document it is leaving, under an id the
    // new document's context already has. Such a late report names an origin
    // its frame no longer shows; it must not take the place of the context
    // that matches what the frame shows, or the new document's calls would
    // be judged by the old document.
    if (auto taken = table.contexts.find(context); taken != table.contexts.end()) {
      const Context& holder = contexts_.at(taken->second);
      if (shows_origin(table, holder.frame, holder.origin) && !shows_origin(table, frame, origin)) return;
      contexts_.erase(taken->second);
    }
    std::uint64_t handle = next_handle_++;
    table.contexts[context] = handle;
    contexts_[handle] = Context{scope, context, std::move(frame), std::move(origin)};
  }

  void context_destroyed(const std::string& scope, std::int64_t context) override {
    auto found = scopes_.find(scope);
    if (found == scopes_.end()) return;
    auto handle = found->second.contexts.find(context);
    if (handle == found->second.contexts.end()) return;
    contexts_.erase(handle->second);
    found->second.contexts.erase(handle);
  }

  void contexts_cleared(const std::string& scope) override {
    auto found = scopes_.find(scope);
    if (found == scopes_.end()) return;
    for (const auto& [context, handle] : found->second.contexts) contexts_.erase(handle);
    found->second.contexts.clear();
  }

  void scope_closed(const std::string& scope) override {
    contexts_cleared(scope);
    scopes_.erase(scope);
  }

  void frame_address(const std::string& scope, const std::string& frame, std::string url) override {
    if (url.empty()) {
      scopes_[scope].frames.erase(frame);
    } else {
      scopes_[scope].frames[frame] = std::move(url);
    }
  }

  void binding_called(const std::string& scope, std::int64_t context, std::string_view name,
                      std::string payload) override {
    auto binding = host_.bindings_.find(name);
    if (binding == host_.bindings_.end()) return;
    auto found = scopes_.find(scope);
    if (found == scopes_.end()) return;
    auto handle = found->second.contexts.find(context);
    if (handle == found->second.contexts.end()) return;  // a context never seen made: nothing to answer to
    const Context& made = contexts_.at(handle->second);

    BindingCall call;
    call.payload = std::move(payload);
    call.context = ContextHandle{handle->second};
    auto frame = found->second.frames.find(made.frame);
    // A frame's address and its context's origin disagree while the frame
    // moves to another document; the call then belongs to neither for sure.
    if (frame != found->second.frames.end() && shows_origin(found->second, made.frame, made.origin)) {
      call.frame_url = frame->second;
    }
    binding->second(call);
  }

  HttpReply local_request(std::string_view url) override {
    if (!local_content) return HttpReply{404, {}, {}};
    return local_content(url);
  }

  void deliver(const ContextHandle& handle, std::string_view receiver, std::string_view message) {
    auto context = contexts_.find(handle.id);
    if (context == contexts_.end() || !host_.backend_ || !is_plain_identifier(receiver)) return;
    nlohmann::json value = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return;
    host_.backend_->deliver(context->second.scope, context->second.context, receiver, value);
  }

 private:
  struct Scope {
    std::map<std::int64_t, std::uint64_t> contexts;  // runtime context id → handle
    std::map<std::string, std::string> frames;       // frame id → address
  };
  struct Context {
    std::string scope;
    std::int64_t context = 0;
    std::string frame;
    std::string origin;  // the context's security origin as the runtime reports it
  };

  // Whether `frame` of the scope is known and shows a document that a
  // context with `origin` can belong to: its address has that origin, or is
  // not an http(s) address at all (about:blank, data:, whose contexts' calls
  // are judged by that address).
  static bool shows_origin(const Scope& scope, const std::string& frame, const std::string& origin) {
    auto address = scope.frames.find(frame);
    if (address == scope.frames.end()) return false;
    std::string frame_origin = origin_of(address->second);
    return frame_origin.empty() || frame_origin == origin;
  }

  WebViewHost& host_;
  std::map<std::string, Scope> scopes_;
  std::map<std::uint64_t, Context> contexts_;
  std::uint64_t next_handle_ = 1;
};

WebViewHost::WebViewHost() : WebViewHost(WebViewBackend::create) {}

WebViewHost::WebViewHost(const std::function<std::unique_ptr<WebViewBackend>(WebViewEvents&)>& make_backend)
    : events_(std::make_unique<Events>(*this)), backend_(make_backend(*events_)) {}

WebViewHost::~WebViewHost() = default;

void WebViewHost::add_init_script(std::string source) { scripts_.push_back(std::move(source)); }

void WebViewHost::add_binding(std::string name, BindingHandler handler) {
  bindings_[std::move(name)] = std::move(handler);
}

void WebViewHost::deliver(const ContextHandle& context, std::string_view receiver, std::string_view message) {
  events_->deliver(context, receiver, message);
}

void WebViewHost::post(std::function<void()> task) { backend_->post(std::move(task)); }

Result<int> WebViewHost::run(std::function<Status()> on_ready) { return backend_->run(std::move(on_ready)); }

Status WebViewHost::open_window(WebViewOptions options) {
  events_->local_content = std::move(options.local_content);
  std::vector<std::string> bindings;
  for (const auto& [name, handler] : bindings_) bindings.push_back(name);
  return backend_->open_window(options, scripts_, bindings);
}

const std::string& WebViewHost::runtime_version() const { return backend_->runtime_version(); }

}  // namespace zolvi::platform
