#include "platform/windows/frame_table.h"

#include <algorithm>
#include <utility>

#include "base/url.h"

namespace zolvi::platform {

FrameTable::FrameTable(std::string view, WebViewEvents& events, std::int64_t& next_context)
    : view_(std::move(view)), events_(events), next_context_(next_context) {
  frames_[std::string(kMainFrame)] = Frame{};
}

std::string FrameTable::add_iframe(Microsoft::WRL::ComPtr<ICoreWebView2Frame2> frame) {
  std::string name = "frame-" + std::to_string(next_frame_++);
  frames_[name].frame = std::move(frame);
  return name;
}

namespace {

// How many replaced documents a frame remembers: enough for the messages
// still on their way from the last few.
constexpr std::size_t kReplacedDocuments = 8;

}  // namespace

void FrameTable::document_committed(const std::string& name) {
  auto found = frames_.find(name);
  if (found == frames_.end()) return;
  Frame& frame = found->second;
  retire_context(name);
  if (!frame.document.empty()) remember_replaced(frame, std::move(frame.document));
  frame.document.clear();
  frame.origin.clear();
}

void FrameTable::remember_replaced(Frame& frame, std::string document) {
  frame.replaced.push_back(std::move(document));
  if (frame.replaced.size() > kReplacedDocuments) frame.replaced.pop_front();
}

void FrameTable::forget_destroyed_frames() {
  for (auto it = frames_.begin(); it != frames_.end();) {
    BOOL destroyed = FALSE;
    if (!it->second.frame || FAILED(it->second.frame->IsDestroyed(&destroyed)) || !destroyed) {
      ++it;
      continue;
    }
    retire_context(it->first);
    events_.frame_address(view_, it->first, {});
    it = frames_.erase(it);
  }
}

std::optional<std::int64_t> FrameTable::message_from(const std::string& name, std::string source,
                                                     const std::string& document, Served served) {
  auto found = frames_.find(name);
  if (found == frames_.end()) return std::nullopt;
  Frame& frame = found->second;
  // A document the frame no longer shows: nothing answers it.
  if (std::find(frame.replaced.begin(), frame.replaced.end(), document) != frame.replaced.end())
    return std::nullopt;
  // A document the frame did not show before: a new context, and the last
  // one's is gone.
  std::string origin = served == Served::kByHost ? origin_of(source) : std::string("null");
  if (frame.context == 0 || frame.document != document || frame.origin != origin) {
    if (frame.context != 0 && frame.document != document) remember_replaced(frame, frame.document);
    retire_context(name);
    frame.context = next_context_++;
    frame.document = document;
    frame.origin = origin;
    context_frames_[frame.context] = name;
    events_.context_created(view_, frame.context, name, std::move(origin));
  }
  events_.frame_address(view_, name, std::move(source));
  return frame.context;
}

std::optional<FrameTable::Recipient> FrameTable::recipient(std::int64_t context) const {
  auto name = context_frames_.find(context);
  if (name == context_frames_.end()) return std::nullopt;
  auto found = frames_.find(name->second);
  if (found == frames_.end() || found->second.context != context) return std::nullopt;
  return Recipient{found->second.frame.Get(), found->second.document};
}

void FrameTable::clear() {
  frames_.clear();
  context_frames_.clear();
  frames_[std::string(kMainFrame)] = Frame{};
}

// The frame's current document is gone or going: its context ends.
void FrameTable::retire_context(const std::string& name) {
  auto found = frames_.find(name);
  if (found == frames_.end() || found->second.context == 0) return;
  context_frames_.erase(found->second.context);
  events_.context_destroyed(view_, found->second.context);
  found->second.context = 0;
}

}  // namespace zolvi::platform
