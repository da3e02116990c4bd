#include "shell/app.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/build_settings.h"
#include "platform/app_data.h"
#include "platform/browser_arguments.h"
#include "platform/executable_path.h"
#include "platform/monitor.h"
#include "platform/runtime_missing_dialog.h"
#include "shell/bridge/page_scripts.h"
#include "shell/window_placement.h"
#include "updater/bundle_type.h"
#include "updater/update_plugin.h"
#include "updater/updater_config.h"

namespace zolvi::shell {

namespace {

constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;
constexpr int kStartFailure = 101;
constexpr std::string_view kRuntimeMissing = "Could not find the webview runtime, make sure it is installed";

void print_line(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The plug-ins, in registration order.
Plugin link_opener_plugin() {
  return Plugin{"opener", [](PluginContext&) -> Status {
                  // FIXME: register the link opener's operations and its link
                  // hook script here once the opener lands.
                  return {};
                }};
}

Plugin updater_plugin() {
  return Plugin{"updater", [](PluginContext& context) -> Status {
                  auto settings = updater::read_updater_config(context.settings);
                  if (!settings) return settings.take_error();
                  auto version = updater::Version::parse(context.config.package.version);
                  if (!version) return version.take_error();
                  auto updater_app = std::make_shared<updater::AppContext>();
                  updater_app->config = std::move(*settings);
                  updater_app->version = std::move(*version);
                  updater_app->name = context.config.package.name;
                  updater_app->process_args = context.app.arguments();
                  updater_app->pre_exit_cleanup = [app = &context.app] { app->run_pre_exit_cleanup(); };
                  updater_app->executable_path = platform::current_executable_path;
                  return context.app.bridge().add(updater::updater_command_set(std::move(updater_app)));
                }};
}

platform::LocalReply to_local_reply(LocalResponse response) {
  platform::LocalReply reply;
  reply.status = response.status;
  for (HttpHeader& header : response.headers) {
    reply.headers.push_back(platform::LocalHeader{std::move(header.name), std::move(header.value)});
  }
  reply.body = std::move(response.body);
  return reply;
}

}  // namespace

AppBuilder& AppBuilder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

App::App(ShellConfig config, std::vector<std::string> arguments)
    : config_(std::move(config)),
      arguments_(std::move(arguments)),
      local_origin_("http://" + std::string(settings::kLocalHost)) {}

Result<std::unique_ptr<App>> App::build(const AppBuilder& builder, ShellConfig config,
                                        std::vector<std::string> arguments) {
  std::unique_ptr<App> app(new App(std::move(config), std::move(arguments)));
  app->local_content_ = std::make_unique<LocalContentHandler>(app->config_.assets, app->local_origin_);

  // The script bridge with its built-in groups: its scripts go into every
  // document, its binding carries every call, and answers go back into the
  // calling context as data.
  const std::string label = app->config_.windows.empty() ? "main" : app->config_.windows.front().label;
  app->bridge_ = std::make_unique<Bridge>(Bridge::Options{
      .app = {app->config_.package.name, app->config_.package.version, app->config_.identifier,
              std::string(updater::bundle_type_name(updater::current_bundle_type()))},
      .local_host = std::string(settings::kLocalHost),
      .start_url = app->config_.windows.empty() ? app->local_origin_ + "/"
                                                : app->start_url(app->config_.windows.front()),
      .labels = {label, label},
      .global = app->config_.global_bridge ? GlobalBridge::kOn : GlobalBridge::kOff,
      .post = [host = &app->host_](std::function<void()> task) { host->post(std::move(task)); },
  });
  for (const std::string& script : app->bridge_->page_scripts()) app->host_.add_init_script(script);
  app->host_.add_binding(
      std::string(kBridgeBinding), [app = app.get(), label](const platform::BindingCall& call) {
        platform::ContextHandle context = call.context;
        app->bridge_->handle(call.payload, Caller{call.frame_url, label, label, context.id},
                             [host = &app->host_, context](const nlohmann::json& message) {
                               host->call_in_context(context, bridge_receive_function(), message.dump());
                             });
      });
  app->add_pre_exit_cleanup([resources = app->bridge_->resources()] { resources->clear_all(); });

  static const nlohmann::json kNoSettings;
  for (const Plugin& plugin : builder.plugins()) {
    auto entry = app->config_.plugins.find(plugin.name);
    PluginContext context{app->config_, entry != app->config_.plugins.end() ? entry->second : kNoSettings, *app};
    if (Status status = plugin.setup(context); !status) {
      return make_error("failed to set up the plug-in settings entry \"" + plugin.name + "\": " + status.error());
    }
  }

  // The one look for an installed runtime; its answer is kept.
  app->runtime_ = platform::find_webview_runtime();
  return app;
}

std::string App::start_url(const WindowSpec& window) const {
  if (window.url.empty() || window.url == "index.html") return local_origin_ + "/";
  return local_origin_ + "/" + window.url;
}

void App::add_pre_exit_cleanup(std::function<void()> step) {
  std::lock_guard lock(cleanup_mutex_);
  cleanup_.push_back(std::move(step));
}

void App::run_pre_exit_cleanup() {
  std::vector<std::function<void()>> steps;
  {
    std::lock_guard lock(cleanup_mutex_);
    steps.swap(cleanup_);
  }
  for (auto& step : steps) step();
}

Status App::open_windows() {
  for (const WindowSpec& window : config_.windows) {
    if (!window.create) continue;
    if (!runtime_) {
      platform::show_runtime_missing_dialog();
      return make_error(std::string(kRuntimeMissing));
    }

    platform::WebViewOptions options;
    options.runtime = *runtime_;
    auto profile = window.data_directory ? Result<std::string>(*window.data_directory)
                                         : platform::web_view_user_data_folder(config_.identifier);
    if (!profile) return profile.take_error();
    options.user_data_folder = *profile;
    options.browser_arguments = platform::split_browser_arguments(
        window.additional_browser_args ? *window.additional_browser_args : kDefaultBrowserArguments);
    if (const char* extra = std::getenv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS")) {
      for (std::string& argument : platform::split_browser_arguments(extra)) {
        options.browser_arguments.push_back(std::move(argument));
      }
    }
    options.local_host = std::string(settings::kLocalHost);
    options.local_content = [handler = local_content_.get()](std::string_view url) {
      return to_local_reply(handler->answer(url));
    };
    options.start_url = start_url(window);
    options.trusted_origin = local_origin_;

    options.window.title = window.title;
    options.window.width = window.width;
    options.window.height = window.height;
    if (window.x && window.y) {
      platform::LogicalPoint at{*window.x, *window.y};
      options.window.place = [at](const platform::FrameExtents&, double) { return std::optional(at); };
    } else if (window.center) {
      std::optional<platform::MonitorInfo> monitor = platform::primary_monitor();
      SizeLimits limits{window.min_width, window.min_height, window.max_width, window.max_height};
      Decorations decorations = window.decorations ? Decorations::kOn : Decorations::kOff;
      double width = window.width;
      double height = window.height;
      options.window.place = [monitor, limits, decorations, width, height](
                                 const platform::FrameExtents& frame,
                                 double scale) -> std::optional<platform::LogicalPoint> {
        if (!monitor) return std::nullopt;
        platform::MonitorInfo on = *monitor;
        // A scale the runtime was told to use wins over the desktop's.
        if (scale != 1.0) on.scale_factor = scale;
        return centred_position(on, width, height, limits, decorations, frame);
      };
    }
    if (Status opened = host_.open_window(std::move(options)); !opened) return opened;
  }
  return {};
}

Result<int> App::run_loop() {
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

namespace {

struct ConfigJob {
  const std::function<Result<ShellConfig>()>* build;
  std::optional<Result<ShellConfig>> result;
};

void* build_config_thread(void* job_pointer) {
  auto* job = static_cast<ConfigJob*>(job_pointer);
  job->result.emplace((*job->build)());
  return nullptr;
}

}  // namespace

AppBuilder client_builder() {
  AppBuilder builder;
  builder.plugin(link_opener_plugin()).plugin(updater_plugin());
  return builder;
}

Result<ShellConfig> build_config_on_worker(const std::function<Result<ShellConfig>()>& build) {
  ConfigJob job{&build, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kConfigThreadStack);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attributes, &build_config_thread, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    return make_error("unable to create thread with 8MiB stack: " + std::string(std::strerror(error)) +
                      " (os error " + std::to_string(error) + ")");
  }
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

int run(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);

  AppBuilder builder = client_builder();

  auto config = build_config_on_worker([] {
    auto built = make_shell_config();
    if (!built) return Result<ShellConfig>(make_error("failed to create the generated configuration: " + built.error()));
    return built;
  });
  if (!config) {
    print_line(config.error());
    return kStartFailure;
  }

  auto app = App::build(builder, std::move(*config), std::move(arguments));
  if (!app) {
    print_line("error while running application: " + app.error());
    return kStartFailure;
  }

  auto status = (*app)->run_loop();
  if (!status) {
    print_line(status.error());
    return kStartFailure;
  }
  return *status;
}

}  // namespace zolvi::shell
