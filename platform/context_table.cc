#include "platform/context_table.h"

#include "base/url.h"

namespace zolvi::platform {

void ContextTable::context_created(const std::string& scope, std::int64_t context, std::string frame,
                                   std::string origin) {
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

void ContextTable::context_destroyed(const std::string& scope, std::int64_t context) {
  auto found = scopes_.find(scope);
  if (found == scopes_.end()) return;
  auto handle = found->second.contexts.find(context);
  if (handle == found->second.contexts.end()) return;
  contexts_.erase(handle->second);
  found->second.contexts.erase(handle);
}

void ContextTable::contexts_cleared(const std::string& scope) {
  auto found = scopes_.find(scope);
  if (found == scopes_.end()) return;
  for (const auto& [context, handle] : found->second.contexts) contexts_.erase(handle);
  found->second.contexts.clear();
}

void ContextTable::scope_closed(const std::string& scope) {
  contexts_cleared(scope);
  scopes_.erase(scope);
}

void ContextTable::frame_address(const std::string& scope, const std::string& frame, std::string url) {
  if (url.empty()) {
    scopes_[scope].frames.erase(frame);
  } else {
    scopes_[scope].frames[frame] = std::move(url);
  }
}

void ContextTable::frames_reported(const std::string& scope) {
  auto found = scopes_.find(scope);
  if (found == scopes_.end()) return;
  found->second.asking_frames = false;
  std::vector<HeldCall> held = std::move(found->second.held);
  found->second.held.clear();
  for (std::size_t i = 0; i < held.size(); ++i) {
    auto again = scopes_.find(scope);
    if (again == scopes_.end()) return;
    if (again->second.asking_frames) {
      // A held call asked again: what follows it waits once more.
      for (; i < held.size(); ++i) again->second.held.push_back(std::move(held[i]));
      return;
    }
    take_call(again->first, again->second, std::move(held[i]));
  }
}

void ContextTable::binding_called(const std::string& scope, std::int64_t context, std::string_view name,
                                  std::string payload) {
  if (bindings_.find(name) == bindings_.end()) return;
  auto found = scopes_.find(scope);
  if (found == scopes_.end()) return;
  auto handle = found->second.contexts.find(context);
  if (handle == found->second.contexts.end()) return;  // a context never seen made: nothing to answer to
  take_call(found->first, found->second, HeldCall{handle->second, std::string(name), std::move(payload)});
}

void ContextTable::take_call(const std::string& scope_name, Scope& scope, HeldCall call) {
  auto made = contexts_.find(call.context);
  if (made == contexts_.end()) return;  // gone while the call waited
  Context& context = made->second;
  bool ask = !scope.asking_frames && !context.frames_asked && ask_frames &&
             !shows_own_origin(scope, context.frame, context.origin);
  if (ask) {
    context.frames_asked = true;
    scope.asking_frames = true;
  }
  if (scope.asking_frames) {
    scope.held.push_back(std::move(call));
    if (ask) ask_frames(scope_name);
    return;
  }

  auto binding = bindings_.find(call.binding);
  if (binding == bindings_.end()) return;
  BindingCall judged;
  judged.payload = std::move(call.payload);
  judged.context = ContextHandle{call.context};
  auto frame = scope.frames.find(context.frame);
  // A frame's address and its context's origin disagree while the frame
  // moves to another document; the call then belongs to neither for sure.
  if (frame != scope.frames.end() && shows_origin(scope, context.frame, context.origin)) {
    judged.frame_url = frame->second;
  }
  binding->second(judged);
}

HttpReply ContextTable::local_request(std::string_view url) {
  if (!local_content) return HttpReply{404, {}, {}};
  return local_content(url);
}

std::optional<std::string> ContextTable::frame_origin(const Scope& scope, const std::string& frame) {
  auto address = scope.frames.find(frame);
  if (address == scope.frames.end()) return std::nullopt;
  return origin_of(address->second);
}

bool ContextTable::shows_origin(const Scope& scope, const std::string& frame, const std::string& origin) {
  auto shown = frame_origin(scope, frame);
  return shown && (shown->empty() || *shown == origin);
}

bool ContextTable::shows_own_origin(const Scope& scope, const std::string& frame, const std::string& origin) {
  auto shown = frame_origin(scope, frame);
  return shown && (*shown == origin || (shown->empty() && !origin.starts_with("http")));
}

std::optional<ContextTable::RuntimeContext> ContextTable::find(const ContextHandle& handle) const {
  auto context = contexts_.find(handle.id);
  if (context == contexts_.end()) return std::nullopt;
  return RuntimeContext{context->second.scope, context->second.context};
}

}  // namespace zolvi::platform
