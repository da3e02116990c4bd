// The updater behind the system's proxy settings, on Linux: GNOME's settings
// (GSettings' keyfile back end in a home of the test's own) read by the real
// libproxy, PAC scripts served on loopback, and loopback CONNECT proxies that
// report every tunnel they are asked for.
#include "platform/system_proxy.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "base/testing/eventually.h"
#include "bridge/testing/test_tasks.h"
#include "updater/check_options.h"
#include "updater/download.h"
#include "updater/http_client.h"
#include "updater/proxy_route.h"
#include "updater/routed_request.h"
#include "updater/testing/update_server.h"
#include "updater/transfer_loop.h"
#include "updater/update_checker.h"

namespace zolvi::updater {
namespace {

using testing::RefusingPort;
using testing::UpdateServer;

constexpr std::string_view kCheckPath = "/api/updates/windows/x86_64/0.2.0";

// What the process's environment says for every test here, set before any
// thread starts: a GNOME session whose settings live in a keyfile of the
// test's own, and an https_proxy variable that refuses every connection, so
// that a request that takes the environment's proxy instead of GNOME's
// choice fails.
struct Environment {
  RefusingPort refusing;
  std::string home;
  std::string keyfile;
  Environment() {
    char folder[] = "/tmp/zolvi-proxy-test-XXXXXX";
    home = mkdtemp(folder);
    std::filesystem::create_directories(home + "/config/glib-2.0/settings");
    keyfile = home + "/config/glib-2.0/settings/keyfile";
    setenv("DESKTOP_SESSION", "gnome", 1);
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    const std::string refused = "http://127.0.0.1:" + std::to_string(refusing.port());
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy"})
      setenv(name, refused.c_str(), 1);
    for (const char* name : {"no_proxy", "NO_PROXY"}) unsetenv(name);
  }
  ~Environment() { std::filesystem::remove_all(home); }
};
const Environment environment;

// GNOME's proxy settings, as gsettings would write them to the keyfile.
void set_gnome_proxy(const std::string& keyfile_text) { std::ofstream(environment.keyfile) << keyfile_text; }

std::string manual_https_proxy(std::uint16_t port, const std::string& ignore_hosts = "['localhost']") {
  return "[system/proxy]\nmode='manual'\nignore-hosts=" + ignore_hosts +
         "\n\n[system/proxy/https]\nhost='127.0.0.1'\nport=" + std::to_string(port) + "\n";
}

// GNOME ignores loopback addresses unless told otherwise; the test servers
// listen on nothing else.
std::string automatic(const std::string& pac_url) {
  return "[system/proxy]\nmode='auto'\nignore-hosts=['localhost']\nautoconfig-url='" + pac_url + "'\n";
}

const nlohmann::json kRelease = {
    {"version", "0.3.0"},
    {"platforms", {{"windows-x86_64", {{"url", "https://127.0.0.1:1/pkg"}, {"signature", "c2lnbmF0dXJl"}}}}}};

UpdaterContext app_for(const UpdateServer& updates) {
  auto config = read_updater_config(
      {{"endpoints", {updates.origin() + std::string(kCheckPath)}}, {"pubkey", "cHVibGljIGtleQ=="}});
  EXPECT_TRUE(config.ok()) << config.error();
  UpdaterContext app;
  if (config) app.config = std::move(*config);
  app.version = *Version::parse("0.2.0");
  app.name = "Zolvi";
  app.executable_path = [] { return Result<std::string>(std::string("/opt/zolvi/zolvi")); };
  return app;
}

using Found = Result<std::optional<ReleaseHandle>>;

// A check on `loop`, its outcome to come.
std::shared_future<Found> start_check(TransferLoop& loop, const UpdaterContext& app,
                                      const nlohmann::json& args) {
  auto outcome = std::make_shared<std::promise<Found>>();
  std::shared_future<Found> found = outcome->get_future().share();
  auto options = read_check_options(args);
  if (!options) {
    outcome->set_value(options.take_error());
    return found;
  }
  auto checker = UpdateChecker::build(app, std::move(*options));
  if (!checker) {
    outcome->set_value(checker.take_error());
    return found;
  }
  checker->check_on(loop, [outcome](Found result) { outcome->set_value(std::move(result)); });
  return found;
}

Found check(TransferLoop& loop, const UpdaterContext& app,
            const nlohmann::json& args = nlohmann::json::object()) {
  auto found = start_check(loop, app, args);
  if (found.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    return make_error("the check did not end within a minute");
  return found.get();
}

// What the server saw of the requests so far: the tunnels each proxy was
// asked for, the requests that reached the server (through a tunnel or not)
// and the fetches of the PAC script.
struct Seen {
  std::map<int, int> tunnels;  // proxy index to tunnels asked for
  std::vector<nlohmann::json> authorizations;
  int requests = 0;
  int pac_fetches = 0;
};

Seen seen(UpdateServer& updates) {
  Seen what;
  while (auto event = updates.next_request(std::chrono::milliseconds(300))) {
    if (event->contains("connect")) {
      ++what.tunnels[(*event)["proxy"].get<int>()];
      what.authorizations.push_back((*event)["authorization"]);
    } else if (event->contains("pac")) {
      ++what.pac_fetches;
    } else {
      ++what.requests;
    }
  }
  return what;
}

std::unique_ptr<UpdateServer> start_server(const UpdateServer::Proxies& proxies, nlohmann::json rules = {}) {
  if (rules.is_null()) rules = {{{"path", std::string(kCheckPath)}, {"json", kRelease}}};
  auto started = UpdateServer::start(rules, proxies);
  EXPECT_TRUE(started.ok()) << started.error();
  return started.ok() ? std::move(started).value() : nullptr;
}

TEST(SystemProxy, LibproxysProgramIsInstalled) {
  // Without it every request goes as the environment says, and the tests
  // below would show nothing of the system's settings.
  auto resolver = platform::SystemProxyResolver::create();
  const std::string address = "https://127.0.0.1:1/";
  set_gnome_proxy("[system/proxy]\nmode='none'\n");
  auto answers = resolver->proxies_for(std::span(&address, 1));
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0]) << "libproxy's proxy program gave no answer: is libproxy-tools installed "
                             "(scripts/deps.sh)?";
  EXPECT_EQ(*answers[0], platform::ProxyList{"direct://"});
}

TEST(SystemProxy, GnomesManualProxyCarriesTheCheckAndTheDownload) {
  // The host's task queue, where the loops' proxy lookups run, as in the
  // client; made first, it outlives them.
  bridge::testing::TestTasks tasks;
  auto updates = start_server({}, {{{"path", std::string(kCheckPath)}, {"json", kRelease}},
                                   {{"path", "/pkg"}, {"body", "package bytes"}}});
  ASSERT_TRUE(updates);
  set_gnome_proxy(manual_https_proxy(updates->proxy_port(0)));
  TransferLoop loop(tasks.schedule());
  const UpdaterContext app = app_for(*updates);
  auto found = check(loop, app);
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(*found);
  Seen checked = seen(*updates);
  EXPECT_EQ(checked.tunnels[0], 1);
  EXPECT_EQ(checked.requests, 1);

  // A loop of its own, so that the check's tunnel is not reused.
  TransferLoop downloads(tasks.schedule());
  ReleaseHandle release = **found;
  release.download_url = *Url::parse(updates->origin() + "/pkg");
  auto outcome = std::make_shared<std::promise<Result<ReceivedPackage>>>();
  auto received = outcome->get_future();
  transfer_release_on(downloads, release, DownloadOptions{}, DownloadProgress{},
                      [outcome](Result<ReceivedPackage> package) { outcome->set_value(std::move(package)); });
  ASSERT_EQ(received.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  auto package = received.get();
  ASSERT_TRUE(package.ok()) << package.error();
  EXPECT_EQ(package->bytes.size(), std::string("package bytes").size());
  Seen downloaded = seen(*updates);
  EXPECT_EQ(downloaded.tunnels[0], 1);
  EXPECT_EQ(downloaded.requests, 1);
}

TEST(SystemProxy, AnAddressGnomeIgnoresGoesDirect) {
  bridge::testing::TestTasks tasks;
  auto updates = start_server({});
  ASSERT_TRUE(updates);
  for (const char* ignore : {"['localhost', '127.0.0.1']", "['localhost', '127.0.0.0/8']"}) {
    set_gnome_proxy(manual_https_proxy(updates->proxy_port(0), ignore));
    TransferLoop loop(tasks.schedule());
    auto found = check(loop, app_for(*updates));
    ASSERT_TRUE(found.ok()) << found.error() << " ignoring " << ignore;
    Seen what = seen(*updates);
    EXPECT_EQ(what.tunnels[0], 0) << ignore;
    EXPECT_EQ(what.requests, 1) << ignore;
  }
}

TEST(SystemProxy, NoProxyInGnomeGoesDirectWhateverTheEnvironmentSays) {
  bridge::testing::TestTasks tasks;
  auto updates = start_server({});
  ASSERT_TRUE(updates);
  set_gnome_proxy("[system/proxy]\nmode='none'\n");
  TransferLoop loop(tasks.schedule());
  // https_proxy names a port that refuses: taking it would fail the check.
  auto found = check(loop, app_for(*updates));
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(seen(*updates).requests, 1);
}

TEST(SystemProxy, ThePagesProxyWinsOverTheSystems) {
  bridge::testing::TestTasks tasks;
  UpdateServer::Proxies two;
  two.count = 2;
  auto updates = start_server(two);
  ASSERT_TRUE(updates);
  set_gnome_proxy(manual_https_proxy(updates->proxy_port(1)));
  TransferLoop loop(tasks.schedule());
  auto found = check(loop, app_for(*updates), {{"proxy", updates->proxy_origin(0)}});
  ASSERT_TRUE(found.ok()) << found.error();
  Seen what = seen(*updates);
  EXPECT_EQ(what.tunnels[0], 1);
  EXPECT_EQ(what.tunnels[1], 0);
}

TEST(SystemProxy, APacScriptsProxiesAreTriedInOrder) {
  bridge::testing::TestTasks tasks;
  const RefusingPort refusing;
  const std::string dead = "PROXY 127.0.0.1:" + std::to_string(refusing.port());
  struct Case {
    std::string answer;          // what FindProxyForURL returns
    std::optional<int> through;  // the proxy that carries the check; none: direct
    bool fails = false;
  } cases[] = {
      {dead + "; PROXY {{proxy0}}; DIRECT", 0},
      {dead + "; PROXY {{proxy1}}; PROXY {{proxy0}}", 1},
      {dead + "; DIRECT", std::nullopt},
      {"DIRECT", std::nullopt},
      {"PROXY {{proxy0}}", 0},
      {dead, std::nullopt, true},
  };
  for (const Case& c : cases) {
    UpdateServer::Proxies setup;
    setup.count = 2;
    setup.pac = "function FindProxyForURL(url, host) {\n  if (host == '127.0.0.1') return '" + c.answer +
                "';\n  return 'PROXY 127.0.0.1:9';\n}\n";
    auto updates = start_server(setup);
    ASSERT_TRUE(updates);
    set_gnome_proxy(automatic(updates->pac_url()));
    TransferLoop loop(tasks.schedule());
    auto found = check(loop, app_for(*updates));
    Seen what = seen(*updates);
    EXPECT_GE(what.pac_fetches, 1) << c.answer;
    if (c.fails) {
      ASSERT_FALSE(found.ok()) << c.answer;
      EXPECT_EQ(found.error(),
                "error sending request for url (" + updates->origin() + std::string(kCheckPath) + ")");
      EXPECT_EQ(what.requests, 0) << c.answer;
      continue;
    }
    ASSERT_TRUE(found.ok()) << c.answer << ": " << found.error();
    EXPECT_EQ(what.requests, 1) << c.answer;
    for (int proxy : {0, 1})
      EXPECT_EQ(what.tunnels[proxy], c.through == proxy ? 1 : 0) << c.answer << " proxy " << proxy;
  }
}

TEST(SystemProxy, AProxyThatRefusesItsSignInEndsTheRequest) {
  bridge::testing::TestTasks tasks;
  UpdateServer::Proxies asking;
  asking.count = 1;
  asking.auth = {"negotiate"};
  // DIRECT after it is not tried: a proxy that asks who is there was reached.
  asking.pac = "function FindProxyForURL(url, host) { return 'PROXY {{proxy0}}; DIRECT'; }";
  auto updates = start_server(asking);
  ASSERT_TRUE(updates);
  const std::string failure =
      "error sending request for url (" + updates->origin() + std::string(kCheckPath) + ")";
  for (const std::string& settings :
       {manual_https_proxy(updates->proxy_port(0)), automatic(updates->pac_url())}) {
    set_gnome_proxy(settings);
    TransferLoop loop(tasks.schedule());
    auto found = check(loop, app_for(*updates));
    ASSERT_FALSE(found.ok()) << settings;
    EXPECT_EQ(found.error(), failure) << settings;
    Seen what = seen(*updates);
    EXPECT_GE(what.tunnels[0], 1) << settings;
    EXPECT_EQ(what.requests, 0) << settings;
  }
  // The page's own proxy too.
  TransferLoop loop(tasks.schedule());
  auto found = check(loop, app_for(*updates), {{"proxy", updates->proxy_origin(0)}});
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), failure);
}

TEST(SystemProxy, AForwardingProxyThatRefusesItsSignInEndsTheDownload) {
  bridge::testing::TestTasks tasks;
  UpdateServer::Proxies asking;
  asking.count = 2;  // the second carries the check
  asking.auth = {"negotiate", ""};
  auto updates = start_server(asking);
  ASSERT_TRUE(updates);
  set_gnome_proxy(
      "[system/proxy]\nmode='manual'\nignore-hosts=['localhost']\n\n[system/proxy/http]\nhost='127.0.0.1'"
      "\nport=" +
      std::to_string(updates->proxy_port(0)) + "\n");
  // A release may name a plain http address; the proxy's own 407 page is no
  // answer of the server's.
  TransferLoop checks(tasks.schedule());
  auto found = check(checks, app_for(*updates), {{"proxy", updates->proxy_origin(1)}});
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(*found);
  ReleaseHandle release = **found;
  release.proxy.reset();
  release.download_url = *Url::parse("http://127.0.0.1:" + std::to_string(updates->port()) + "/pkg");
  TransferLoop loop(tasks.schedule());
  auto outcome = std::make_shared<std::promise<Result<ReceivedPackage>>>();
  auto received = outcome->get_future();
  transfer_release_on(loop, release, DownloadOptions{}, DownloadProgress{},
                      [outcome](Result<ReceivedPackage> package) { outcome->set_value(std::move(package)); });
  ASSERT_EQ(received.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  auto package = received.get();
  ASSERT_FALSE(package.ok());
  EXPECT_EQ(package.error(), "error sending request for url (" + release.download_url.href() + ")");
  Seen what = seen(*updates);
  EXPECT_GE(what.tunnels[0], 1);
  EXPECT_EQ(what.requests, 1);  // the check's only
}

// A server behind GNOME's automatic proxy whose PAC script, naming its one
// proxy, comes only after `delay`.
std::unique_ptr<UpdateServer> slow_pac_server(std::chrono::milliseconds delay) {
  UpdateServer::Proxies slow;
  slow.count = 1;
  slow.pac = "function FindProxyForURL(url, host) { return 'PROXY {{proxy0}}'; }";
  slow.pac_delay_ms = static_cast<int>(delay.count());
  auto updates = start_server(slow);
  if (updates) set_gnome_proxy(automatic(updates->pac_url()));
  return updates;
}

// Waits, with a generous bound, until `condition` holds.
TEST(SystemProxy, ASlowPacScriptHoldsUpNoOtherRequest) {
  bridge::testing::TestTasks tasks;
  auto updates = slow_pac_server(std::chrono::milliseconds(5000));
  ASSERT_TRUE(updates);
  TransferLoop loop(tasks.schedule());
  const UpdaterContext app = app_for(*updates);
  auto waiting = start_check(loop, app, nlohmann::json::object());
  // The page's proxy needs no lookup: the check goes out at once on the
  // transfer thread, which the PAC script's fetch must not hold.
  auto quick = check(loop, app, {{"proxy", updates->proxy_origin(0)}});
  ASSERT_TRUE(quick.ok()) << quick.error();
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the check behind the PAC script ended first";
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(waiting.get().ok());
}

TEST(SystemProxy, LookupsAreTasksOnTheHostsQueueAndOneAtATimeAnswersAllThatWait) {
  bridge::testing::TestTasks tasks;
  auto updates = slow_pac_server(std::chrono::milliseconds(2000));
  ASSERT_TRUE(updates);
  TransferLoop loop(tasks.schedule());
  const UpdaterContext app = app_for(*updates);
  std::vector<std::shared_future<Found>> waiting;
  for (int i = 0; i < 10; ++i) waiting.push_back(start_check(loop, app, nlohmann::json::object()));
  ASSERT_TRUE(zolvi::testing::eventually([&] { return tasks.running() == 1; }, std::chrono::seconds(10)))
      << "no lookup runs on the queue";
  EXPECT_EQ(tasks.threads(), 1u) << "ten checks waiting for one PAC script hold more than one worker";
  for (auto& found : waiting) {
    ASSERT_EQ(found.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(found.get().ok()) << found.get().error();
  }
  EXPECT_EQ(tasks.threads(), 1u);
  EXPECT_TRUE(zolvi::testing::eventually([&] { return tasks.running() == 0; }, std::chrono::seconds(10)))
      << "the lookup's task outlived its work";
}

// The client's end waits for no task: a lookup still running then keeps the
// queue from ending, and the process is ended around it (app/start_up.cc).
TEST(SystemProxy, ALookupStillRunningIsATaskTheEndSees) {
  bridge::testing::TestTasks tasks;
  auto updates = slow_pac_server(std::chrono::milliseconds(3000));
  ASSERT_TRUE(updates);
  TransferLoop loop(tasks.schedule());
  const UpdaterContext app = app_for(*updates);
  auto found = start_check(loop, app, nlohmann::json::object());
  ASSERT_TRUE(zolvi::testing::eventually([&] { return tasks.running() == 1; }, std::chrono::seconds(10)))
      << "no lookup runs on the queue";
  EXPECT_EQ(tasks.end(std::chrono::milliseconds(0)), TaskQueue::Ending::kStillRunning);
}

}  // namespace
}  // namespace zolvi::updater
