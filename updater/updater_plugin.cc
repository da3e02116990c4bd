#include "updater/updater_plugin.h"

#include <utility>

#include "bridge/bridge.h"
#include "platform/executable_path.h"
#include "platform/progress_window.h"
#include "updater/check_options.h"
#include "updater/download_payload.h"

namespace zolvi::updater {

namespace packed {
std::string_view member_script();  // updater/updater.js
}  // namespace packed

namespace {

// One download call, ready to run: its own copy of the release handle (the
// stored one never changes, so it can be downloaded again, also while this
// runs) with the caller's headers in place of the check's, and its options.
struct PreparedDownload {
  ReleaseHandle release;
  DownloadOptions options;
};

Result<PreparedDownload> prepare_download(const bridge::Invocation& call, const TransportLimits& limits) {
  auto stored = call.resources->get<ReleaseResource>(call.args.at("rid").get<bridge::ResourceId>());
  if (!stored) return stored.take_error();
  PreparedDownload prepared{(*stored)->release(), {}};
  if (auto headers = call.args.find("headers"); headers != call.args.end()) {
    auto read = read_download_headers(*headers);
    if (!read) return read.take_error();
    prepared.release.headers = std::move(*read);
  }
  if (auto timeout = call.args.find("timeout"); timeout != call.args.end())
    prepared.options.timeout = milliseconds_from(timeout->get<std::uint64_t>());
  prepared.options.limits = limits;
  return prepared;
}

// What the page hears of a download on its channel: "Started" with the
// announced length just before the first chunk's "Progress", one "Progress"
// per chunk, "Finished" after the last. `window`, when given, shows the bytes
// received so far.
DownloadProgress channel_progress(const bridge::Channel& channel,
                                  std::shared_ptr<platform::ProgressWindow> window) {
  auto first_chunk = std::make_shared<bool>(true);
  auto received = std::make_shared<std::uint64_t>(0);
  return DownloadProgress{
      .on_chunk =
          [=](std::size_t chunk_length, std::optional<std::uint64_t> content_length) {
            *received += chunk_length;
            if (window) window->set(*received, content_length);
            if (*first_chunk) {
              *first_chunk = false;
              nlohmann::ordered_json data;
              data["contentLength"] = content_length ? nlohmann::ordered_json(*content_length) : nullptr;
              channel.send_ordered({{"event", "Started"}, {"data", std::move(data)}});
            }
            channel.send_ordered({{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}});
          },
      .on_finished =
          [channel] {
            channel.send_ordered({{"event", "Finished"}});
          },
  };
}

const std::vector<bridge::Param>& download_params() {
  using bridge::ParamType;
  using bridge::Presence;
  static const std::vector<bridge::Param> params = {
      {"rid", ParamType::kU32},
      {"onEvent", ParamType::kChannel},
      {"headers", ParamType::kTextPairList, Presence::kOptional},
      {"timeout", ParamType::kU64, Presence::kOptional},
  };
  return params;
}

// Whether a download shows the native progress window: the one the user
// waits on after agreeing to an update (download_and_install) does, since the
// page shows none.
enum class ShowProgress { kNo, kYes };

// What a download call does with the verified bytes, in its task.
using AfterDownload =
    std::function<void(bridge::Invocation& call, const ReleaseHandle& release, ByteBuffer bytes)>;

// The download and download_and_install operations: the handle is looked up
// and copied when the call arrives; the transfer waits on `transfers`, holding
// no thread; the signature check and what comes after are a task on the
// host's queue, since a large package keeps a processor busy for a while.
bridge::Handler download_handler(std::shared_ptr<const UpdaterContext> updater,
                                 std::shared_ptr<TransferLoop> transfers, ShowProgress show,
                                 AfterDownload after) {
  return [updater = std::move(updater), transfers = std::move(transfers), show,
          after = std::move(after)](bridge::Invocation call) {
    // Made first, so that a refused call still ends the page's channel.
    auto channel = call.channel("onEvent");
    if (!channel) return call.responder.reject(channel.error());
    auto prepared = prepare_download(call, updater->limits);
    if (!prepared) return call.responder.reject(prepared.error());
    std::shared_ptr<platform::ProgressWindow> window;
    if (show == ShowProgress::kYes && updater->progress_windows)
      window = updater->progress_windows->open(prepared->release.app_name, prepared->release.version);
    auto waiting = std::make_shared<bridge::Invocation>(std::move(call));
    auto release = std::make_shared<const ReleaseHandle>(std::move(prepared->release));
    transfer_release_on(
        *transfers, *release, prepared->options, channel_progress(*channel, window),
        [waiting, release, channel = *channel, window, after](Result<ReceivedPackage> package) mutable {
          // The window and the channel go with the transfer, whatever its outcome.
          if (window) window->close();
          window.reset();
          channel.close();
          if (!package) return waiting->responder.reject(package.error());
          auto received = std::make_shared<ReceivedPackage>(std::move(*package));
          std::move(*waiting).continue_in_background([release, received, after](bridge::Invocation& call) {
            if (Status verified = verify_release(*release, *received); !verified)
              return call.responder.reject(verified.error());
            after(call, *release, std::move(received->bytes));
          });
        });
  };
}

// The check operation's answer to a check's outcome: the found release is
// kept in `table` and described, or null.
Result<nlohmann::ordered_json> answer_check(Result<std::optional<ReleaseHandle>> found,
                                            bridge::ResourceTable& table) {
  if (!found) return found.take_error();
  if (!*found) return nlohmann::ordered_json(nullptr);

  auto release = std::make_shared<ReleaseResource>(std::move(**found));
  // The date is written before the release is stored, so that a failure
  // leaves nothing behind in the table.
  auto unstored = update_metadata(0, release->release());
  if (!unstored) return unstored.take_error();
  bridge::ResourceId rid = table.add(release);
  nlohmann::ordered_json metadata = std::move(*unstored);
  metadata["rid"] = rid;
  return metadata;
}

}  // namespace

bridge::OperationSet updater_operation_set(std::shared_ptr<const UpdaterContext> updater,
                                           UpdaterOperationOptions options) {
  using bridge::ParamType;
  using bridge::Presence;
  bridge::OperationSet set("updater");
  // Every transfer of the set's operations waits here, on one thread; the
  // proxy lookups for them are tasks on the host's queue.
  auto transfers = std::make_shared<TransferLoop>(updater->background);
  set.add("check",
          {
              {"headers", ParamType::kTextPairList, Presence::kOptional},
              {"timeout", ParamType::kU64, Presence::kOptional},
              {"proxy", ParamType::kText, Presence::kOptional},
              {"target", ParamType::kText, Presence::kOptional},
              {"allowDowngrades", ParamType::kBool, Presence::kOptional},
          },
          [updater, transfers](bridge::Invocation call) {
            auto options = read_check_options(call.args);
            if (!options) return call.responder.reject(options.error());
            auto checker = UpdateChecker::build(*updater, std::move(*options));
            if (!checker) return call.responder.reject(checker.error());
            checker->check_on(*transfers,
                              [call = std::move(call)](Result<std::optional<ReleaseHandle>> found) {
                                // The answer keeps the member order it was built with.
                                call.responder.respond(answer_check(std::move(found), *call.resources));
                              });
          });

  set.add("download", download_params(),
          download_handler(updater, transfers, ShowProgress::kNo,
                           [](bridge::Invocation& call, const ReleaseHandle&, ByteBuffer bytes) {
                             bridge::ResourceId rid =
                                 call.resources->add(std::make_shared<UpdatePayload>(std::move(bytes)));
                             call.responder.resolve(rid);
                           }));

  set.add("download_and_install", download_params(),
          download_handler(updater, transfers, ShowProgress::kYes,
                           [updater, hand_off = options.hand_off](
                               bridge::Invocation& call, const ReleaseHandle& release, ByteBuffer bytes) {
                             Status handed = hand_off(*updater, release, bytes.bytes());
                             if (!handed) return call.responder.reject(handed.error());
                             call.responder.resolve(nullptr);
                           }));

  set.add("install",
          {
              {"updateRid", ParamType::kU32},
              {"bytesRid", ParamType::kU32},
          },
          [updater, hand_off = options.hand_off](bridge::Invocation call) {
            auto release =
                call.resources->get<ReleaseResource>(call.args.at("updateRid").get<bridge::ResourceId>());
            if (!release) return call.responder.reject(release.error());
            const auto bytes_rid = call.args.at("bytesRid").get<bridge::ResourceId>();
            auto payload = call.resources->get<UpdatePayload>(bytes_rid);
            if (!payload) return call.responder.reject(payload.error());
            // Both are held here, so a page closing either id meanwhile takes
            // nothing from under the hand-off.
            std::move(call).continue_in_background([updater, release = *release, payload = *payload,
                                                    bytes_rid, hand_off](bridge::Invocation& call) {
              // Verified when they were stored; not checked again.
              Status handed = hand_off(*updater, release->release(), payload->bytes());
              // A failed hand-off leaves the payload in place for another attempt.
              if (!handed) return call.responder.reject(handed.error());
              (void)call.resources->take<UpdatePayload>(bytes_rid);
              call.responder.resolve(nullptr);
            });
          });
  return set;
}

bridge::Plugin plugin(Result<UpdaterConfig> settings) {
  return bridge::Plugin{
      .name = "updater",
      .member_script = packed::member_script(),
      .document_scripts = {},
      .setup = [settings = std::move(settings)](const bridge::PluginContext& context) -> Status {
        if (!settings) return make_error(settings.error());
        if (auto checked = check_updater_config(*settings); !checked) return checked.take_error();
        auto updater = std::make_shared<UpdaterContext>();
        updater->config = *settings;
        updater->version = context.app.version;
        updater->name = context.app.name;
        updater->process_args.assign(context.process_arguments.begin(), context.process_arguments.end());
        updater->pre_exit_cleanup = context.pre_exit_cleanup;
        updater->progress_windows = context.progress_windows;
        updater->background = context.background;
        updater->executable_path = platform::current_executable_path;
        return context.bridge.add(updater_operation_set(std::move(updater)));
      },
  };
}

}  // namespace zolvi::updater
