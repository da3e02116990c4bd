/*
 * Asks a list of endpoints one after another for a release and turns the outcome into a handle,
 * "no update" or a failure text. check_on() puts a copy of the checker and the caller's callback
 * into a shared Progress, and ask_next() sends one request and leaves the rest to its callback.
 * There answer_to() sorts the reply: it either ends the check or lets ask_next() go on to the next
 * endpoint. conclude() has the last word when a release was found or the endpoints ran out. No
 * lock is needed, because one request is under way at a time.
 */
#include "updater/update_checker.h"

#include <filesystem>
#include <utility>
#include <variant>

#include "updater/endpoint_template.h"
#include "updater/header_rules.h"
#include "updater/http_client.h"
#include "updater/platform_resolution.h"
#include "updater/routed_request.h"
#include "updater/transport.h"

namespace zolvi::updater {
namespace {

constexpr std::string_view kNoEndpoints = "Updater does not have any endpoints set.";
constexpr std::string_view kUnsupportedArch =
    "Unsupported application architecture, expected one of `x86`, `x86_64`, `arm` or `aarch64`.";
constexpr std::string_view kNoExtractPath = "Failed to determine updater package extract path.";
constexpr std::string_view kNoValidRelease = "Could not fetch a valid release JSON from the remote";

// Replies nested deeper than this are refused as undecodable: the reply is
// written back to the page recursively, and a hostile server must not be able
// to exhaust the thread's stack with it.
constexpr int kMaxReplyDepth = 128;

// Parses a reply body, refusing nesting beyond kMaxReplyDepth and a leading
// byte order mark: JSON on the network carries none, and the JSON reader
// would skip it silently.
std::optional<nlohmann::json> parse_reply(const std::string& body) {
  if (body.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // The flag is needed beside the callback's return value: returning false merely drops that value
  // from the result, and the parse could still succeed with the deep part cut out.
  bool too_deep = false;
  auto limit_depth = [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    // The outermost container starts at depth 0, so 128 containers inside one another pass and the
    // start of the 129th is refused.
    if ((event == nlohmann::json::parse_event_t::object_start ||
         event == nlohmann::json::parse_event_t::array_start) &&
        depth >= kMaxReplyDepth) {
      too_deep = true;
    }
    return !too_deep;
  };
  // With exceptions off, a syntax error comes back as a discarded value, which the next line turns
  // into "no reply".
  nlohmann::json value = nlohmann::json::parse(body, limit_depth, /*allow_exceptions=*/false);
  if (too_deep || value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

struct UpdateChecker::Found {
  ReleaseInfo release;
  nlohmann::json raw_reply;
};

struct UpdateChecker::Answer {
  struct NoUpdate {};
  struct Skipped {};
  // Kept apart from Fatal because it is reported only if no later endpoint settles the check.
  struct Remembered {
    std::string error;
  };
  struct Fatal {
    Error error;
  };
  std::variant<Found, NoUpdate, Skipped, Remembered, Fatal> value;
};

Result<UpdateChecker> UpdateChecker::build(const UpdaterContext& updater, UpdateCheckOptions options) {
  if (updater.config.endpoints.empty()) return make_error(std::string(kNoEndpoints));
  std::optional<std::string_view> arch = updater_arch();
  if (!arch) return make_error(std::string(kUnsupportedArch));
  // Without a way to find the executable there is no folder to extract to.
  if (!updater.executable_path) return make_error(std::string(kNoExtractPath));
  auto path = updater.executable_path();
  if (!path) return path.take_error();
  // Works on the text of the path alone: `/opt/zolvi/zolvi` gives `/opt/zolvi` and `/zolvi` gives
  // `/`, while a bare `zolvi` has an empty parent and is refused below.
  std::filesystem::path folder = std::filesystem::path(*path).parent_path();
  if (folder.empty()) return make_error(std::string(kNoExtractPath));
  return UpdateChecker(updater, std::move(options), *arch, folder.string());
}

std::string UpdateChecker::target() const { return options_.target ? *options_.target : std::string(os_); }

HttpHeaders UpdateChecker::request_headers() const {
  return with_default_accept(options_.headers, "application/json");
}

// `status` and `body` are shared with the sink's callbacks, so what those write is what
// answer_to() reads, even after the Request has been moved. A `status` of 0 means that no response
// head has arrived.
struct UpdateChecker::Request {
  Url address;
  HttpClientOptions transport;
  // Filled while the reply arrives.
  std::shared_ptr<int> status = std::make_shared<int>(0);
  std::shared_ptr<std::string> body = std::make_shared<std::string>();

  ResponseSink sink() const {
    return ResponseSink{
        .on_head =
            [status = status](const HttpResponseHead& head) {
              *status = head.status;
              // Only a 2xx reply other than 204 has a body worth reading.
              return head.status >= 200 && head.status <= 299 && head.status != 204 ? BodyAction::kContinue
                                                                                    : BodyAction::kStop;
            },
        .on_chunk =
            [body = body](std::string_view chunk) {
              // No length is checked here; the ceiling travels as `max_body_bytes` in the
              // transport options, which request_to() fills for BodyKind::kReply.
              body->append(chunk);
              return BodyAction::kContinue;
            },
    };
  }
};

Result<UpdateChecker::Request> UpdateChecker::request_to(const Url& endpoint,
                                                         const std::string& target) const {
  // Placeholders are filled anew for each endpoint, so an address may turn out invalid only when
  // its turn comes. That failure ends the check rather than moving on.
  auto address = fill_endpoint_template(endpoint, updater_.version, target, arch_, updater_.bundle);
  if (!address) return address.take_error();
  HttpClientOptions transport =
      transport_options(updater_.config, options_.proxy, options_.timeout, updater_.limits, BodyKind::kReply);
  // A proxy of the page's that cannot serve ends the whole check.
  if (transport.proxy && !HttpClient::usable_proxy(*transport.proxy))
    return make_error(http_error_text(HttpErrorKind::kBuilder));
  return Request{std::move(*address), std::move(transport)};
}

UpdateChecker::Answer UpdateChecker::answer_to(const Request& request, Result<HttpResponseHead> sent) {
  // The recorded status tells two failures of `sent` apart. With a 300 ms time limit, a server
  // that holds back its head leaves 0 here and the next endpoint is asked, while one that stalls
  // after a 200 head ends the check.
  const int status = *request.status;
  if (!sent) {
    // No response at all: remembered. A body that broke off: nothing to go on with.
    if (status == 0) return {Answer::Remembered{sent.error()}};
    return {Answer::Fatal{sent.take_error()}};
  }
  if (status == 204) return {Answer::NoUpdate{}};
  if (status < 200 || status > 299) return {Answer::Skipped{}};

  std::optional<nlohmann::json> reply = parse_reply(*request.body);
  if (!reply) return {Answer::Fatal{make_error(http_error_text(HttpErrorKind::kDecode, &request.address))}};
  auto read = read_release(*reply);
  // Valid JSON that is no usable release, such as one without `version`, does not end the check: a
  // later endpoint may still answer.
  if (!read) return {Answer::Remembered{read.error()}};
  return {Found{std::move(*read), std::move(*reply)}};
}

// A check on a TransferLoop between its requests.
struct UpdateChecker::Progress {
  // A copy, so the checker that check_on() was called on may be gone by the time the replies come.
  UpdateChecker checker;
  HttpHeaders headers;
  std::string target;
  std::size_t next = 0;  // the endpoint to ask next
  // A later remembered failure overwrites an earlier one, but a skipped endpoint leaves it alone:
  // refused, then 404, still reports the refusal.
  std::optional<std::string> last_error;
  Done done;
};

void UpdateChecker::check_on(TransferLoop& loop, Done done) const {
  auto progress = std::make_shared<Progress>(
      Progress{*this, request_headers(), target(), 0, std::nullopt, std::move(done)});
  ask_next(std::move(progress), loop);
}

// Each call uses up one endpoint, and its callback either calls `done` or comes back here, so
// `done` runs once and the chain ends after the last endpoint. The callback holds `loop` by
// reference, so the loop must still exist when it runs.
void UpdateChecker::ask_next(std::shared_ptr<Progress> progress, TransferLoop& loop) {
  const UpdateChecker& checker = progress->checker;
  if (progress->next == checker.updater_.config.endpoints.size())
    return progress->done(checker.conclude(std::move(progress->last_error), std::nullopt));
  auto request = checker.request_to(checker.updater_.config.endpoints[progress->next++], progress->target);
  if (!request) return progress->done(request.take_error());

  auto asked = std::make_shared<Request>(std::move(*request));
  start_routed(loop, asked->transport, asked->address, progress->headers, asked->sink(),
               [progress, asked, &loop](Result<HttpResponseHead> sent) {
                 Answer answer = answer_to(*asked, std::move(sent));
                 const UpdateChecker& checker = progress->checker;
                 if (auto* fatal = std::get_if<Answer::Fatal>(&answer.value))
                   return progress->done(std::move(fatal->error));
                 // Goes straight to `done`, so a 204 from a later endpoint wins over a failure
                 // remembered from an earlier one.
                 if (std::holds_alternative<Answer::NoUpdate>(answer.value))
                   return progress->done(std::optional<ReleaseHandle>());
                 // The remembered failure is deliberately not passed on: conclude() reports
                 // `last_error` first and would turn this release into a failure.
                 if (auto* found = std::get_if<Found>(&answer.value))
                   return progress->done(checker.conclude(std::nullopt, std::move(*found)));
                 if (auto* remembered = std::get_if<Answer::Remembered>(&answer.value))
                   progress->last_error = std::move(remembered->error);
                 ask_next(progress, loop);
               });
}

Result<std::optional<ReleaseHandle>> UpdateChecker::conclude(std::optional<std::string> last_error,
                                                             std::optional<Found> found) const {
  if (last_error) return make_error(std::move(*last_error));
  if (!found) return make_error(std::string(kNoValidRelease));

  const bool newer = is_newer(options_.newer_test, updater_.version, found->release.version);
  std::optional<std::string_view> override_key;
  // Set from the option itself and not from target(), which falls back to the OS word. A key given
  // here is the only one looked up, while without it `windows-x86_64-nsis` is tried before
  // `windows-x86_64`.
  if (options_.target) override_key = *options_.target;
  // The reply must serve this platform even when it offers nothing newer.
  auto entry = resolve_platform(found->release, os_, arch_, override_key, updater_.bundle);
  if (!entry) return entry.take_error();
  if (!newer) return std::optional<ReleaseHandle>();

  // The headers are the caller's own rather than request_headers(), so the Accept meant for the
  // JSON reply does not travel with the handle.
  return std::optional<ReleaseHandle>(ReleaseHandle{
      .current_version = updater_.version.to_string(),
      .version = found->release.version.to_string(),
      .date = found->release.pub_date,
      .notes = found->release.notes,
      .raw_json = std::move(found->raw_reply),
      .download_url = std::move(entry->url),
      .signature = std::move(entry->signature),
      .target = target(),
      .app_name = updater_.name,
      .config = updater_.config,
      .headers = options_.headers,
      .proxy = options_.proxy,
      .installer_args = updater_.config.installer_args(),
  });
}

}  // namespace zolvi::updater
