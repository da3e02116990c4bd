#include "app/app.h"

#include "app/client_grants.h"
#include "app/window_setup.h"
#include "base/build_settings.h"
#include "base/bundle_type.h"
#include "platform/runtime_missing_dialog.h"

namespace zolvi::app {

namespace {

constexpr std::string_view kRuntimeMissing = "Could not find the webview runtime, make sure it is installed";

}  // namespace

App::App(ShellConfig config, std::vector<std::string> arguments)
    : config_(std::move(config)),
      arguments_(std::move(arguments)),
      local_origin_("http://" + std::string(settings::kLocalHost)) {}

// Members go in reverse order of declaration: the bridge, then the host, then the content handler
// that the host's windows point to.
App::~App() = default;

Result<std::unique_ptr<App>> App::build(const std::vector<bridge::Plugin>& plugins, ShellConfig config,
                                        std::vector<std::string> arguments) {
  std::unique_ptr<App> app(new App(std::move(config), std::move(arguments)));
  App& self = *app;
  self.local_content_ =
      std::make_unique<content::LocalContentHandler>(self.config_.assets, self.local_origin_);

  // The script bridge: its scripts go into every document, its binding
  // carries every call, and answers go back into the calling context as data.
  const std::string label = self.config_.windows.empty() ? "main" : self.config_.windows.front().label;
  self.bridge_ = std::make_unique<bridge::Bridge>(bridge::Bridge::Options{
      .app = {self.config_.package.name, self.config_.package.version, self.config_.identifier,
              std::string(bundle_type_name(current_bundle_type()))},
      .local_host = std::string(settings::kLocalHost),
      .start_url = self.config_.windows.empty() ? self.local_origin_ + "/"
                                                : self.start_url(self.config_.windows.front()),
      .labels = {label, label},
      .global = self.config_.global_bridge ? bridge::GlobalBridge::kOn : bridge::GlobalBridge::kOff,
      .grants = &compiled_grant_table(),
      .post = [host = &self.host_](std::function<void()> task) { host->post(std::move(task)); },
      .post_after = [host = &self.host_](
                        std::chrono::milliseconds delay,
                        std::function<void()> task) { host->post_after(delay, std::move(task)); },
      .background = [host = &self.host_](std::function<void()> task) { host->schedule(std::move(task)); },
      .progress_windows = &self.progress_windows_,
  });
  for (const bridge::Plugin& plugin : plugins) {
    Status added = self.bridge_->add_plugin(plugin, self.arguments_);
    if (!added) {
      return make_error("failed to set up the plug-in settings entry \"" + plugin.name +
                        "\": " + added.error());
    }
  }
  for (std::string& script : self.bridge_->page_scripts()) self.host_.add_init_script(std::move(script));
  self.host_.add_binding(
      std::string(bridge::kBridgeBinding), [app = &self, label](const platform::BindingCall& call) {
        platform::ContextHandle context = call.context;
        app->bridge_->handle(call.payload, bridge::Caller{call.frame_url, label, label, context.id},
                             [host = &app->host_, context](const nlohmann::json& message) {
                               host->deliver(context, bridge::kBridgeReceiver, message);
                             });
      });

  // The one look for an installed runtime; its answer is kept.
  self.runtime_ = platform::find_webview_runtime();
  return app;
}

// An empty url and "index.html" both give the root, and "about.html" gives local_origin_ +
// "/about.html". The slash is added here, so the url should not begin with one.
std::string App::start_url(const WindowSpec& window) const {
  if (window.url.empty() || window.url == "index.html") return local_origin_ + "/";
  return local_origin_ + "/" + window.url;
}

Status App::open_windows() {
  for (const WindowSpec& window : config_.windows) {
    // Checked before the runtime, so a configuration that creates no window needs none.
    if (!window.create) continue;
    if (!runtime_) {
      platform::show_runtime_missing_dialog();
      return make_error(std::string(kRuntimeMissing));
    }
    auto options = web_view_options(config_, window, start_url(window));
    if (!options) return options.take_error();
    options->runtime = *runtime_;
    options->local_host = std::string(settings::kLocalHost);
    options->local_content = [handler = local_content_.get()](std::string_view url) {
      return handler->answer(url);
    };
    options->trusted_origin = local_origin_;
    // The first failure ends the loop, and later windows are not tried.
    if (Status opened = host_.open_window(std::move(*options)); !opened) return opened;
  }
  return {};
}

Result<int> App::run_loop() {
  // Keeps the set-up message apart from the host's own, so that the two kinds of failure get
  // different prefixes below.
  std::optional<std::string> setup_failure;
  auto status = host_.run([this, &setup_failure]() -> Status {
    Status opened = open_windows();
    if (!opened) setup_failure = opened.error();
    return opened;
  });
  if (status) return status;
  if (setup_failure) return make_error("Failed to setup app: runtime error: " + *setup_failure);
  return make_error("error while running application: " + status.error());
}

void App::schedule(std::function<void()> task) { host_.schedule(std::move(task)); }

TaskQueue::Ending App::end_tasks(std::chrono::milliseconds grace) { return host_.end_tasks(grace); }

}  // namespace zolvi::app
