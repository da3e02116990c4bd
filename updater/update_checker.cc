#include "updater/update_check.h"

#include <filesystem>
#include <limits>
#include <utility>

#include "updater/endpoint_template.h"
#include "updater/json_expect.h"
#include "updater/platform_resolution.h"

namespace zolvi::updater {
namespace {

constexpr std::string_view kNoEndpoints = "Updater does not have any endpoints set.";
constexpr std::string_view kUnsupportedArch =
    "Unsupported application architecture, expected one of `x86`, `x86_64`, `arm` or `aarch64`.";
constexpr std::string_view kNoExtractPath = "Failed to determine updater package extract path.";
constexpr std::string_view kNoValidRelease = "Could not fetch a valid release JSON from the remote";
constexpr std::string_view kFailedToFormatDate = "Failed to format date";

// Replies nested deeper than this are refused as undecodable: the reply is
// written back to the page recursively, and a hostile server must not be able
// to exhaust the worker's stack with it.
constexpr int kMaxReplyDepth = 128;

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Result<HttpHeaders> read_headers(const nlohmann::json& pairs) {
  if (!pairs.is_array()) return json_expect::invalid_type(pairs, "a sequence of [name, value] pairs");
  HttpHeaders headers;
  for (const nlohmann::json& pair : pairs) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return json_expect::invalid_type(pair, "a [name, value] pair of strings");
    }
    const std::string& name = pair[0].get_ref<const std::string&>();
    const std::string& value = pair[1].get_ref<const std::string&>();
    if (!is_valid_header_name(name)) return make_error("invalid HTTP header name");
    if (!is_valid_header_value(value)) return make_error("failed to parse header value");
    std::string key = ascii_lowercase(name);
    bool replaced = false;
    for (HttpHeader& existing : headers) {
      if (existing.name == key) {
        existing.value = value;
        replaced = true;
      }
    }
    if (!replaced) headers.push_back(HttpHeader{std::move(key), value});
  }
  return headers;
}

// Parses a reply body, refusing nesting beyond kMaxReplyDepth.
std::optional<nlohmann::json> parse_reply(const std::string& body) {
  bool too_deep = false;
  auto limit_depth = [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start ||
         event == nlohmann::json::parse_event_t::array_start) &&
        depth >= kMaxReplyDepth) {
      too_deep = true;
    }
    return !too_deep;
  };
  nlohmann::json value = nlohmann::json::parse(body, limit_depth, /*allow_exceptions=*/false);
  if (too_deep || value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string_view> updater_arch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__arm__) || defined(_M_ARM)
  return "arm";
#else
  return std::nullopt;
#endif
}

Result<UpdateCheckOptions> read_check_options(const nlohmann::json& args) {
  UpdateCheckOptions options;
  if (args.is_null()) return options;
  if (!args.is_object()) return json_expect::invalid_type(args, "a map");
  auto member = [&args](std::string_view key) -> const nlohmann::json* {
    auto it = args.find(key);
    return it == args.end() || it->is_null() ? nullptr : &*it;
  };

  if (const nlohmann::json* headers = member("headers")) {
    auto read = read_headers(*headers);
    if (!read) return read.take_error();
    options.headers = std::move(*read);
  }
  if (const nlohmann::json* timeout = member("timeout")) {
    if (!timeout->is_number_unsigned() && !(timeout->is_number_integer() && *timeout >= 0)) {
      return json_expect::invalid_type(*timeout, "u64");
    }
    auto ms = timeout->get<std::uint64_t>();
    using Rep = std::chrono::milliseconds::rep;
    options.timeout = std::chrono::milliseconds(
        ms > static_cast<std::uint64_t>(std::numeric_limits<Rep>::max()) ? std::numeric_limits<Rep>::max()
                                                                         : static_cast<Rep>(ms));
  }
  if (const nlohmann::json* proxy = member("proxy")) {
    if (!proxy->is_string()) return json_expect::invalid_type(*proxy, "a string");
    auto url = Url::parse(proxy->get_ref<const std::string&>());
    if (!url) return url.take_error();
    options.proxy = std::move(*url);
  }
  if (const nlohmann::json* target = member("target")) {
    if (!target->is_string()) return json_expect::invalid_type(*target, "a string");
    options.target = target->get<std::string>();
  }
  if (const nlohmann::json* allow = member("allowDowngrades")) {
    if (!allow->is_boolean()) return json_expect::invalid_type(*allow, "a boolean");
    if (allow->get<bool>()) options.newer_test = NewerTest::kDiffers;
  }
  return options;
}

HttpClientOptions ReleaseHandle::client_options() const {
  HttpClientOptions options;
  options.proxy = proxy;
  options.certificate_check =
      config.dangerous_accept_invalid_certs ? CertificateCheck::kOff : CertificateCheck::kOn;
  options.hostname_check =
      config.dangerous_accept_invalid_hostnames ? HostnameCheck::kOff : HostnameCheck::kOn;
  return options;
}

Result<UpdateChecker> UpdateChecker::build(const AppContext& app, UpdateCheckOptions options) {
  if (app.config.endpoints.empty()) return make_error(std::string(kNoEndpoints));
  std::optional<std::string_view> arch = updater_arch();
  if (!arch) return make_error(std::string(kUnsupportedArch));
  // Without a way to find the executable there is no folder to extract to.
  if (!app.executable_path) return make_error(std::string(kNoExtractPath));
  auto path = app.executable_path();
  if (!path) return path.take_error();
  std::filesystem::path folder = std::filesystem::path(*path).parent_path();
  if (folder.empty()) return make_error(std::string(kNoExtractPath));
  return UpdateChecker(app, std::move(options), *arch, folder.string());
}

HttpHeaders UpdateChecker::request_headers() const {
  HttpHeaders headers = options_.headers;
  bool has_accept = false;
  for (const HttpHeader& header : headers)
    has_accept = has_accept || header_name_equals(header.name, "accept");
  if (!has_accept) headers.push_back(HttpHeader{"Accept", "application/json"});
  return headers;
}

Result<std::optional<ReleaseHandle>> UpdateChecker::check() const {
  const HttpHeaders headers = request_headers();
  const std::string target = options_.target ? *options_.target : std::string(kUpdaterOs);

  HttpClientOptions client_options;
  client_options.timeout = options_.timeout;
  client_options.proxy = options_.proxy;
  client_options.certificate_check =
      app_.config.dangerous_accept_invalid_certs ? CertificateCheck::kOff : CertificateCheck::kOn;
  client_options.hostname_check =
      app_.config.dangerous_accept_invalid_hostnames ? HostnameCheck::kOff : HostnameCheck::kOn;

  // Request failures and unreadable releases are remembered and the next
  // endpoint is tried; a status outside 2xx is skipped without a word.
  std::optional<std::string> last_error;
  std::optional<ReleaseInfo> release;
  nlohmann::json raw_reply;
  for (const Url& endpoint : app_.config.endpoints) {
    auto address = fill_endpoint_template(endpoint, app_.version, target, arch_, app_.bundle);
    if (!address) return address.take_error();

    auto client = HttpClient::create(client_options);
    if (!client) return client.take_error();

    int status = 0;
    std::string body;
    ResponseSink sink{
        .on_head =
            [&status](const HttpResponseHead& head) {
              status = head.status;
              // Only a 2xx reply other than 204 has a body worth reading.
              return head.status >= 200 && head.status <= 299 && head.status != 204 ? BodyAction::kContinue
                                                                                    : BodyAction::kStop;
            },
        .on_chunk =
            [&body](std::string_view chunk) {
              body.append(chunk);
              return BodyAction::kContinue;
            },
    };
    auto sent = (*client)->get(*address, headers, sink);
    if (!sent) {
      if (status == 0) {
        last_error = sent.error();
        continue;
      }
      return sent.take_error();  // the body broke off: nothing to go on with
    }

    if (status == 204) return std::optional<ReleaseHandle>();
    if (status < 200 || status > 299) continue;

    std::optional<nlohmann::json> reply = parse_reply(body);
    if (!reply) return make_error(http_error_text(HttpErrorKind::kDecode, &*address));
    auto read = read_release(*reply);
    if (!read) {
      last_error = read.error();
      continue;
    }
    last_error.reset();
    release = std::move(*read);
    raw_reply = std::move(*reply);
    break;
  }
  if (last_error) return make_error(std::move(*last_error));
  if (!release) return make_error(std::string(kNoValidRelease));

  const bool newer = is_newer(options_.newer_test, app_.version, release->version);
  std::optional<std::string_view> override_key;
  if (options_.target) override_key = *options_.target;
  // The reply must serve this platform even when it offers nothing newer.
  auto entry = resolve_platform(*release, kUpdaterOs, arch_, override_key, app_.bundle);
  if (!entry) return entry.take_error();
  if (!newer) return std::optional<ReleaseHandle>();

  ReleaseHandle handle{
      .current_version = app_.version.to_string(),
      .version = release->version.to_string(),
      .date = release->pub_date,
      .notes = release->notes,
      .raw_json = std::move(raw_reply),
      .download_url = std::move(entry->url),
      .signature = std::move(entry->signature),
      .target = target,
      .app_name = app_.name,
      .config = app_.config,
      .headers = options_.headers,
      .proxy = options_.proxy,
      .installer_args = app_.config.installer_args(),
      .process_args = app_.process_args,
      .pre_exit_cleanup = app_.pre_exit_cleanup,
  };
  return std::optional<ReleaseHandle>(std::move(handle));
}

Result<nlohmann::ordered_json> update_metadata(std::uint32_t rid, const ReleaseHandle& release) {
  nlohmann::ordered_json date = nullptr;
  if (release.date) {
    auto written = format_rfc3339(*release.date);
    if (!written) return make_error(std::string(kFailedToFormatDate));
    date = std::move(*written);
  }
  nlohmann::ordered_json metadata = nlohmann::ordered_json::object();
  metadata["rid"] = rid;
  metadata["currentVersion"] = release.current_version;
  metadata["version"] = release.version;
  metadata["date"] = std::move(date);
  metadata["body"] = release.notes ? nlohmann::ordered_json(*release.notes) : nlohmann::ordered_json(nullptr);
  // The parsed reply keeps every object's members in ascending key order, and
  // the copy keeps the order it is given.
  metadata["rawJson"] = nlohmann::ordered_json(release.raw_json);
  return metadata;
}

}  // namespace zolvi::updater
