/*
 * Tests the update check from two sides. A table runs the page's whole check operation against a
 * local server that answers by rules, and closer tests build an UpdateChecker directly to look at
 * the requests it sends and the handle it yields. For a table case the marks in the endpoints are
 * filled in once the server is up, an app is built from them, CheckCalls delivers the call, and
 * then the answer, the resource table and the logged requests are compared. The tests at the end
 * cover metadata, checker building and option reading without a server.
 */
#include "updater/update_checker.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "bridge/testing/test_support.h"
#include "updater/testing/run_to_end.h"
#include "updater/testing/update_server.h"
#include "updater/updater_plugin.h"

namespace zolvi::updater {
namespace {

using testing::RefusingPort;
using testing::request_header;
using testing::UpdateServer;

// Filled in for the default app this becomes `/api/updates/windows/x86_64/0.2.0`. The first word
// follows the app's bundle, so a kDeb app asks for `linux` there, and a `target` option replaces
// it.
constexpr std::string_view kShippedPath = "/api/updates/{{target}}/{{arch}}/{{current_version}}";

// A release reply serving this executable, with `version`.
nlohmann::json release(std::string_view version) {
  // Serves the key `windows-x86_64` alone. The default kNsis app reaches it as its second choice,
  // after `windows-x86_64-nsis`; a kDeb app or a check with its own target finds nothing in this
  // reply.
  return {{"version", version},
          {"notes", "What is new"},
          {"pub_date", "2024-05-01T12:00:00Z"},
          {"platforms",
           {{"windows-x86_64",
             {{"url", "https://downloads.example/zolvi.exe"}, {"signature", "c2lnbmF0dXJl"}}}}}};
}

// A `headers` option: a list of [name, value] lists.
nlohmann::json pairs(std::initializer_list<std::pair<std::string, std::string>> list) {
  // Built from explicit arrays, because nlohmann::json reads a braced list of pairs that start
  // with a string as an object, and an object would lose the order and the repeated names that
  // header tests depend on.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [name, value] : list) out.push_back(nlohmann::json::array({name, value}));
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on behind the text just put in, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty: it would match at every position and the loop would
  // not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Fills "{origin}" (the update server) and "{refused}" (a loopback origin
// that refuses connections) into a test text.
struct Origins {
  std::string origin;
  std::string refused;
  // Takes its own copy of the text and hands it back filled. A text without marks comes back
  // unchanged, so plain failure texts can go through here like the ones that name an address.
  std::string fill(std::string text) const {
    replace_all(text, "{origin}", origin);
    replace_all(text, "{refused}", refused);
    return text;
  }
};

UpdaterContext app_with(const std::vector<std::string>& endpoints, std::string_view version = "0.2.0",
                        bool insecure = false, BundleType bundle = BundleType::kNsis) {
  // The settings are written as JSON and read by read_updater_config(), so the tests run with a
  // config that the real reader accepted, not with one put together field by field.
  nlohmann::json settings = {{"endpoints", endpoints}, {"pubkey", "cHVibGljIGtleQ=="}};
  // Left out unless a test asks for it; the one that does uses an endpoint with the scheme
  // `zolvi-updates`.
  if (insecure) settings["dangerousInsecureTransportProtocol"] = true;
  settings["windows"] = {{"installerArgs", {"/S"}}};
  auto config = read_updater_config(settings);
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not compile
  // in a function that returns one. After a refusal the app keeps its default config.
  EXPECT_TRUE(config.ok()) << config.error();
  UpdaterContext app;
  if (config) app.config = std::move(*config);
  // `version` has to be a valid version text, such as `1.0.0+7`, because the parsed result is
  // dereferenced without a test.
  app.version = *Version::parse(version);
  app.name = "Zolvi";
  // The file need not exist, since the checker takes the folder from the path's text. The expected
  // executable folder, `/opt/zolvi`, comes from here.
  app.executable_path = [] { return Result<std::string>(std::string("/opt/zolvi/zolvi")); };
  app.bundle = bundle;
  return app;
}

// The page's check operation on a dispatcher of its own, called as the page's
// call layer calls it. The answer is read back from the JSON text the page
// receives, its members in the order they were written; a refusal is its text.
class CheckCalls {
 public:
  explicit CheckCalls(const UpdaterContext& app) {
    // The app is copied, so a change made to it afterwards does not reach the checks of this
    // object. Whatever a test wants different, such as the rate window, has to be set before it
    // builds a CheckCalls.
    auto context = std::make_shared<UpdaterContext>(app);
    context->background = harness_.tasks.schedule();
    Status added = harness_.dispatcher->add(updater_operation_set(std::move(context)));
    EXPECT_TRUE(added.ok()) << added.error();
  }

  Result<nlohmann::ordered_json> check(const nlohmann::json& args) {
    auto& loop = harness_.loop;
    // Deliveries pile up in the loop from one call to the next, so the count before the call is
    // the index of this call's answer. A second check on the same object reads index 1, not the
    // first answer again.
    const std::size_t before = loop.delivered.size();
    harness_.dispatcher->handle(bridge::testing::Harness::message("plugin:updater|check", args),
                                harness_.caller(), loop.deliver());
    // Waits for one delivery more than before. If none comes, the text "no answer" is returned as
    // a failure, so a case that expects some other failure text still fails.
    if (!loop.run_until(before + 1)) return make_error("no answer");
    const nlohmann::json& message = loop.delivered[before];
    // Read as ordered_json because plain nlohmann::json sorts members by key, and the order in
    // which the answer was written could no longer be compared.
    auto value = nlohmann::ordered_json::parse(message["json"].get<std::string>());
    // Id 1 is taken as the answer of a call that succeeded and any other id as a refusal. A
    // refusal that is a string is returned without its JSON quotes, so a test can compare it with
    // the bare text.
    if (message["id"] != 1) return make_error(value.is_string() ? value.get<std::string>() : value.dump());
    return value;
  }

  // The calling web view's resource table.
  bridge::ResourceTable& table() { return *harness_.resources->for_webview("main"); }

 private:
  bridge::testing::Harness harness_;
};

// One check, through the whole operation: options, checker, check, answer.
struct CheckCase {
  std::string name;
  std::vector<std::string> endpoints;
  // What the server answers: each rule names a `path` and the reply to it, and a path of `*`
  // answers whatever is asked. The cases that must fail before any request pass an empty array.
  nlohmann::json rules;
  // The page's options for the call. The empty object means no extra headers, time limit, proxy or
  // target, and that only a strictly greater version counts as an update.
  nlohmann::json args = nlohmann::json::object();
  // Both the version that the release is compared with and the text filled in for
  // `{{current_version}}`, where `1.0.0+7` appears as `1.0.0%2B7`.
  std::string running = "0.2.0";
  // The running executable's packaging.
  BundleType bundle = BundleType::kNsis;
  // Exactly one of: the failure text, the found version, or neither (null).
  std::optional<std::string> failure = std::nullopt;
  // Compared with the version as the answer gives it, not as the reply wrote it: a reply with
  // `v0.1.0` is found as `0.1.0`.
  std::optional<std::string> found = std::nullopt;
  // When set, the download address the found release resolved to.
  std::string download = {};
  // The requested paths, in order.
  std::vector<std::string> requested = {};
  // A shorter window for the rate floor than the shipped two minutes.
  std::optional<std::chrono::seconds> rate_window = std::nullopt;
};

// gtest finds this function by its argument's type and uses it when it prints a parameter. Without
// it a case would appear as a dump of its bytes.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

// Adds nothing to the gtest base, but TEST_P and INSTANTIATE_TEST_SUITE_P are tied together by
// this class name, so it has to match in both.
class CheckTable : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTable, AnswersAsTheEndpointsReply) {
  const CheckCase& c = GetParam();
  // A server of its own for each case means that the request log read at the end holds nothing
  // from another case.
  auto updates = UpdateServer::start(c.rules);
  ASSERT_TRUE(updates.ok()) << updates.error();
  RefusingPort refusing;
  // Neither port is known while the table is being built, which is why the cases carry marks. The
  // endpoints are filled just below, and the expected failure text is filled when it is compared.
  Origins origins{(*updates)->origin(), "https://127.0.0.1:" + std::to_string(refusing.port())};

  std::vector<std::string> endpoints;
  for (const std::string& endpoint : c.endpoints) endpoints.push_back(origins.fill(endpoint));
  // Apart from the rate window, the limits stay at their defaults. The endless reply therefore
  // ends at the 1 MiB reply ceiling, and an announced length of 4294967296 bytes is beyond it from
  // the start.
  UpdaterContext app = app_with(endpoints, c.running, /*insecure=*/false, c.bundle);
  // Set before CheckCalls copies the app. One byte every 200 ms is about 5 bytes a second, far
  // under the floor of 4096, and a window of two seconds lets that case fail soon.
  if (c.rate_window) app.limits.rate_floor.window = *c.rate_window;
  CheckCalls calls(app);
  bridge::ResourceTable& table = calls.table();
  auto answer = calls.check(c.args);

  if (c.failure) {
    ASSERT_FALSE(answer.ok()) << answer->dump();
    EXPECT_EQ(answer.error(), origins.fill(*c.failure));
    // A failed check must leave nothing behind in the web view's table, as the page gets no `rid`
    // with which it could release an entry.
    EXPECT_EQ(table.size(), 0u);
  } else if (c.found) {
    ASSERT_TRUE(answer.ok()) << answer.error();
    ASSERT_TRUE(answer->is_object()) << answer->dump();
    EXPECT_EQ((*answer)["version"], *c.found);
    // Exactly one entry: the handle that the page refers to by the answer's `rid`.
    EXPECT_EQ(table.size(), 1u);
    if (!c.download.empty()) {
      // The address is read from the stored handle because that is where the chosen platform entry
      // ends up. For a kDeb app offered `windows-x86_64-nsis` and `linux-x86_64-deb`, it must be
      // the address made for the second key.
      auto handle = table.get<ReleaseResource>((*answer)["rid"].get<bridge::ResourceId>());
      ASSERT_TRUE(handle.ok()) << handle.error();
      EXPECT_EQ((*handle)->release().download_url.href(), c.download);
    }
  } else {
    ASSERT_TRUE(answer.ok()) << answer.error();
    // "No update" is a successful answer of null, distinct from a refusal, and it too leaves the
    // table empty.
    EXPECT_TRUE(answer->is_null()) << answer->dump();
    EXPECT_EQ(table.size(), 0u);
  }

  // Compares the requests in the order they arrived, as far as the list goes; an empty list
  // compares none. That a check stopped at `/first` is seen from its failure text instead, because
  // asking `/second` would have found 0.3.0.
  for (const std::string& path : c.requested) {
    auto request = (*updates)->next_request();
    ASSERT_TRUE(request) << "no request for " << path;
    EXPECT_EQ((*request)["url"], path);
  }
}

// A std::string, because the table writes `"{origin}" + kPath`, and a string literal cannot be
// joined to a string_view with `+`.
const std::string kPath(kShippedPath);
// The reply for cases that need just some newer release: 0.3.0 against the default running version
// 0.2.0.
const nlohmann::json kRelease = release("0.3.0");

// A 0.3.0 reply whose platform table has exactly `keys`.
nlohmann::json release_for(std::initializer_list<std::string> keys) {
  // Leaves out `notes` and `pub_date`, which a reply may do without. The address of each entry
  // ends in its own key, so a case's `download` shows which key was chosen.
  nlohmann::json reply = {{"version", "0.3.0"}, {"platforms", nlohmann::json::object()}};
  for (const std::string& key : keys)
    reply["platforms"][key] = {{"url", "https://downloads.example/" + key}, {"signature", "s"}};
  return reply;
}

// Cases with two endpoints fix what each outcome leads to. A refused connection or a reply without
// `version` is remembered and the next endpoint asked, a 404 or 500 is skipped, and a 200 whose
// body breaks off or cannot be decoded ends the check. So refused then 404 reports the refusal,
// while refused then 204 is no update. ReplyNestedTooDeeplyIsNotDecoded puts 200 arrays into an
// object, beyond the 128 levels allowed. The lambda at the end makes `name` part of the test's
// name, so names must be unique and use letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    UpdateCheck, CheckTable,
    ::testing::Values(
        CheckCase{.name = "ShippedTemplateAsksForThisPlatformAndVersion",
                  .endpoints = {"{origin}" + kPath},
                  .rules = {{{"path", "/api/updates/windows/x86_64/0.2.0"}, {"json", kRelease}}},
                  .found = "0.3.0",
                  .requested = {"/api/updates/windows/x86_64/0.2.0"}},
        CheckCase{.name = "BuildMetadataPlusIsPercentEncoded",
                  .endpoints = {"{origin}" + kPath},
                  .rules = {{{"path", "/api/updates/windows/x86_64/1.0.0%2B7"}, {"status", 204}}},
                  .running = "1.0.0+7",
                  .requested = {"/api/updates/windows/x86_64/1.0.0%2B7"}},
        CheckCase{
            .name = "PlaceholdersInPathAndQuery",
            .endpoints =
                {"{origin}/u/{{target}}/{{bundle_type}}?v={{current_version}}&a={{arch}}&b={{bundle_type}}"},
            .rules = {{{"path", "/u/windows/nsis?v=0.2.0&a=x86_64&b=nsis"}, {"json", kRelease}}},
            .found = "0.3.0",
            .requested = {"/u/windows/nsis?v=0.2.0&a=x86_64&b=nsis"}},
        CheckCase{.name = "DebBuildAsksAsLinuxAndTakesItsPackageKey",
                  .endpoints = {"{origin}/u/{{target}}/{{arch}}/{{bundle_type}}"},
                  .rules = {{{"path", "/u/linux/x86_64/deb"},
                             {"json", release_for({"windows-x86_64-nsis", "linux-x86_64-deb"})}}},
                  .bundle = BundleType::kDeb,
                  .found = "0.3.0",
                  .download = "https://downloads.example/linux-x86_64-deb",
                  .requested = {"/u/linux/x86_64/deb"}},
        CheckCase{.name = "DebBuildFallsBackToTheLinuxKey",
                  .endpoints = {"{origin}" + kPath},
                  .rules = {{{"path", "/api/updates/linux/x86_64/0.2.0"},
                             {"json", release_for({"windows-x86_64", "linux-x86_64"})}}},
                  .bundle = BundleType::kDeb,
                  .found = "0.3.0",
                  .download = "https://downloads.example/linux-x86_64",
                  .requested = {"/api/updates/linux/x86_64/0.2.0"}},
        CheckCase{.name = "DebBuildIsNeverOfferedAWindowsBuild",
                  .endpoints = {"{origin}" + kPath},
                  .rules = {{{"path", "*"}, {"json", release_for({"windows-x86_64-nsis", "windows-x86_64"})}}},
                  .bundle = BundleType::kDeb,
                  .failure = "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were "
                             "found in the response `platforms` object",
                  .requested = {"/api/updates/linux/x86_64/0.2.0"}},
        CheckCase{.name = "TargetReplacesTheSystemWordAndIsTheOnlyKey",
                  .endpoints = {"{origin}" + kPath},
                  .rules = {{{"path", "/api/updates/beta-channel/x86_64/0.2.0"},
                             {"json",
                              {{"version", "0.3.0"},
                               {"platforms",
                                {{"beta-channel",
                                  {{"url", "https://downloads.example/b.exe"}, {"signature", "s"}}}}}}}}},
                  .args = {{"target", "beta-channel"}},
                  .found = "0.3.0",
                  .requested = {"/api/updates/beta-channel/x86_64/0.2.0"}},
        CheckCase{.name = "TargetWithoutItsKeyGetsNoFallback",
                  .endpoints = {"{origin}" + kPath},
                  .rules = {{{"path", "*"}, {"json", kRelease}}},
                  .args = {{"target", "beta-channel"}},
                  .failure = "the platform `beta-channel` was not found in the response `platforms` object",
                  .requested = {"/api/updates/beta-channel/x86_64/0.2.0"}},
        CheckCase{.name = "NoContentMeansNoUpdate",
                  .endpoints = {"{origin}" + kPath},
                  .rules = {{{"path", "*"}, {"status", 204}}}},
        CheckCase{.name = "EqualVersionIsNoUpdate",
                  .endpoints = {"{origin}" + kPath},
                  .rules = {{{"path", "*"}, {"json", release("0.2.0")}}}},
        CheckCase{
            .name = "OlderReleaseWithoutThisPlatformFailsInsteadOfNull",
            .endpoints = {"{origin}" + kPath},
            .rules = {{{"path", "*"},
                       {"json",
                        {{"version", "0.1.0"},
                         {"platforms",
                          {{"windows-x86_64-msi",
                            {{"url", "https://downloads.example/z.msi"}, {"signature", "s"}}}}}}}}},
            .failure = "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were "
                       "found in the response `platforms` object"},
        CheckCase{.name = "OlderReleaseIsNoUpdate",
                  .endpoints = {"{origin}" + kPath},
                  .rules = {{{"path", "*"}, {"json", release("0.1.0")}}}},
        CheckCase{.name = "AllowDowngradesOffersAnOlderRelease",
                  .endpoints = {"{origin}" + kPath},
                  .rules = {{{"path", "*"}, {"json", release("v0.1.0")}}},
                  .args = {{"allowDowngrades", true}},
                  .found = "0.1.0"},
        CheckCase{.name = "JsonIsReadWhateverTheContentType",
                  .endpoints = {"{origin}" + kPath},
                  .rules = {{{"path", "*"}, {"body", kRelease.dump()}, {"contentType", "text/html"}}},
                  .found = "0.3.0"},
        CheckCase{.name = "SlowServerAndTimeoutFailsTheRequest",
                  .endpoints = {"{origin}/slow"},
                  .rules = {{{"path", "/slow"}, {"delayMs", 20000}, {"json", kRelease}}},
                  .args = {{"timeout", 300}},
                  .failure = "error sending request for url ({origin}/slow)",
                  .requested = {"/slow"}},
        CheckCase{.name = "RefusedThenNotFoundReportsTheRefusal",
                  .endpoints = {"{refused}/first", "{origin}/second"},
                  .rules = {{{"path", "/second"}, {"status", 404}}},
                  .failure = "error sending request for url ({refused}/first)",
                  .requested = {"/second"}},
        CheckCase{.name = "NotFoundThenRefusedReportsTheRefusal",
                  .endpoints = {"{origin}/first", "{refused}/second"},
                  .rules = {{{"path", "/first"}, {"status", 404}}},
                  .failure = "error sending request for url ({refused}/second)",
                  .requested = {"/first"}},
        CheckCase{.name = "NotFoundTwiceFindsNoValidRelease",
                  .endpoints = {"{origin}/first", "{origin}/second"},
                  .rules = {{{"path", "*"}, {"status", 404}}},
                  .failure = "Could not fetch a valid release JSON from the remote",
                  .requested = {"/first", "/second"}},
        CheckCase{.name = "ServerErrorIsSkippedLikeNotFound",
                  .endpoints = {"{origin}/first", "{origin}/second"},
                  .rules = {{{"path", "/first"}, {"status", 500}, {"json", kRelease}},
                            {{"path", "/second"}, {"json", kRelease}}},
                  .found = "0.3.0",
                  .requested = {"/first", "/second"}},
        CheckCase{.name = "BodyThatIsNotJsonStopsTheCheck",
                  .endpoints = {"{origin}/first", "{origin}/second"},
                  .rules = {{{"path", "/first"}, {"body", "<html>not json</html>"}},
                            {{"path", "/second"}, {"json", kRelease}}},
                  .failure = "error decoding response body for url ({origin}/first)",
                  .requested = {"/first"}},
        CheckCase{.name = "BodyCutOffStopsTheCheck",
                  .endpoints = {"{origin}/first", "{origin}/second"},
                  .rules = {{{"path", "/first"}, {"bodyDelayMs", 20000}, {"json", kRelease}},
                            {{"path", "/second"}, {"json", kRelease}}},
                  .args = {{"timeout", 300}},
                  .failure = "request or response body error for url ({origin}/first)",
                  .requested = {"/first"}},
        CheckCase{.name = "ReplyWithoutVersionLetsTheNextEndpointAnswer",
                  .endpoints = {"{origin}/first", "{origin}/second"},
                  .rules = {{{"path", "/first"}, {"json", {{"notes", "no version"}}}},
                            {{"path", "/second"}, {"json", kRelease}}},
                  .found = "0.3.0",
                  .requested = {"/first", "/second"}},
        CheckCase{.name = "ReplyWithoutVersionIsReportedWhenNothingBetterCame",
                  .endpoints = {"{origin}/first", "{origin}/second"},
                  .rules = {{{"path", "/first"}, {"json", {{"notes", "no version"}}}},
                            {{"path", "/second"}, {"status", 404}}},
                  .failure = "missing field `version`",
                  .requested = {"/first", "/second"}},
        CheckCase{.name = "NoContentFromTheSecondAfterAFailedFirst",
                  .endpoints = {"{refused}/first", "{origin}/second"},
                  .rules = {{{"path", "/second"}, {"status", 204}}},
                  .requested = {"/second"}},
        CheckCase{.name = "RedirectToTheReleaseIsFollowed",
                  .endpoints = {"{origin}/old"},
                  .rules = {{{"path", "/old"}, {"redirect", "/new"}, {"status", 307}},
                            {{"path", "/new"}, {"json", kRelease}}},
                  .found = "0.3.0",
                  .requested = {"/old", "/new"}},
        CheckCase{.name = "ReplyNestedTooDeeplyIsNotDecoded",
                  .endpoints = {"{origin}/deep"},
                  .rules = {{{"path", "/deep"},
                             {"body", "{\"version\":\"0.3.0\",\"x\":" + std::string(200, '[') +
                                          std::string(200, ']') + "}"}}},
                  .failure = "error decoding response body for url ({origin}/deep)"},
        CheckCase{.name = "ReplyNestedHundredThousandDeepIsNotDecoded",
                  .endpoints = {"{origin}/deeper"},
                  .rules = {{{"path", "/deeper"}, {"nestedArrays", 100000}}},
                  .failure = "error decoding response body for url ({origin}/deeper)"},
        CheckCase{.name = "ReplyWithAByteOrderMarkIsNotDecoded",
                  .endpoints = {"{origin}/bom", "{origin}/second"},
                  .rules = {{{"path", "/bom"}, {"body", "\xEF\xBB\xBF" + kRelease.dump()}},
                            {{"path", "/second"}, {"json", kRelease}}},
                  .failure = "error decoding response body for url ({origin}/bom)",
                  .requested = {"/bom"}},
        CheckCase{
            .name = "EndlessReplyEndsAtTheCeiling",
            .endpoints = {"{origin}/endless", "{origin}/second"},
            .rules = {{{"path", "/endless"}, {"endless", true}}, {{"path", "/second"}, {"json", kRelease}}},
            .failure = "request or response body error for url ({origin}/endless)",
            .requested = {"/endless"}},
        CheckCase{.name = "ReplyAnnouncedBeyondTheCeilingIsNotRead",
                  .endpoints = {"{origin}/huge"},
                  .rules = {{{"path", "/huge"},
                             {"rawHeaders", pairs({{"Content-Length", "4294967296"}})},
                             {"body", kRelease.dump()}}},
                  .failure = "request or response body error for url ({origin}/huge)",
                  .requested = {"/huge"}},
        CheckCase{
            .name = "ReplyLongerThanItsAnnouncedLengthIsABodyError",
            .endpoints = {"{origin}/lying"},
            .rules = {{{"path", "/lying"},
                       {"rawHeaders", pairs({{"Transfer-Encoding", "chunked"}, {"Content-Length", "2"}})},
                       {"body", "4\r\n{}  \r\n0\r\n\r\n"}}},
            .failure = "request or response body error for url ({origin}/lying)",
            .requested = {"/lying"}},
        CheckCase{.name = "ReplyAByteAtATimeEndsBelowTheRateFloor",
                  .endpoints = {"{origin}/trickle"},
                  .rules = {{{"path", "/trickle"}, {"json", kRelease}, {"trickleMs", 200}}},
                  .failure = "request or response body error for url ({origin}/trickle)",
                  .requested = {"/trickle"},
                  .rate_window = std::chrono::seconds(2)},
        CheckCase{.name = "RedirectLoopIsARedirectFailure",
                  .endpoints = {"{origin}/loop"},
                  .rules = {{{"path", "/loop"}, {"redirect", "/loop"}}},
                  .failure = "error following redirect for url ({origin}/loop)"},
        CheckCase{.name = "RedirectToAFileIsARedirectFailure",
                  .endpoints = {"{origin}/to-file"},
                  .rules = {{{"path", "/to-file"}, {"redirect", "file:///etc/hostname"}}},
                  .failure = "error following redirect for url ({origin}/to-file)",
                  .requested = {"/to-file"}},
        CheckCase{.name = "RedirectToFtpIsARedirectFailure",
                  .endpoints = {"{origin}/to-ftp"},
                  .rules = {{{"path", "/to-ftp"}, {"redirect", "ftp://127.0.0.1/latest.json"}}},
                  .failure = "error following redirect for url ({origin}/to-ftp)",
                  .requested = {"/to-ftp"}},
        CheckCase{.name = "InvalidHeaderName",
                  .endpoints = {"{origin}/x"},
                  .rules = nlohmann::json::array(),
                  .args = {{"headers", pairs({{"x-ok", "1"}, {"bad name", "2"}})}},
                  .failure = "invalid HTTP header name"},
        CheckCase{.name = "InvalidHeaderValue",
                  .endpoints = {"{origin}/x"},
                  .rules = nlohmann::json::array(),
                  .args = {{"headers", pairs({{"x-ok", "line\nbreak"}})}},
                  .failure = "failed to parse header value"},
        CheckCase{.name = "ProxyThatIsNotAUrl",
                  .endpoints = {"{origin}/x"},
                  .rules = nlohmann::json::array(),
                  .args = {{"proxy", "not a proxy"}},
                  .failure = Url::parse("not a proxy").error()},
        CheckCase{.name = "ProxyThatCannotServe",
                  .endpoints = {"{origin}/x"},
                  .rules = nlohmann::json::array(),
                  .args = {{"proxy", "ftp://127.0.0.1:21"}},
                  .failure = "builder error"},
        CheckCase{.name = "NoEndpoints",
                  .endpoints = {},
                  .rules = nlohmann::json::array(),
                  .failure = "Updater does not have any endpoints set."}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// A fresh server and app for the tests below that look closer.
class UpdateCheck : public ::testing::Test {
 protected:
  // Called by a test itself rather than from SetUp(), because the rules differ from test to test.
  // Until it has run, `updates_` and `calls_` are null.
  void start(const nlohmann::json& rules, UpdateServer::Proxy proxy = UpdateServer::Proxy::kNone) {
    auto started = UpdateServer::start(rules, proxy);
    // A failed ASSERT leaves this function but not the test that called it, and both pointers then
    // stay null.
    ASSERT_TRUE(started.ok()) << started.error();
    updates_ = std::move(started).value();
    // The app can be built only now, as its endpoint contains the origin of the server just
    // started.
    app_ = app_with({updates_->origin() + std::string(kShippedPath)});
    // Holds a copy of `app_`. Tests that build their own checker read `app_` directly.
    calls_ = std::make_unique<CheckCalls>(app_);
  }

  std::unique_ptr<UpdateServer> updates_;
  UpdaterContext app_;
  std::unique_ptr<CheckCalls> calls_;
  // Declared before `transfers_`, and that order matters twice: the loop's initializer uses this
  // queue, and members are destroyed in reverse, so the loop goes before the queue that its proxy
  // lookups run on.
  bridge::testing::TestTasks tasks_;
  TransferLoop transfers_{tasks_.schedule()};
};

TEST_F(UpdateCheck, SendsAcceptJsonAndTheUpdatersUserAgent) {
  start({{{"path", "*"}, {"status", 204}}});
  auto options = read_check_options({{"headers", pairs({{"X-Channel", "stable"}})}});
  ASSERT_TRUE(options.ok()) << options.error();
  // Uses the checker without the page's operation around it, so the outcome is seen as the C++
  // result and not as JSON.
  auto checker = UpdateChecker::build(app_, std::move(*options));
  ASSERT_TRUE(checker.ok()) << checker.error();
  auto found = testing::check_to_end(*checker, transfers_);
  ASSERT_TRUE(found.ok()) << found.error();
  // There are two levels to test: the Result is ok because the check itself worked, and the
  // optional inside it is empty because the server answered 204.
  EXPECT_FALSE(*found);

  auto request = updates_->next_request();
  ASSERT_TRUE(request);
  EXPECT_EQ((*request)["url"], "/api/updates/windows/x86_64/0.2.0");
  EXPECT_EQ(request_header(*request, "accept"), "application/json");
  EXPECT_EQ(request_header(*request, "user-agent"), "zolvi-updater/0.2.0");
  EXPECT_EQ(request_header(*request, "x-channel"), "stable");
}

TEST_F(UpdateCheck, SendsTheCallersAcceptInsteadOfItsOwn) {
  start({{{"path", "*"}, {"status", 204}}});
  // The option is spelled `ACCEPT` so that the check for a header already named by the caller has
  // to ignore case.
  auto answer = calls_->check({{"headers", pairs({{"ACCEPT", "application/vnd.zolvi+json"}})}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  auto request = updates_->next_request();
  ASSERT_TRUE(request);
  int accepts = 0;
  const nlohmann::json& raw = (*request)["headers"];
  // The logged list alternates names and values, hence the step of 2. Counting the names shows
  // that the caller's header replaced the default; looking up one value would not reveal a second
  // Accept sent beside it.
  for (std::size_t i = 0; i < raw.size(); i += 2)
    accepts += ascii_iequals(raw[i].get<std::string>(), "accept");
  EXPECT_EQ(accepts, 1);
  EXPECT_EQ(request_header(*request, "accept"), "application/vnd.zolvi+json");
}

TEST_F(UpdateCheck, SendsEveryRequestThroughTheProxyOption) {
  // Replies with a release and not a 204, because the test also needs a handle, to see that the
  // proxy is kept for the download.
  start({{{"path", "*"}, {"json", kRelease}}}, UpdateServer::Proxy::kConnect);
  bridge::ResourceTable& table = calls_->table();
  auto answer = calls_->check({{"proxy", updates_->proxy_origin()}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The first request logged is the one for the tunnel. Its `connect` member names the endpoint's
  // own host and port, which shows that the client went to the proxy and asked it for the way on.
  auto tunnel = updates_->next_request();
  ASSERT_TRUE(tunnel);
  EXPECT_EQ((*tunnel)["connect"], "127.0.0.1:" + std::to_string(updates_->port()));
  auto handle = table.get<ReleaseResource>((*answer)["rid"].get<bridge::ResourceId>());
  ASSERT_TRUE(handle.ok()) << handle.error();
  ASSERT_TRUE((*handle)->release().proxy);
  // The option had no path, and parsing an address of this kind gives it the path `/`, hence the
  // slash added here.
  EXPECT_EQ((*handle)->release().proxy->href(), updates_->proxy_origin() + "/");
}

TEST_F(UpdateCheck, LaterHeaderOfTheSameNameReplacesTheEarlier) {
  // Names that differ only in case are one header. X-A=1, x-b=2, x-a=3 come out as two entries in
  // lower case: x-a with the later value 3, and x-b with 2.
  auto options = read_check_options({{"headers", pairs({{"X-A", "1"}, {"x-b", "2"}, {"x-a", "3"}})}});
  ASSERT_TRUE(options.ok()) << options.error();
  EXPECT_EQ(options->headers, (HttpHeaders{{"x-a", "3"}, {"x-b", "2"}}));
}

TEST_F(UpdateCheck, KeepsEverythingTheDownloadNeedsInTheHandle) {
  start({{{"path", "*"}, {"json", kRelease}}});
  auto options = read_check_options({{"headers", pairs({{"X-Channel", "stable"}})}, {"timeout", 60000}});
  ASSERT_TRUE(options.ok()) << options.error();
  auto checker = UpdateChecker::build(app_, *options);
  ASSERT_TRUE(checker.ok()) << checker.error();
  EXPECT_EQ(checker->executable_folder(), "/opt/zolvi");
  EXPECT_EQ(checker->arch(), "x86_64");
  auto found = testing::check_to_end(*checker, transfers_);
  ASSERT_TRUE(found.ok()) << found.error();
  // The first test saw that the check worked; this one sees that it found something, without which
  // the double dereference below would have nothing to refer to.
  ASSERT_TRUE(*found);
  const ReleaseHandle& handle = **found;

  EXPECT_EQ(handle.current_version, "0.2.0");
  EXPECT_EQ(handle.version, "0.3.0");
  ASSERT_TRUE(handle.date);
  // The handle keeps the date parsed, so it is written out again for the comparison and must give
  // the text the reply had.
  EXPECT_EQ(*format_rfc3339(*handle.date), "2024-05-01T12:00:00Z");
  EXPECT_EQ(handle.notes, "What is new");
  // The whole reply, not one put together again from the fields that were read: conclude() moves
  // the parsed JSON into the handle as it came.
  EXPECT_EQ(handle.raw_json, kRelease);
  EXPECT_EQ(handle.download_url.href(), "https://downloads.example/zolvi.exe");
  EXPECT_EQ(handle.signature, "c2lnbmF0dXJl");
  // No `target` option was given, so the handle carries the OS word, the same one that was filled
  // into the requested path.
  EXPECT_EQ(handle.target, "windows");
  EXPECT_EQ(handle.app_name, "Zolvi");
  EXPECT_EQ(handle.config.pubkey, "cHVibGljIGtleQ==");
  // The caller's headers only: the check's own Accept stays out.
  EXPECT_EQ(handle.headers, (HttpHeaders{{"x-channel", "stable"}}));
  EXPECT_EQ(handle.installer_args, (std::vector<std::string>{"/S"}));
  // A handle has no time limit of its own: the check's does not carry over
  // to the download.
  EXPECT_EQ(handle.proxy, std::nullopt);
}

TEST_F(UpdateCheck, TwoChecksGiveTwoUsableHandles) {
  start({{{"path", "*"}, {"json", kRelease}}});
  bridge::ResourceTable& table = calls_->table();
  auto first = calls_->check(nlohmann::json::object());
  // Runs on the same CheckCalls and so on the same resource table. The second check must add an
  // entry of its own and not take the place of the first.
  auto second = calls_->check(nlohmann::json::object());
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  auto first_rid = (*first)["rid"].get<bridge::ResourceId>();
  auto second_rid = (*second)["rid"].get<bridge::ResourceId>();
  EXPECT_NE(first_rid, second_rid);
  // Both ids are looked up after both checks have finished, so this also shows that the first
  // handle outlived the second check.
  for (bridge::ResourceId rid : {first_rid, second_rid}) {
    auto handle = table.get<ReleaseResource>(rid);
    ASSERT_TRUE(handle.ok()) << handle.error();
    EXPECT_EQ((*handle)->release().version, "0.3.0");
  }
}

TEST_F(UpdateCheck, AnswerHasItsMembersInOrderAndTheReplySorted) {
  // Members out of order, and a "v" before the version.
  start({{{"path", "*"},
          {"body",
           R"({"version":"vv0.3.0","pub_date":"2024-05-01 12:00:00.500z","notes":"Fixes",)"
           R"("platforms":{"windows-x86_64":{"url":"https://downloads.example/z.exe","signature":"sig"}},)"
           R"("extra":{"b":1,"a":[{"z":true,"y":null}]}})"}}});
  auto answer = calls_->check(nlohmann::json::object());
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The table chooses the id, so it is taken from the answer and put into the expected text.
  const std::string rid = std::to_string((*answer)["rid"].get<bridge::ResourceId>());
  // Compares text, since member order is the point. The outer members stand in the order they were
  // written, while those of `rawJson` are sorted by key at every level. Values are tidied outside
  // `rawJson` alone: `vv0.3.0` becomes `0.3.0` and `00.500z` becomes `00.5Z`, but inside it both
  // keep the server's spelling.
  EXPECT_EQ(
      answer->dump(),
      R"({"rid":)" + rid +
          R"(,"currentVersion":"0.2.0","version":"0.3.0","date":"2024-05-01T12:00:00.5Z","body":"Fixes",)"
          R"("rawJson":{"extra":{"a":[{"y":null,"z":true}],"b":1},"notes":"Fixes",)"
          R"("platforms":{"windows-x86_64":{"signature":"sig","url":"https://downloads.example/z.exe"}},)"
          R"("pub_date":"2024-05-01 12:00:00.500z","version":"vv0.3.0"}})");
}

TEST(UpdateMetadata, DateAndNotesAreNullWhenTheReplyHasNone) {
  // `date` and `notes` are not set here and so stay empty. The expected text has both members as
  // null, so the page finds the same set of members whatever the reply held.
  ReleaseHandle handle{.current_version = "0.2.0",
                       .version = "0.3.0",
                       .raw_json = {{"version", "0.3.0"}},
                       .download_url = *Url::parse("https://downloads.example/z.exe")};
  auto metadata = update_metadata(7, handle);
  ASSERT_TRUE(metadata.ok()) << metadata.error();
  EXPECT_EQ(metadata->dump(),
            R"({"rid":7,"currentVersion":"0.2.0","version":"0.3.0","date":null,"body":null,)"
            R"("rawJson":{"version":"0.3.0"}})");
}

TEST(UpdateMetadata, ADateThatCannotBeWrittenFails) {
  // Each date sets one field that RFC 3339 has no form for: a year of more than four digits, a
  // year below zero, and an offset of 30 seconds, as offsets are written in hours and minutes.
  struct Case {
    DateTime date;
  } cases[] = {{DateTime{.year = 10000}}, {DateTime{.year = -1}}, {DateTime{.offset_seconds = 30}}};
  for (const Case& c : cases) {
    ReleaseHandle handle{.date = c.date, .download_url = *Url::parse("https://downloads.example/z.exe")};
    auto metadata = update_metadata(1, handle);
    ASSERT_FALSE(metadata.ok()) << c.date.year;
    EXPECT_EQ(metadata.error(), "Failed to format date");
  }
}

TEST(BuildChecker, NeedsEndpointsAndTheExecutablesFolder) {
  // The rows follow the order of the tests in build(). An empty endpoint list fails even with a
  // good path, the system's own message is passed on unchanged, and then the folder is judged:
  // `zolvi` and the empty path have no parent and are refused, while `/zolvi` has the parent `/`.
  struct Case {
    std::vector<std::string> endpoints;
    Result<std::string> path;
    std::string expected;  // a failure text, or the folder
  } cases[] = {
      {{}, std::string("/opt/zolvi/zolvi"), "Updater does not have any endpoints set."},
      {{"https://u.example/"}, make_error("No such file or directory"), "No such file or directory"},
      {{"https://u.example/"}, std::string("zolvi"), "Failed to determine updater package extract path."},
      {{"https://u.example/"}, std::string(""), "Failed to determine updater package extract path."},
      {{"https://u.example/"}, std::string("/opt/zolvi/zolvi"), "/opt/zolvi"},
      {{"https://u.example/"}, std::string("/zolvi"), "/"},
  };
  for (const Case& c : cases) {
    // The config reader accepts an empty endpoint list, so it is build() that refuses the first
    // row.
    UpdaterContext app = app_with(c.endpoints);
    app.executable_path = [path = c.path] { return path; };
    auto checker = UpdateChecker::build(app, {});
    // One comparison covers both outcomes. A checker built against expectation gives its folder
    // here, which then differs from the failure text of the row.
    EXPECT_EQ(checker.ok() ? checker->executable_folder() : checker.error(), c.expected);
  }
}

TEST(CheckOptions, AreReadFromTheArgumentObject) {
  auto options = read_check_options({{"headers", pairs({{"Accept", "text/plain"}})},
                                     {"timeout", 1500},
                                     {"proxy", "socks5h://127.0.0.1:1080"},
                                     {"target", "beta"},
                                     {"allowDowngrades", true}});
  ASSERT_TRUE(options.ok()) << options.error();
  EXPECT_EQ(options->headers, (HttpHeaders{{"accept", "text/plain"}}));
  EXPECT_EQ(options->timeout, std::chrono::milliseconds(1500));
  EXPECT_EQ(options->proxy->href(), "socks5h://127.0.0.1:1080");
  EXPECT_EQ(options->target, "beta");
  // With `allowDowngrades` a release counts when its version differs from the running one, so
  // 0.1.0 can be offered to 0.2.0.
  EXPECT_EQ(options->newer_test, NewerTest::kDiffers);

  auto defaults = read_check_options(nlohmann::json::object());
  ASSERT_TRUE(defaults.ok());
  EXPECT_TRUE(defaults->headers.empty());
  // Without this option a request has no overall time limit; the rate floor, which
  // transport_options() sets in any case, still ends one that stalls.
  EXPECT_EQ(defaults->timeout, std::nullopt);
  EXPECT_EQ(defaults->proxy, std::nullopt);
  EXPECT_EQ(defaults->target, std::nullopt);
  EXPECT_EQ(defaults->newer_test, NewerTest::kStrictlyGreater);
  // An explicit false must read the same as leaving the option out.
  auto no_downgrades = read_check_options({{"allowDowngrades", false}});
  EXPECT_EQ(no_downgrades->newer_test, NewerTest::kStrictlyGreater);
}

TEST(CheckOptions, HeadersAreCheckedInOrderBeforeAnythingElse) {
  // The NUL row passes a length of 3, because the literal alone would end at the NUL and become
  // the valid value `a`. In the last row the name, the value and the proxy are all bad, and the
  // name's text is expected: within a pair the name is judged before the value, and the headers
  // before the proxy.
  struct Case {
    nlohmann::json args;
    std::string failure;
  } cases[] = {
      {{{"headers", pairs({{"", "x"}})}}, "invalid HTTP header name"},
      {{{"headers", pairs({{"x(y)", "x"}})}}, "invalid HTTP header name"},
      {{{"headers", pairs({{"x-a", "a\rb"}})}}, "failed to parse header value"},
      {{{"headers", pairs({{"x-a", std::string("a\0b", 3)}})}}, "failed to parse header value"},
      {{{"headers", pairs({{"x-a", "\x7f"}})}}, "failed to parse header value"},
      // The first bad pair decides.
      {{{"headers", pairs({{"x-a", "\x01"}, {"bad name", "x"}})}}, "failed to parse header value"},
      {{{"headers", pairs({{"bad name", "\x01"}})}, {"proxy", "not a url"}}, "invalid HTTP header name"},
  };
  for (const Case& c : cases) {
    auto options = read_check_options(c.args);
    ASSERT_FALSE(options.ok()) << c.args.dump();
    EXPECT_EQ(options.error(), c.failure) << c.args.dump();
  }
}

TEST(CheckAddress, AnAddressThatDoesNotParseAfterFillingStopsTheCheck) {
  // A non-special scheme keeps braces in its host, so the target lands there.
  UpdaterContext app = app_with({"zolvi-updates://{{target}}/releases"}, "0.2.0", /*insecure=*/true);
  CheckCalls calls(app);
  // The config takes the template while the braces are still in it; the space in the target makes
  // the filled address invalid. ask_next() then calls `done` with that failure before any request
  // is sent, so this test needs no server.
  auto answer = calls.check({{"target", "two words"}});
  ASSERT_FALSE(answer.ok());
  // The expected text comes from parsing the same filled address, so the test does not depend on
  // the parser's wording.
  EXPECT_EQ(answer.error(), Url::parse("zolvi-updates://two words/releases").error());
}

}  // namespace
}  // namespace zolvi::updater
