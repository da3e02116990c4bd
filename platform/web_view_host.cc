/*
 * Passes the application's calls on to a per-system backend or a task queue. The backend reports
 * page events into the context table, and deliver() looks up the same table to find where a
 * message goes. Scripts and binding names collect here until open_window hands them over.
 */
#include "platform/web_view_host.h"

#include "platform/context_table.h"
#include "platform/web_view_backend.h"

namespace zolvi::platform {

namespace {

// A receiver is named, never written as script: letters, digits, "_" and
// "$", not starting with a digit.
bool is_plain_identifier(std::string_view name) {
  // The empty test comes first because name[0] needs a character: "$a1" passes, "1a" and "a.b" do
  // not.
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

WebViewHost::WebViewHost() : WebViewHost(WebViewBackend::create) {}

WebViewHost::WebViewHost(const std::function<std::unique_ptr<WebViewBackend>(WebViewEvents&)>& make_backend)
    : contexts_(std::make_unique<ContextTable>(bindings_)), backend_(make_backend(*contexts_)) {
  // Set only now, since the callback uses backend_, which is built after the table it reports to.
  contexts_->ask_frames = [this](const std::string& view) { backend_->report_frames(view); };
}

// Defined here, where the types behind the unique_ptr members are complete.
WebViewHost::~WebViewHost() = default;

void WebViewHost::add_init_script(std::string source) { scripts_.push_back(std::move(source)); }

void WebViewHost::add_binding(std::string name, BindingHandler handler) {
  // A second handler under the same name replaces the first.
  bindings_[std::move(name)] = std::move(handler);
}

void WebViewHost::deliver(const ContextHandle& handle, std::string_view receiver,
                          const nlohmann::json& message) {
  // Handle ids are never reused, so an answer to a replaced document finds nothing, even if the
  // new one has the same runtime context number.
  auto context = contexts_->find(handle);
  if (!context || !backend_ || !is_plain_identifier(receiver)) return;
  backend_->deliver(context->view, context->context, receiver, message);
}

void WebViewHost::post(std::function<void()> task) { backend_->post(std::move(task)); }

void WebViewHost::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  backend_->post_after(delay, std::move(task));
}

void WebViewHost::schedule(std::function<void()> task) { tasks_.schedule(std::move(task)); }

TaskQueue::Ending WebViewHost::end_tasks(std::chrono::milliseconds grace) { return tasks_.end(grace); }

Result<int> WebViewHost::run(std::function<Status()> on_ready) { return backend_->run(std::move(on_ready)); }

Status WebViewHost::open_window(WebViewOptions options) {
  // Moved before the window opens, so the table can answer the first page's requests; the backend
  // must not use options.local_content.
  contexts_->local_content = std::move(options.local_content);
  std::vector<std::string> bindings;
  for (const auto& [name, handler] : bindings_) bindings.push_back(name);
  return backend_->open_window(options, scripts_, bindings);
}

}  // namespace zolvi::platform
