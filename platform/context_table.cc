#include "platform/context_table.h"

#include "base/url.h"

namespace zolvi::platform {

void ContextTable::context_created(const std::string& view, std::int64_t context, std::string frame,
                                   std::string origin) {
  View& table = views_[view];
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
  contexts_[handle] = Context{view, context, std::move(frame), std::move(origin)};
}

void ContextTable::context_destroyed(const std::string& view, std::int64_t context) {
  auto found = views_.find(view);
  if (found == views_.end()) return;
  auto handle = found->second.contexts.find(context);
  if (handle == found->second.contexts.end()) return;
  contexts_.erase(handle->second);
  found->second.contexts.erase(handle);
}

void ContextTable::contexts_cleared(const std::string& view) {
  auto found = views_.find(view);
  if (found == views_.end()) return;
  for (const auto& [context, handle] : found->second.contexts) contexts_.erase(handle);
  found->second.contexts.clear();
}

void ContextTable::view_closed(const std::string& view) {
  contexts_cleared(view);
  views_.erase(view);
}

void ContextTable::frame_address(const std::string& view, const std::string& frame, std::string url) {
  if (url.empty()) {
    views_[view].frames.erase(frame);
  } else {
    views_[view].frames[frame] = std::move(url);
  }
}

void ContextTable::frames_reported(const std::string& view) {
  auto found = views_.find(view);
  if (found == views_.end()) return;
  found->second.asking_frames = false;
  std::vector<HeldCall> held = std::move(found->second.held);
  found->second.held.clear();
  for (std::size_t i = 0; i < held.size(); ++i) {
    auto again = views_.find(view);
    if (again == views_.end()) return;
    if (again->second.asking_frames) {
      // A held call asked again: what follows it waits once more.
      for (; i < held.size(); ++i) again->second.held.push_back(std::move(held[i]));
      return;
    }
    take_call(again->first, again->second, std::move(held[i]));
  }
}

void ContextTable::binding_called(const std::string& view, std::int64_t context, std::string_view name,
                                  std::string payload) {
  if (bindings_.find(name) == bindings_.end()) return;
  auto found = views_.find(view);
  if (found == views_.end()) return;
  auto handle = found->second.contexts.find(context);
  if (handle == found->second.contexts.end()) return;  // a context never seen made: nothing to answer to
  take_call(found->first, found->second, HeldCall{handle->second, std::string(name), std::move(payload)});
}

void ContextTable::take_call(const std::string& view_name, View& view, HeldCall call) {
  auto made = contexts_.find(call.context);
  if (made == contexts_.end()) return;  // gone while the call waited
  Context& context = made->second;
  bool ask = !view.asking_frames && !context.frames_asked && ask_frames &&
             !shows_own_origin(view, context.frame, context.origin);
  if (ask) {
    context.frames_asked = true;
    view.asking_frames = true;
  }
  if (view.asking_frames) {
    view.held.push_back(std::move(call));
    if (ask) ask_frames(view_name);
    return;
  }

  auto binding = bindings_.find(call.binding);
  if (binding == bindings_.end()) return;
  BindingCall judged;
  judged.payload = std::move(call.payload);
  judged.context = ContextHandle{call.context};
  auto frame = view.frames.find(context.frame);
  // A frame's address and its context's origin disagree while the frame
  // moves to another document; the call then belongs to neither for sure.
  if (frame != view.frames.end() && shows_origin(view, context.frame, context.origin)) {
    judged.frame_url = frame->second;
  }
  binding->second(judged);
}

HttpReply ContextTable::local_request(std::string_view url) {
  if (!local_content) return HttpReply{404, {}, {}};
  return local_content(url);
}

std::optional<std::string> ContextTable::frame_origin(const View& view, const std::string& frame) {
  auto address = view.frames.find(frame);
  if (address == view.frames.end()) return std::nullopt;
  return origin_of(address->second);
}

bool ContextTable::shows_origin(const View& view, const std::string& frame, const std::string& origin) {
  auto shown = frame_origin(view, frame);
  return shown && (shown->empty() || *shown == origin);
}

bool ContextTable::shows_own_origin(const View& view, const std::string& frame, const std::string& origin) {
  auto shown = frame_origin(view, frame);
  return shown && (*shown == origin || (shown->empty() && !origin.starts_with("http")));
}

std::optional<ContextTable::RuntimeContext> ContextTable::find(const ContextHandle& handle) const {
  auto context = contexts_.find(handle.id);
  if (context == contexts_.end()) return std::nullopt;
  return RuntimeContext{context->second.view, context->second.context};
}

}  // namespace zolvi::platform
