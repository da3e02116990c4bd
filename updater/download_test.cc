// The download, install and download_and_install operations through the
// bridge's dispatcher, against the scripted loopback update server over HTTPS
// with the test CA, with signatures made by the minisign tool at test time.

#include "updater/download.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <numeric>
#include <set>

#include "base/base64.h"
#include "base/strings.h"
#include "bridge/testing/test_support.h"
#include "updater/download_payload.h"
#include "updater/testing/minisign_tool.h"
#include "updater/testing/run_to_end.h"
#include "updater/testing/scratch_folder.h"
#include "updater/testing/update_server.h"
#include "updater/updater_plugin.h"

namespace zolvi::updater {
namespace {

using bridge::testing::Answer;
using bridge::testing::rejected;
using bridge::testing::resolved;
using testing::SignatureKind;
using testing::SigningKey;
using testing::UpdateServer;

constexpr std::string_view kCheck = "plugin:updater|check";
constexpr std::string_view kDownload = "plugin:updater|download";
constexpr std::string_view kInstall = "plugin:updater|install";
constexpr std::string_view kDownloadAndInstall = "plugin:updater|download_and_install";

// Compared as exact text against what the page would receive, so a change of key order or spacing
// in the event fails these tests as well.
constexpr std::string_view kFinished = R"({"event":"Finished"})";
// The trusted comment of the fixtures' signatures: the version the handles
// offer.
constexpr std::string_view kSignedComment = "version:0.3.0";
// The tests expect this text when the key is the right one but a signature does not hold over what
// it covers: the body, the signature or the trusted comment was changed. The text below is
// expected when the signature was made with a second key.
constexpr std::string_view kVerificationFailed = "The signature verification failed";
constexpr std::string_view kDifferentKey =
    "The signature was created with a different key than the one provided";

// libcurl hands a body on in pieces of at most this many bytes.
constexpr std::size_t kLargestNetworkChunk = 16 * 1024;

// Builds the event as text and not through the JSON library, so the comparison also pins key order
// and spacing. started(10) gives {"event":"Started","data":{"contentLength":10}}, and an empty
// optional gives null in place of the number.
std::string started(std::optional<std::uint64_t> length) {
  return R"({"event":"Started","data":{"contentLength":)" + (length ? std::to_string(*length) : "null") +
         "}}";
}

// A release-like package: every byte value, not a multiple of any block size.
std::vector<std::uint8_t> make_package(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // A fixed seed makes the same bytes on each run, so a failure can be repeated. The generator
  // wraps modulo 2^32 by unsigned arithmetic, and the byte is taken from bits 16 to 23 because the
  // lowest bits of such a generator repeat after very few steps.
  std::uint32_t state = 2024;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  // Not an installer of any kind, so that no real hand-off would start it.
  bytes[0] = 'Z';
  // Both marker bytes are written without a check, so the size asked for must be at least 2.
  bytes[1] = 'Z';
  return bytes;
}

// Copies the bytes with their length given, so zero bytes inside a package do not cut the text
// short.
std::string text_of(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Expects bare line feeds: a text that already has CRLF would get a second carriage return on each
// line.
std::string to_crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Minisign file `file` with its zero-based line `index` changed by `edit`.
std::string with_line(std::string_view file, std::size_t index,
                      const std::function<std::string(std::string)>& edit) {
  std::string out;
  std::size_t line = 0;
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t end = file.find('\n', start);
    if (end == std::string_view::npos) end = file.size();
    std::string text(file.substr(start, end - start));
    out += (line == index ? edit(text) : text) + "\n";
    start = end + 1;
    ++line;
  }
  return out;
}

// Line `index` of minisign file `file`, a Base64 blob, with one byte flipped.
std::string with_flipped_byte(std::string_view file, std::size_t index, std::size_t offset) {
  // Decoding before the flip keeps the result valid Base64 of the same length, so the verifier
  // gets past the encoding and has to judge the bytes. A blob that does not decode is recorded as
  // a failure and its line returned as it was, since an ASSERT cannot leave a lambda that returns
  // a value.
  return with_line(file, index, [offset](std::string line) {
    auto blob = base64::decode(line);
    EXPECT_TRUE(blob.ok());
    if (!blob) return line;
    blob->at(offset) ^= 0x01;
    return base64::encode(*blob);
  });
}

// The request headers a server reported, as [name, value] pairs in order.
std::vector<std::pair<std::string, std::string>> headers_of(const nlohmann::json& request) {
  // The server reports one flat list, name, value, name, value, so the loop steps by two, and its
  // bound leaves out a last name without a value. A list of pairs keeps repeated names and their
  // order, which a map would lose.
  std::vector<std::pair<std::string, std::string>> pairs;
  const nlohmann::json& raw = request.at("headers");
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) pairs.emplace_back(raw[i], raw[i + 1]);
  return pairs;
}

// Only the received name is lowered, so `name` must be given in lower case or nothing matches. The
// result is empty for a header that was not sent and holds an empty string for one sent without a
// value; the header test tells the two apart.
std::vector<std::string> values_of(const nlohmann::json& request, std::string_view name) {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers_of(request)) {
    if (ascii_lower(key) == name) values.push_back(value);
  }
  return values;
}

// A header list as a call gives it: [[name, value], ...].
nlohmann::json pairs(const std::vector<std::pair<std::string, std::string>>& headers) {
  // Arrays are asked for by name because nlohmann::json reads a braced list of [text, value] pairs
  // as an object, which would merge repeated header names. It also makes an empty input give []
  // and not null, and a call treats those differently.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [name, value] : headers) list.push_back(nlohmann::json::array({name, value}));
  return list;
}

// What one call gave: its answer, and the messages on its page channel as the
// page would receive them (each one's JSON text, in index order), up to the
// channel's end marker.
struct Outcome {
  // Stays default-constructed when the call got no answer; wait() has recorded a failure by then.
  Answer answer;
  std::vector<std::string> messages;
  // The number the end marker carried, or empty when none arrived. Message indexes start at 0, so
  // for a complete channel it equals messages.size().
  std::optional<std::uint64_t> end;

  // The "chunkLength" of every Progress message, in order.
  std::vector<std::uint64_t> chunk_lengths() const {
    std::vector<std::uint64_t> lengths;
    for (const std::string& message : messages) {
      auto parsed = nlohmann::json::parse(message);
      if (parsed["event"] == "Progress") lengths.push_back(parsed["data"]["chunkLength"]);
    }
    return lengths;
  }
  // The start value is a 64-bit zero because std::accumulate sums in the type of its start value;
  // a plain 0 would add the lengths up as int.
  std::uint64_t bytes_reported() const {
    auto lengths = chunk_lengths();
    return std::accumulate(lengths.begin(), lengths.end(), std::uint64_t{0});
  }
};

// Prints just the first and the last message, because one transfer of the test package gives at
// least 64 of them.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  out << outcome.answer << ", " << outcome.messages.size() << " messages";
  if (!outcome.messages.empty())
    out << " from " << outcome.messages.front() << " to " << outcome.messages.back();
  return out;
}

// The updater's operations on a dispatcher and a loop of their own, with
// calls made the way the page's call layer makes them.
class Operations {
 public:
  explicit Operations(UpdaterOperationOptions options = {}, TransportLimits limits = {}) {
    UpdaterContext updater;
    updater.limits = limits;
    add(updater, std::move(options));
  }
  // The operations with `updater`'s settings, for a check among the calls.
  explicit Operations(const UpdaterContext& updater) { add(updater, {}); }

  // Tests put release handles in here and look payloads up directly, without a call through the
  // dispatcher.
  bridge::ResourceTable& table() { return *harness_.resources->for_webview("main"); }

  // Sends a call without waiting; download calls get a fresh channel.
  std::uint64_t send(std::string_view cmd, nlohmann::json args) {
    // Each call takes three consecutive ids: `id` for success, `id + 1` for failure and `id + 2`
    // for its channel. The first call has 10, 11 and 12, the second starts at 13. wait() sorts
    // messages by these offsets, so the step of 3 and the offsets must change together.
    const std::uint64_t id = next_id_;
    next_id_ += 3;
    if (cmd == kDownload || cmd == kDownloadAndInstall)
      args["onEvent"] = "__CHANNEL__:" + std::to_string(id + 2);
    harness_.dispatcher->handle(bridge::testing::call_text(cmd, args, bridge::testing::kTestKey, id),
                                harness_.caller(), harness_.loop.deliver());
    return id;
  }

  // Runs the loop until call `id` is answered. A call's channel messages and
  // its end marker leave before its answer (or, for a call refused at once,
  // together with it), so they are all in by then.
  Outcome wait(std::uint64_t id, std::string_view cmd) {
    // Works by scanning everything the loop has delivered, taking what belongs to this call, and
    // running the loop for one more message as long as no answer is among it. Several calls can be
    // in flight and be waited for in any order.
    Outcome outcome;
    bool answered = false;
    std::map<std::uint64_t, std::string> by_index;
    auto& loop = harness_.loop;
    for (;;) {
      // Collects every message delivered so far; another call's are kept for
      // its own wait().
      for (std::size_t i = 0; i < loop.delivered.size(); ++i) {
        // taken_ holds positions in `delivered`, so it relies on that list growing at its end and
        // not being trimmed between calls.
        if (taken_.contains(i)) continue;
        const nlohmann::json& message = loop.delivered[i];
        const std::uint64_t to = message["id"];
        const std::string text = message["json"];
        // With id 10 this lets 10, 11 and 12 through. Other messages are skipped without being
        // marked as taken, which is what leaves them for the wait() of their own call.
        if (to < id || to > id + 2) continue;
        taken_.insert(i);
        // The id that was answered is itself the verdict: `id` means resolved, `id + 1` rejected.
        // The scan goes on after it, so channel messages delivered behind the answer in the same
        // batch are still collected.
        if (to == id || to == id + 1) {
          answered = true;
          outcome.answer = Answer{to == id, nlohmann::json::parse(text)};
        } else if (to == id + 2) {
          auto payload = nlohmann::json::parse(text);
          // The end marker travels on the same channel id but is no message, so it is kept apart
          // and does not count towards the indexes.
          if (payload.contains("end")) {
            outcome.end = payload["end"];
            continue;
          }
          // The message's own text, exactly as sent: {"index":n,"message":<text>}.
          const std::string prefix =
              "{\"index\":" + std::to_string(payload["index"].get<std::uint64_t>()) + ",\"message\":";
          EXPECT_TRUE(text.starts_with(prefix) && text.ends_with("}")) << text;
          // Cuts the message out of its envelope without parsing and printing it again, so its
          // exact text can be compared. For {"index":0,"message":{"event":"Finished"}} the text
          // has 42 characters and the prefix 21; 42 - 21 - 1 leaves the 20 of the inner object,
          // the 1 being the closing brace.
          by_index[payload["index"]] = text.substr(prefix.size(), text.size() - prefix.size() - 1);
        }
      }
      if (answered) break;
      // Asks for one delivery more than there are now. A false result ends the wait with a
      // recorded failure, so a call that gets no answer does not keep the test looping.
      if (!loop.run_until(loop.delivered.size() + 1)) {
        ADD_FAILURE() << cmd << " got no answer";
        break;
      }
    }
    // The map has sorted the messages, so their indexes must run 0, 1, 2 and so on. After a gap
    // each later one fails too: 0, 2, 3 fails at 2, where 1 is expected, and at 3, where 2 is.
    std::uint64_t expected_index = 0;
    for (auto& [index, text] : by_index) {
      EXPECT_EQ(index, expected_index++) << "a message is missing";
      outcome.messages.push_back(std::move(text));
    }
    return outcome;
  }

  Outcome call(std::string_view cmd, nlohmann::json args) { return wait(send(cmd, std::move(args)), cmd); }

  bridge::ResourceId add(ReleaseHandle release) {
    return table().add(std::make_shared<ReleaseResource>(std::move(release)));
  }

 private:
  void add(const UpdaterContext& updater, UpdaterOperationOptions options) {
    // Works on a copy, so the caller's context stays as it was, and gives the copy the harness's
    // scheduler for background work; a test that brings its own context need not set one.
    auto context = std::make_shared<UpdaterContext>(updater);
    context->background = harness_.tasks.schedule();
    Status added = harness_.dispatcher->add(updater_operation_set(std::move(context), std::move(options)));
    EXPECT_TRUE(added.ok()) << added.error();
  }

  bridge::testing::Harness harness_;
  // Starts at 10 and only moves up, so no two calls of one Operations share an id.
  std::uint64_t next_id_ = 10;
  std::set<std::size_t> taken_;  // delivered messages already given to a wait()
};

// A hand-off that records what it was given and answers as told, for the
// success of an install: the real one ends the process then.
class RecordingHandOff {
 public:
  // The returned function holds a plain pointer to this object, so the object must outlive the
  // Operations it is given to. The tests declare the hand-off first, which makes it the last of
  // the two to be destroyed.
  InstallerHandOff function() {
    return [this](const UpdaterContext&, const ReleaseHandle& release,
                  std::span<const std::uint8_t> verified) -> Status {
      std::lock_guard lock(mutex_);
      // Recorded before the failure is decided, so a refused attempt counts in handed() too. The
      // bytes are copied because the span does not own them.
      handed_.push_back({release.download_url.href(), text_of(verified)});
      if (failures_left_ > 0) {
        --failures_left_;
        return make_error("the installer could not be placed");
      }
      return {};
    };
  }
  // Sets the number of coming hand-offs to refuse, replacing a count that is left over and not
  // adding to it.
  void fail_next(int count) {
    std::lock_guard lock(mutex_);
    failures_left_ = count;
  }
  // Returns a copy made under the lock, so a test can walk through it while further hand-offs are
  // recorded.
  std::vector<std::pair<std::string, std::string>> handed() {
    std::lock_guard lock(mutex_);
    return handed_;
  }

 private:
  std::mutex mutex_;
  int failures_left_ = 0;
  std::vector<std::pair<std::string, std::string>> handed_;
};

// The keys, the package and its signatures are made once and shared by all tests of the suite,
// which treat them as read-only; a test that needs other bytes changes a copy. The server belongs
// to one test and is started with that test's rules.
class Download : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new testing::ScratchFolder();
    auto release_key = SigningKey::generate(scratch_->path(), "release");
    auto other_key = SigningKey::generate(scratch_->path(), "other");
    if (!release_key || !other_key) {
      // Setup problems are stored and not asserted here, and SetUp() then fails each test with the
      // stored text. The release key's error comes first if both keys failed.
      setup_error_ = release_key ? other_key.error() : release_key.error();
      return;
    }
    key_ = new SigningKey(*release_key);
    // 1,048,579 bytes: 64 full pieces of 16 KiB and 3 bytes over, so a transfer needs at least 65
    // network chunks and ends on a partial one.
    package_ = make_package((1 << 20) + 3);
    package_file_ = (scratch_->path() / "package").string();
    if (!testing::write_file(package_file_, package_)) {
      setup_error_ = "cannot write " + package_file_;
      return;
    }
    // The version the handles offer, and no file: the packages sit under
    // several addresses here.
    auto prehashed = key_->sign(package_, SignatureKind::kPrehashed, kSignedComment);
    // The same bytes signed in minisign's older form, where the signature covers the file itself
    // and not its BLAKE2b hash. Both forms have to verify.
    auto legacy = key_->sign(package_, SignatureKind::kLegacy, kSignedComment);
    auto other = other_key->sign(package_, SignatureKind::kPrehashed, kSignedComment);
    // A signature over zero bytes, so that an empty reply can pass verification and show which
    // events it gives.
    auto empty = key_->sign({}, SignatureKind::kPrehashed, kSignedComment);
    // Goes through pointers so the results are checked in place; the dereferences below are valid
    // only because every one of the four has passed here.
    for (auto* made : {&prehashed, &legacy, &other, &empty}) {
      if (!*made) {
        setup_error_ = made->error();
        return;
      }
    }
    prehashed_ = *prehashed;
    legacy_ = *legacy;
    other_key_ = *other;
    empty_ = *empty;
  }

  static void TearDownTestSuite() {
    // Either pointer may still be null when setup stopped early, and deleting null does nothing.
    delete key_;
    delete scratch_;
  }

  // A failed ASSERT in SetUp() keeps the test body from running, so no test works with a missing
  // key or signature.
  void SetUp() override { ASSERT_TRUE(setup_error_.empty()) << setup_error_; }

  // Starting again replaces server_, and with it the address that url() builds on.
  void start(const nlohmann::json& rules, UpdateServer::Proxy proxy = UpdateServer::Proxy::kNone) {
    auto started = UpdateServer::start(rules, proxy);
    ASSERT_TRUE(started.ok()) << started.error();
    server_ = std::move(started).value();
  }

  // Needs a running server, since the origin is read from it; tables of cases that use url() are
  // therefore built after start().
  std::string url(std::string_view path) const { return server_->origin() + std::string(path); }

  // A handle as the check makes it, for the package at `path`.
  ReleaseHandle release(std::string_view path, const std::string& signature_file,
                        std::string public_key_file = key_->public_key_file()) const {
    // Defaults to a handle that verifies: the version equals the one in kSignedComment and the
    // public key is the release key's. The signature and the key are each the whole minisign file,
    // encoded once more as Base64, so a test that damages one edits the plain file text before
    // passing it in.
    ReleaseHandle handle{.download_url = Url::parse(url(path)).value()};
    handle.version = "0.3.0";
    handle.app_name = "Zolvi";
    handle.signature = base64::encode(signature_file);
    handle.config.pubkey = base64::encode(public_key_file);
    return handle;
  }

  std::size_t payloads(Operations& operations) {
    // The table is probed id by id: a lookup fails for a free id and for a resource of another
    // kind, and each success adds 1. Only ids 1 to 199 are looked at, so a test that creates more
    // resources than that needs a higher bound.
    std::size_t count = 0;
    for (bridge::ResourceId rid = 1; rid < 200; ++rid)
      count += operations.table().get<UpdatePayload>(rid).ok();
    return count;
  }

  static inline testing::ScratchFolder* scratch_ = nullptr;
  // The key whose public half the handles carry unless a test passes another.
  static inline SigningKey* key_ = nullptr;
  // Empty means the shared setup succeeded.
  static inline std::string setup_error_;
  static inline std::vector<std::uint8_t> package_;
  static inline std::string package_file_;  // package_, for the server to send
  static inline std::string prehashed_;
  static inline std::string legacy_;
  // Not a key: the signature file that the second key made over package_.
  static inline std::string other_key_;
  static inline std::string empty_;
  // One server per test, gone with the fixture object; null until start() has run.
  std::unique_ptr<UpdateServer> server_;
};

TEST_F(Download, KeepsTheVerifiedBytesAndReportsEveryChunk) {
  start({{{"path", "/zolvi-0.3.0.exe"}, {"file", package_file_}}});
  Operations operations;
  const bridge::ResourceId handle = operations.add(release("/zolvi-0.3.0.exe", prehashed_));

  Outcome outcome = operations.call(kDownload, {{"rid", handle}});
  ASSERT_TRUE(outcome.answer.resolved) << outcome;
  auto payload = operations.table().get<UpdatePayload>(outcome.answer.value.get<bridge::ResourceId>());
  ASSERT_TRUE(payload.ok()) << payload.error();
  EXPECT_EQ(text_of((*payload)->bytes()), text_of(package_));

  ASSERT_GE(outcome.messages.size(), 3u) << outcome;
  // The length is announced before the first Progress, so a page can size its progress bar from
  // the start.
  EXPECT_EQ(outcome.messages.front(), started(package_.size()));
  EXPECT_EQ(outcome.messages.back(), kFinished);
  // Indexes start at 0, so the end marker holds the index that would come next, which is the
  // number of messages.
  EXPECT_EQ(outcome.end, outcome.messages.size());
  // The first and the last message are no Progress, which is why message i belongs to lengths[i -
  // 1]. The size check before the loop also catches a stray event of another kind in between. At
  // 1,048,579 bytes and at most 16,384 a chunk, at least 64 Progress messages are demanded.
  const auto lengths = outcome.chunk_lengths();
  EXPECT_EQ(lengths.size(), outcome.messages.size() - 2) << "only Progress between Started and Finished";
  for (std::size_t i = 1; i + 1 < outcome.messages.size(); ++i) {
    EXPECT_EQ(outcome.messages[i],
              R"({"event":"Progress","data":{"chunkLength":)" + std::to_string(lengths[i - 1]) + "}}");
  }
  EXPECT_EQ(outcome.bytes_reported(), package_.size());
  // One message per network chunk: nothing merged beyond what one read gives.
  EXPECT_GE(lengths.size(), package_.size() / kLargestNetworkChunk);

  auto request = server_->next_request();
  ASSERT_TRUE(request);
  EXPECT_EQ((*request)["method"], "GET");
  EXPECT_EQ((*request)["url"], "/zolvi-0.3.0.exe");
  // Comparing with a list of one value also proves that the header is sent once and not doubled.
  EXPECT_EQ(values_of(*request, "accept"), std::vector<std::string>{"application/octet-stream"});
  EXPECT_EQ(values_of(*request, "user-agent"), std::vector<std::string>{std::string(updater_user_agent())});
}

TEST_F(Download, VerifiesSignaturesTheMinisignToolMade) {
  std::vector<std::uint8_t> flipped = package_;
  // Flipping a bit keeps the length, so the transfer itself succeeds and the byte count below
  // holds for this file too; just the signature check can tell the difference.
  flipped[flipped.size() / 2] ^= 0x01;
  const std::string flipped_file = (scratch_->path() / "flipped").string();
  ASSERT_TRUE(testing::write_file(flipped_file, flipped));
  start({{{"path", "/intact"}, {"file", package_file_}}, {{"path", "/flipped"}, {"file", flipped_file}}});
  const std::string key_file = key_->public_key_file();
  const auto edit_comment = [](std::string line) { return line + " (edited)"; };
  struct {
    const char* name;
    const char* path;
    std::string signature;
    std::string public_key;
    std::string expected;  // empty: verified
  } cases[] = {
      {"pre-hashed", "/intact", prehashed_, key_file, ""},
      {"legacy", "/intact", legacy_, key_file, ""},
      {"pre-hashed with CRLF line ends", "/intact", to_crlf(prehashed_), key_file, ""},
      {"legacy with CRLF line ends", "/intact", to_crlf(legacy_), key_file, ""},
      {"key file with CRLF line ends", "/intact", prehashed_, to_crlf(key_file), ""},
      {"another key's signature", "/intact", other_key_, key_file, std::string(kDifferentKey)},
      {"edited trusted comment", "/intact", with_line(prehashed_, 2, edit_comment), key_file,
       std::string(kVerificationFailed)},
      {"edited trusted comment, legacy", "/intact", with_line(legacy_, 2, edit_comment), key_file,
       std::string(kVerificationFailed)},
      {"one byte of the body flipped", "/flipped", prehashed_, key_file, std::string(kVerificationFailed)},
      {"one byte of the body flipped, legacy", "/flipped", legacy_, key_file,
       std::string(kVerificationFailed)},
      {"one byte of the signature flipped", "/intact", with_flipped_byte(prehashed_, 1, 40), key_file,
       std::string(kVerificationFailed)},
      {"one byte of the global signature flipped", "/intact", with_flipped_byte(prehashed_, 3, 20), key_file,
       std::string(kVerificationFailed)},
      {"signature not minisign's", "/intact", "untrusted comment: x\nnot a signature\n", key_file,
       "Invalid encoding in minisign data"},
  };
  for (const auto& c : cases) {
    // A fresh table per case, so the payload count below starts at zero.
    Operations operations;
    const bridge::ResourceId handle = operations.add(release(c.path, c.signature, c.public_key));
    Outcome outcome = operations.call(kDownload, {{"rid", handle}});
    // The whole transfer is reported before the bytes are checked.
    ASSERT_FALSE(outcome.messages.empty()) << c.name;
    EXPECT_EQ(outcome.messages.back(), kFinished) << c.name;
    EXPECT_EQ(outcome.bytes_reported(), package_.size()) << c.name;
    if (c.expected.empty()) {
      EXPECT_TRUE(outcome.answer.resolved) << c.name << ": " << outcome;
      EXPECT_EQ(payloads(operations), 1u) << c.name;
    } else {
      EXPECT_EQ(outcome.answer, rejected(c.expected)) << c.name;
      EXPECT_EQ(payloads(operations), 0u) << c.name << ": nothing of a failed download is kept";
    }
  }
}

// The trusted comment binds the package to the release the reply offers it
// as: an older release's signed package offered as 0.3.0, or the package of
// another build, is refused and nothing is kept or handed on. The comment is
// read only once the signatures hold: an edited one fails their check first.
TEST_F(Download, TheSignedCommentMustNameTheOfferedRelease) {
  // The last part of this path is the file name that a comment's "file:" entry is compared with.
  constexpr std::string_view kPath = "/releases/0.3.0/zolvi-0.3.0-setup.exe";
  start({{{"path", std::string(kPath)}, {"file", package_file_}}});
  // Records a failure and returns an empty text if signing fails, because an ASSERT cannot be used
  // in a lambda that returns a value.
  const auto signed_with = [&](std::string_view comment, SignatureKind kind = SignatureKind::kPrehashed) {
    auto signature = key_->sign(package_, kind, comment);
    EXPECT_TRUE(signature.ok()) << signature.error();
    return signature.ok() ? *signature : std::string();
  };
  // Names both another file and another version. The answer expected for it speaks of the version,
  // so the version has to be compared before the file name.
  const std::string older = signed_with("file:zolvi-0.1.0-setup.exe version:0.1.0");
  // Replaces the whole line and ignores the old one. The inner lambda keeps a view, so the comment
  // must outlive it, as the string literals used here do.
  const auto comment_line = [](std::string_view comment) {
    return [comment](std::string) { return "trusted comment: " + std::string(comment); };
  };
  // kOptional only forgives a comment that names no version; one that names a different version is
  // refused under both rules. The edited cases carry a comment that would be accepted, so their
  // rejection shows that the signatures are checked before the comment is believed.
  struct {
    const char* name;
    std::string signature;
    SignedVersion rule;
    std::string expected;  // empty: verified
  } cases[] = {
      {"as scripts/release signs it", signed_with("file:zolvi-0.3.0-setup.exe version:0.3.0"),
       SignedVersion::kRequired, ""},
      {"legacy, as scripts/release signs it",
       signed_with("file:zolvi-0.3.0-setup.exe version:0.3.0", SignatureKind::kLegacy),
       SignedVersion::kRequired, ""},
      {"an older release's signature", older, SignedVersion::kRequired,
       "The signature is for version 0.1.0, not 0.3.0"},
      {"an older release's signature, the version not required", older, SignedVersion::kOptional,
       "The signature is for version 0.1.0, not 0.3.0"},
      {"the signature of the package build", signed_with("file:zolvi-0.3.0.msi version:0.3.0"),
       SignedVersion::kRequired, "The signature is for the file zolvi-0.3.0.msi, not zolvi-0.3.0-setup.exe"},
      {"minisign's own comment", signed_with(""), SignedVersion::kRequired,
       "The signature does not name the release's version"},
      {"minisign's own comment, the version not required", signed_with(""), SignedVersion::kOptional, ""},
      {"an older release's comment edited to this version",
       with_line(older, 2, comment_line("file:zolvi-0.3.0-setup.exe version:0.3.0")),
       SignedVersion::kRequired, std::string(kVerificationFailed)},
      {"this version's comment put on an older release's signature, the version not required",
       with_line(older, 2, comment_line("version:0.3.0")), SignedVersion::kOptional,
       std::string(kVerificationFailed)},
      {"an older release's signature that does not verify", with_flipped_byte(older, 1, 40),
       SignedVersion::kRequired, std::string(kVerificationFailed)},
  };
  for (const auto& c : cases) {
    // Both operations must give the same verdict, since one keeps the bytes for a later install
    // and the other passes them straight on.
    for (std::string_view operation : {kDownload, kDownloadAndInstall}) {
      RecordingHandOff hand_off;
      Operations operations({.hand_off = hand_off.function()});
      ReleaseHandle handle = release(kPath, c.signature);
      handle.config.signed_version = c.rule;
      Outcome outcome = operations.call(operation, {{"rid", operations.add(std::move(handle))}});
      ASSERT_FALSE(outcome.messages.empty()) << c.name;
      EXPECT_EQ(outcome.messages.back(), kFinished) << c.name;
      if (c.expected.empty()) {
        EXPECT_TRUE(outcome.answer.resolved) << c.name << ", " << operation << ": " << outcome;
        // One sum serves both operations: a plain download keeps one payload and hands nothing on,
        // 1 + 0, while the combined one keeps none and hands on once, 0 + 1.
        EXPECT_EQ(payloads(operations) + hand_off.handed().size(), 1u) << c.name << ", " << operation;
      } else {
        EXPECT_EQ(outcome.answer, rejected(c.expected)) << c.name << ", " << operation;
        EXPECT_EQ(payloads(operations), 0u) << c.name << ", " << operation << ": nothing of it is kept";
        EXPECT_TRUE(hand_off.handed().empty()) << c.name << ", " << operation << ": nothing is handed on";
      }
    }
  }
}

TEST_F(Download, ReportsWhatTheServerSent) {
  const std::string body = "0123456789";
  auto ten_bytes = key_->sign(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()),
                              SignatureKind::kPrehashed, kSignedComment);
  ASSERT_TRUE(ten_bytes.ok()) << ten_bytes.error();
  // Sends the package with a hand-written Content-Length, so the server's own correct header does
  // not hide how odd values are read.
  const auto raw = [&](std::string_view content_length) {
    return nlohmann::json{{"file", package_file_},
                          {"rawHeaders", pairs({{"Content-Type", "application/octet-stream"},
                                                {"Content-Length", std::string(content_length)}})}};
  };
  // The lengths are chosen at the edges of what can be parsed: 18446744073709551616 is 2^64, one
  // more than 64 bits hold, and is reported as null while the transfer still succeeds. The empty
  // body expects Finished alone, so Started belongs to the first body bytes and not to the reply's
  // head.
  struct Case {
    const char* name;
    nlohmann::json rule;
    std::string signature;
    Answer expected;                    // resolved(true): a payload id
    std::vector<std::string> messages;  // all of them, or just the first and the last of many
  } cases[] = {
      {"404",
       {{"status", 404}, {"body", "no such release"}},
       prehashed_,
       rejected("`Download request failed with status: 404 Not Found`"),
       {}},
      {"503",
       {{"status", 503}, {"file", package_file_}},
       prehashed_,
       rejected("`Download request failed with status: 503 Service Unavailable`"),
       {}},
      {"a status without a standard phrase",
       {{"status", 599}},
       prehashed_,
       rejected("`Download request failed with status: 599 <unknown status code>`"),
       {}},
      {"a 304 reply",
       {{"status", 304}},
       prehashed_,
       rejected("`Download request failed with status: 304 Not Modified`"),
       {}},
      {"an empty body", {{"body", ""}}, empty_, resolved(true), {std::string(kFinished)}},
      {"the body in ten bytes",
       {{"body", body}},
       *ten_bytes,
       resolved(true),
       {started(10), R"({"event":"Progress","data":{"chunkLength":10}})", std::string(kFinished)}},
      {"chunked, without a length",
       {{"file", package_file_}, {"chunked", true}, {"chunkSize", 100000}},
       prehashed_,
       resolved(true),
       {started(std::nullopt), std::string(kFinished)}},
      {"a length with a plus sign",
       raw("+" + std::to_string(package_.size())),
       prehashed_,
       resolved(true),
       {started(package_.size()), std::string(kFinished)}},
      {"a length beyond 64 bits",
       raw("18446744073709551616"),
       prehashed_,
       resolved(true),
       {started(std::nullopt), std::string(kFinished)}},
      // HTTP frames the body by this header: libcurl refuses a response whose
      // length is no number at all, and reads "1,024" as 1. Either way no
      // byte gets past the signature.
      {"a negative length", raw("-5"), prehashed_, rejected("error sending request for url ({url})"), {}},
      {"a length with a comma",
       raw("1,024"),
       prehashed_,
       rejected(std::string(kVerificationFailed)),
       {started(std::nullopt), R"({"event":"Progress","data":{"chunkLength":1}})", std::string(kFinished)}},
      {"no length, the body ends with the connection",
       {{"file", package_file_}, {"rawHeaders", nlohmann::json::array()}},
       prehashed_,
       resolved(true),
       {started(std::nullopt), std::string(kFinished)}},
  };
  nlohmann::json rules = nlohmann::json::array();
  // The rules all go to one server, so each case gets a path of its own, made from its position in
  // the table. The second loop builds the same path again.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    nlohmann::json rule = cases[i].rule;
    rule["path"] = "/case/" + std::to_string(i);
    rules.push_back(rule);
  }
  start(rules);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Operations operations;
    const bridge::ResourceId handle = operations.add(release("/case/" + std::to_string(i), c.signature));
    Outcome outcome = operations.call(kDownload, {{"rid", handle}});
    // On success only the verdict is compared, because the payload's id is not known beforehand;
    // the payload itself is looked up further down.
    EXPECT_EQ(outcome.answer.resolved, c.expected.resolved) << c.name << ": " << outcome;
    if (!c.expected.resolved) {
      // The table is written before the server runs and its port is known, so the cases hold {url}
      // where the address belongs. It is filled in here, 5 being the length of that mark.
      std::string expected = c.expected.value;
      if (auto at = expected.find("{url}"); at != std::string::npos)
        expected.replace(at, 5, url("/case/" + std::to_string(i)));
      EXPECT_EQ(outcome.answer, rejected(expected)) << c.name;
    }
    // Exactly two expected messages stand for the first and the last of a long transfer that must
    // add up to the whole package. Lists of any other length, including the empty one, are
    // compared in full, so a case with really just two messages could not be written this way.
    if (c.messages.size() == 2) {
      ASSERT_GE(outcome.messages.size(), 3u) << c.name;
      EXPECT_EQ(outcome.messages.front(), c.messages.front()) << c.name;
      EXPECT_EQ(outcome.messages.back(), c.messages.back()) << c.name;
      EXPECT_EQ(outcome.bytes_reported(), package_.size()) << c.name;
    } else {
      EXPECT_EQ(outcome.messages, c.messages) << c.name;
    }
    // Failed downloads are held to this too: the channel has to be closed with the right count
    // even when no message was sent.
    EXPECT_EQ(outcome.end, outcome.messages.size()) << c.name;
    if (c.expected.resolved) {
      auto payload = operations.table().get<UpdatePayload>(outcome.answer.value.get<bridge::ResourceId>());
      ASSERT_TRUE(payload.ok()) << c.name;
      EXPECT_EQ((*payload)->bytes().size(), outcome.bytes_reported()) << c.name;
    } else {
      EXPECT_EQ(payloads(operations), 0u) << c.name;
    }
  }
}

TEST_F(Download, ChunkedRepliesAreReportedChunkByChunk) {
  // In 3000-byte pieces the package makes 350 HTTP chunks. The test asks for no exact number of
  // messages, just for the right sum and at least size / 16 KiB, which is 64.
  start({{{"path", "/chunked"}, {"file", package_file_}, {"chunked", true}, {"chunkSize", 3000}}});
  Operations operations;
  Outcome outcome = operations.call(kDownload, {{"rid", operations.add(release("/chunked", prehashed_))}});
  ASSERT_TRUE(outcome.answer.resolved) << outcome;
  EXPECT_EQ(outcome.messages.front(), started(std::nullopt));
  EXPECT_EQ(outcome.bytes_reported(), package_.size());
  EXPECT_GE(outcome.chunk_lengths().size(), package_.size() / kLargestNetworkChunk);
}

TEST_F(Download, TheCallersHeadersReplaceTheChecks) {
  start({{{"path", "/pkg"}, {"file", package_file_}}});
  Operations operations;
  ReleaseHandle handle = release("/pkg", prehashed_);
  // Set directly on the handle, as if the check had been called with them; they are what a
  // download without headers of its own must send.
  handle.headers = {{"x-check", "from the check"}, {"authorization", "Bearer check"}};
  const bridge::ResourceId rid = operations.add(handle);
  struct {
    const char* name;
    nlohmann::json headers;  // null: none given
    std::vector<std::pair<std::string, std::vector<std::string>>> expected;
  } cases[] = {
      {"none given: the check's",
       nullptr,
       {{"x-check", {"from the check"}},
        {"authorization", {"Bearer check"}},
        {"accept", {"application/octet-stream"}}}},
      {"an empty list: none at all",
       nlohmann::json::array(),
       {{"x-check", {}}, {"authorization", {}}, {"accept", {"application/octet-stream"}}}},
      {"a repeated name adds a value",
       pairs({{"X-Zolvi", "1"}, {"x-zolvi", "2"}, {"X-Empty", ""}}),
       {{"x-check", {}},
        {"x-zolvi", {"1", "2"}},
        {"x-empty", {""}},
        {"accept", {"application/octet-stream"}}}},
      {"the caller's Accept instead of the default",
       pairs({{"ACCEPT", "application/x-zolvi"}}),
       {{"x-check", {}}, {"accept", {"application/x-zolvi"}}}},
  };
  for (const auto& c : cases) {
    nlohmann::json args = {{"rid", rid}};
    // Leaving the argument out and passing an empty list are different calls: the first uses the
    // handle's headers, the second sends none of them.
    if (!c.headers.is_null()) args["headers"] = c.headers;
    Outcome outcome = operations.call(kDownload, args);
    EXPECT_TRUE(outcome.answer.resolved) << c.name << ": " << outcome;
    // Takes one request per call, so the queue stays in step with the cases.
    auto request = server_->next_request();
    ASSERT_TRUE(request) << c.name;
    // An empty list of values asserts that the header was not sent, and a list holding one empty
    // text that it was sent with an empty value.
    for (const auto& [name, values] : c.expected)
      EXPECT_EQ(values_of(*request, name), values) << c.name << ", " << name;
  }
  // The overriding calls above must have worked on a copy; otherwise a later download through the
  // same id would send the wrong headers.
  auto stored = operations.table().get<ReleaseResource>(rid);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ((*stored)->release().headers.size(), 2u) << "the stored handle is never changed";
}

TEST_F(Download, GoesThroughTheProxyTheCheckWasGiven) {
  start({{{"path", "/pkg"}, {"file", package_file_}}}, UpdateServer::Proxy::kConnect);
  Operations operations;
  ReleaseHandle handle = release("/pkg", prehashed_);
  handle.proxy = Url::parse(server_->proxy_origin()).value();
  Outcome outcome = operations.call(kDownload, {{"rid", operations.add(handle)}});
  EXPECT_TRUE(outcome.answer.resolved) << outcome;
  // The proxy reports the CONNECT first and the request inside the tunnel after it, so the order
  // of these two reads matters. A download that bypassed the proxy would show its GET here, with
  // no "connect" entry.
  auto tunnel = server_->next_request();
  ASSERT_TRUE(tunnel);
  EXPECT_EQ((*tunnel)["connect"], "127.0.0.1:" + std::to_string(server_->port()));
  auto request = server_->next_request();
  ASSERT_TRUE(request);
  EXPECT_EQ((*request)["url"], "/pkg");
}

// SSL_CERT_FILE applies to the whole process, so its old value is put back at the end. It is kept
// in a std::string because setenv may invalidate the pointer that getenv returned.
TEST_F(Download, HonoursTheCertificateSwitchOfTheSettings) {
  start({{{"path", "/pkg"}, {"file", package_file_}}});
  // Roots that do not hold the test CA: the server's certificate is untrusted.
  const std::string test_roots = std::getenv("SSL_CERT_FILE");
  ::setenv("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt", 1);
  struct {
    const char* name;
    bool accept_invalid_certs;
    Answer expected;  // resolved(true): a payload id
  } cases[] = {
      {"checked", false, rejected("error sending request for url (" + url("/pkg") + ")")},
      {"dangerousAcceptInvalidCerts", true, resolved(true)},
  };
  // The checks in this loop are EXPECTs for a reason: an ASSERT would leave the test before the
  // variable is restored, and later tests would no longer trust the test server.
  for (const auto& c : cases) {
    Operations operations;
    ReleaseHandle handle = release("/pkg", prehashed_);
    handle.config.dangerous_accept_invalid_certs = c.accept_invalid_certs;
    Outcome outcome = operations.call(kDownload, {{"rid", operations.add(handle)}});
    EXPECT_EQ(outcome.answer.resolved, c.expected.resolved) << c.name << ": " << outcome;
    if (!c.expected.resolved) {
      EXPECT_EQ(outcome.answer, c.expected) << c.name;
    }
  }
  ::setenv("SSL_CERT_FILE", test_roots.c_str(), 1);
}

TEST_F(Download, RefusesBadArgumentsBeforeAnyRequest) {
  // With no rules the server answers 404 to whatever it gets, which the last call of this test
  // uses as proof that its request went out.
  start(nlohmann::json::array());
  Operations operations;
  const bridge::ResourceId handle = operations.add(release("/pkg", prehashed_));
  // A resource that exists but is of the wrong kind; it must be refused with the same text as an
  // id that is not there.
  const bridge::ResourceId payload = operations.table().add(std::make_shared<UpdatePayload>(ByteBuffer()));
  const auto header = [](std::string name, std::string value) { return pairs({{name, value}}); };
  // The case with both a wrong id and a bad header expects the id's text, which fixes the order of
  // the two checks. The NUL value is built with an explicit length of 2, since a plain literal
  // would end at the NUL.
  struct {
    const char* name;
    nlohmann::json args;
    std::string expected;
  } cases[] = {
      {"an id not in the table", {{"rid", 4242}}, "The resource id 4242 is invalid."},
      {"an id of another kind",
       {{"rid", payload}},
       "The resource id " + std::to_string(payload) + " is invalid."},
      {"an id not in the table and a bad header",
       {{"rid", 4242}, {"headers", header("bad name", "x")}},
       "The resource id 4242 is invalid."},
      {"a header name with a space",
       {{"rid", handle}, {"headers", header("bad name", "x")}},
       "invalid HTTP header name"},
      {"an empty header name", {{"rid", handle}, {"headers", header("", "x")}}, "invalid HTTP header name"},
      {"a header name with a colon",
       {{"rid", handle}, {"headers", header("x:y", "x")}},
       "invalid HTTP header name"},
      {"a header value with a line feed",
       {{"rid", handle}, {"headers", header("x-a", "1\nInjected: yes")}},
       "failed to parse header value"},
      {"a header value with DEL",
       {{"rid", handle}, {"headers", header("x-a", "1\x7f")}},
       "failed to parse header value"},
      {"a header value with a NUL",
       {{"rid", handle}, {"headers", header("x-a", std::string("1\0", 2))}},
       "failed to parse header value"},
      {"a time limit that is not a number",
       {{"rid", handle}, {"timeout", "soon"}},
       "invalid argument `timeout` of plugin:updater|download: expected an unsigned 64-bit integer, got a "
       "text"},
  };
  for (const auto& c : cases) {
    for (std::string_view cmd : {kDownload, kDownloadAndInstall}) {
      Outcome outcome = operations.call(cmd, c.args);
      std::string expected = c.expected;
      // The refusal of a badly typed argument names the operation that was called, so the expected
      // text has its 8 letters "download" exchanged for the other name. The remaining texts are
      // the same for both operations.
      if (cmd == kDownloadAndInstall && expected.starts_with("invalid argument")) {
        expected.replace(expected.find("download"), 8, "download_and_install");
      }
      EXPECT_EQ(outcome.answer, rejected(expected)) << cmd << ", " << c.name;
      EXPECT_TRUE(outcome.messages.empty()) << cmd << ", " << c.name;
    }
  }
  // A header value may hold a horizontal tab; the request then goes out.
  Outcome tab = operations.call(kDownload, {{"rid", handle}, {"headers", header("x-a", "1\t2")}});
  EXPECT_EQ(tab.answer, rejected("`Download request failed with status: 404 Not Found`"));
  // Requests are read in the order they arrived, so this also shows that none of the refused calls
  // reached the server: one of theirs would be read first and would lack this header value.
  auto request = server_->next_request();
  ASSERT_TRUE(request);
  EXPECT_EQ(values_of(*request, "x-a"), std::vector<std::string>{"1\t2"});
}

TEST_F(Download, BrokenTransfersEndWithTheHttpClientsTextAndKeepNothing) {
  start({{{"path", "/slow-head"}, {"file", package_file_}, {"delayMs", 20000}},
         {{"path", "/slow-body"}, {"file", package_file_}, {"bodyDelayMs", 20000}},
         {{"path", "/cut"}, {"file", package_file_}, {"closeAfterBytes", 300000}},
         {{"path", "/stalled"}, {"file", package_file_}, {"stallAfterBytes", 300000}}});
  // A window of 2 seconds in place of the shipped 2 minutes lets the stalled transfer end quickly.
  // The slow-body case sets a time limit of 1500 ms, below that window, so there the limit ends
  // the transfer and not the rate floor.
  Operations operations({}, {.rate_floor = {.bytes_per_second = 4096, .window = std::chrono::seconds(2)}});
  // The text depends on how far the transfer came: before the reply's head it is a sending error,
  // after it a body error. The cut and the stall come after 300,000 of 1,048,579 bytes, so Started
  // has already announced the full size.
  struct {
    const char* name;
    const char* path;
    nlohmann::json timeout;
    std::string expected;
    bool some_body = false;  // whether part of the body was reported
  } cases[] = {
      {"time limit before the head", "/slow-head", 300,
       "error sending request for url (" + url("/slow-head") + ")"},
      {"time limit in the body", "/slow-body", 1500,
       "request or response body error for url (" + url("/slow-body") + ")", true},
      {"connection cut in the body", "/cut", nullptr,
       "request or response body error for url (" + url("/cut") + ")", true},
      {"server stops sending", "/stalled", nullptr,
       "request or response body error for url (" + url("/stalled") + ")", true},
  };
  for (const auto& c : cases) {
    nlohmann::json args = {{"rid", operations.add(release(c.path, prehashed_))}};
    // A null here means that the argument is left out of the call altogether.
    if (!c.timeout.is_null()) args["timeout"] = c.timeout;
    Outcome outcome = operations.call(kDownload, args);
    EXPECT_EQ(outcome.answer, rejected(c.expected)) << c.name;
    if (c.some_body) {
      ASSERT_FALSE(outcome.messages.empty()) << c.name;
      EXPECT_EQ(outcome.messages.front(), started(package_.size())) << c.name;
      // Finished stands for a complete transfer, so a page must not see it after a broken one,
      // even though the channel still gets its end marker.
      EXPECT_NE(outcome.messages.back(), kFinished) << c.name;
      EXPECT_LT(outcome.bytes_reported(), package_.size()) << c.name;
    } else {
      EXPECT_TRUE(outcome.messages.empty()) << c.name;
    }
    EXPECT_EQ(outcome.end, outcome.messages.size()) << c.name;
    EXPECT_EQ(payloads(operations), 0u) << c.name;
  }
}

TEST(TransportLimits, AreTheShippedFloorAndCeilings) {
  // The other tests shrink these limits to run fast, so the defaults are pinned here. 1u << 20 is
  // 1 MiB for a reply and 512u << 20 is 512 MiB for a package; the last check makes sure that a
  // fresh context starts with the same ceiling.
  const TransportLimits shipped;
  EXPECT_EQ(shipped.rate_floor.bytes_per_second, 4096u);
  EXPECT_EQ(shipped.rate_floor.window, std::chrono::minutes(2));
  EXPECT_EQ(shipped.max_reply_bytes, 1u << 20);
  EXPECT_EQ(shipped.max_package_bytes, 512u << 20);
  EXPECT_EQ(UpdaterContext().limits.max_package_bytes, shipped.max_package_bytes);
}

// A compromised or broken server: each transfer ends with its text, no
// payload is kept, and the channel is ended without "Finished".
TEST_F(Download, HostileServersEndWithTheirTextAndKeepNothing) {
  // Four chunks of hexadecimal 400, which is 1024 bytes, make 4096 bytes where the header
  // announces 2000. Chunked framing takes precedence over Content-Length in HTTP, so the body is
  // well formed as chunks and it takes a count against the announced length to end it.
  std::string lying_body;
  for (int i = 0; i < 4; ++i) lying_body += "400\r\n" + std::string(0x400, 'z') + "\r\n";
  lying_body += "0\r\n\r\n";
  start({{{"path", "/endless"}, {"endless", true}},
         {{"path", "/announced"}, {"streamBytes", 8 << 20}},
         {{"path", "/lying"},
          {"rawHeaders", pairs({{"Transfer-Encoding", "chunked"}, {"Content-Length", "2000"}})},
          {"body", lying_body}},
         {{"path", "/trickle"}, {"file", package_file_}, {"trickleMs", 200}},
         {{"path", "/loop"}, {"redirect", "/loop"}},
         {{"path", "/to-file"}, {"redirect", "file:///etc/hostname"}},
         {{"path", "/to-ftp"}, {"redirect", "ftp://127.0.0.1/zolvi.exe"}}});
  // The ceiling of 4 MiB sits below the 8 MiB that one rule announces, so that reply has to be
  // refused before any byte is reported, while the endless one may report up to the ceiling. A
  // byte every 200 ms is about 5 a second, far under the floor of 4096; roughly 10 arrive in the
  // 2-second window, and the bound of 100 leaves room for slow machines.
  Operations operations({}, {.rate_floor = {.bytes_per_second = 4096, .window = std::chrono::seconds(2)},
                             .max_package_bytes = 4 << 20});
  const std::string body_error = "request or response body error for url (";
  const std::string redirect_error = "error following redirect for url (";
  struct {
    const char* name;
    const char* path;
    std::string expected;
    std::optional<std::uint64_t> max_reported;  // the most body bytes reported
  } cases[] = {
      {"endless body", "/endless", body_error + url("/endless") + ")", 4 << 20},
      {"announced beyond the ceiling", "/announced", body_error + url("/announced") + ")", 0},
      {"longer than announced", "/lying", body_error + url("/lying") + ")", 2000},
      {"a byte at a time", "/trickle", body_error + url("/trickle") + ")", 100},
      {"redirect loop", "/loop", redirect_error + url("/loop") + ")", 0},
      {"redirect to a file", "/to-file", redirect_error + url("/to-file") + ")", 0},
      {"redirect to ftp", "/to-ftp", redirect_error + url("/to-ftp") + ")", 0},
  };
  for (const auto& c : cases) {
    Outcome outcome = operations.call(kDownload, {{"rid", operations.add(release(c.path, prehashed_))}});
    EXPECT_EQ(outcome.answer, rejected(c.expected)) << c.name;
    // Each case has to give a bound: an empty optional compares as less than any number, so the
    // check would fail even for zero bytes.
    EXPECT_LE(outcome.bytes_reported(), c.max_reported) << c.name;
    // The first half also guards back(), which must not be called on an empty list; the redirect
    // cases may well send no message.
    EXPECT_TRUE(outcome.messages.empty() || outcome.messages.back() != kFinished) << c.name;
    EXPECT_EQ(outcome.end, outcome.messages.size()) << c.name;
    EXPECT_EQ(payloads(operations), 0u) << c.name;
  }
}

// No certificate is pinned between the check and the download, but the
// download checks the server it reaches as the check did: a server that now
// shows a certificate the roots do not vouch for gets no request.
TEST_F(Download, ACertificateThatChangesAfterTheCheckFailsTheDownload) {
  // Made before the servers start and used only by the last one, to show a certificate that the
  // roots in use do not cover.
  auto other_ca = testing::make_untrusted_certificates((scratch_->path() / "other-ca").string());
  ASSERT_TRUE(other_ca.ok()) << other_ca.error();

  // A free port, and the address the release will name on it.
  start({});
  // Port and address are read while the server is alive, because url() goes through server_.
  // Resetting it then frees the port for the two servers that follow.
  const std::uint16_t port = server_->port();
  const std::string package_url = url("/pkg");
  server_.reset();
  const nlohmann::json reply = {
      {"version", "0.3.0"},
      {"url", package_url},
      {"signature", base64::encode(prehashed_)},
  };
  // Takes over the port just freed, so the check's server and the later one have the same origin
  // and differ in the certificate they show.
  auto checked =
      UpdateServer::start({{{"path", "/check"}, {"json", reply}}}, UpdateServer::Proxy::kNone, 1000, port);
  ASSERT_TRUE(checked.ok()) << checked.error();

  UpdaterContext app;
  auto config = read_updater_config(
      {{"endpoints", {(*checked)->origin() + "/check"}}, {"pubkey", key_->public_key_base64()}});
  ASSERT_TRUE(config.ok()) << config.error();
  app.config = std::move(*config);
  // Older than the 0.3.0 in the reply, so that the check has something to offer.
  app.version = *Version::parse("0.2.0");
  app.name = "Zolvi";
  app.executable_path = [] { return Result<std::string>(std::string("/opt/zolvi/zolvi")); };
  Operations operations(app);
  Outcome found = operations.call(kCheck, nlohmann::json::object());
  ASSERT_TRUE(found.answer.resolved) << found;
  // The answer must be an object with the release's id in it; the download below reads that id.
  ASSERT_TRUE(found.answer.value.is_object()) << found;

  // The same address, now with a certificate of a CA the client does not trust.
  checked->reset();
  // The port can be bound again only because the check's server was stopped first.
  auto changed = UpdateServer::start({{{"path", "/pkg"}, {"file", package_file_}}},
                                     UpdateServer::Proxy::kNone, 1000, port, *other_ca);
  ASSERT_TRUE(changed.ok()) << changed.error();
  Outcome outcome = operations.call(kDownload, {{"rid", found.answer.value["rid"]}});
  EXPECT_EQ(outcome.answer, rejected("error sending request for url (" + package_url + ")"));
  EXPECT_TRUE(outcome.messages.empty());
  // The TLS handshake fails before any HTTP is sent, so the server has no request to report. The
  // wait of half a second gives a late one time to show up.
  EXPECT_FALSE((*changed)->next_request(std::chrono::milliseconds(500))) << "the server got a request";
  EXPECT_EQ(payloads(operations), 0u);
}

TEST_F(Download, TwoDownloadsOfOneHandleGiveTwoUsablePayloads) {
  // The first half of the body, then a pause: the two transfers overlap.
  start({{{"path", "/pkg"}, {"file", package_file_}, {"bodyDelayMs", 300}}});
  RecordingHandOff hand_off;
  Operations operations({.hand_off = hand_off.function()});
  const bridge::ResourceId handle = operations.add(release("/pkg", prehashed_));

  // Both calls are sent before either is waited for; the first wait() leaves the second call's
  // messages in place for the next one.
  const std::uint64_t first = operations.send(kDownload, {{"rid", handle}});
  const std::uint64_t second = operations.send(kDownload, {{"rid", handle}});
  Outcome one = operations.wait(first, kDownload);
  Outcome two = operations.wait(second, kDownload);
  ASSERT_TRUE(one.answer.resolved) << one;
  ASSERT_TRUE(two.answer.resolved) << two;
  // Each download stores its own payload, so installing one and closing it must not take the other
  // away.
  EXPECT_NE(one.answer.value, two.answer.value);
  for (const Outcome* outcome : {&one, &two}) {
    EXPECT_EQ(outcome->bytes_reported(), package_.size());
    Outcome installed =
        operations.call(kInstall, {{"updateRid", handle}, {"bytesRid", outcome->answer.value}});
    EXPECT_EQ(installed.answer, resolved(nullptr));
  }
  auto handed = hand_off.handed();
  ASSERT_EQ(handed.size(), 2u);
  // The order of the installs does not matter here, since both must have carried the same address
  // and bytes.
  for (const auto& [address, bytes] : handed) {
    EXPECT_EQ(address, url("/pkg"));
    EXPECT_EQ(bytes, text_of(package_));
  }
  EXPECT_TRUE(operations.table().get<ReleaseResource>(handle).ok()) << "the handle stays for more";
}

TEST_F(Download, InstallClosesThePayloadOnlyWhenTheHandOffSucceeds) {
  start({{{"path", "/pkg"}, {"file", package_file_}}});
  RecordingHandOff hand_off;
  Operations operations({.hand_off = hand_off.function()});
  const bridge::ResourceId handle = operations.add(release("/pkg", prehashed_));
  Outcome downloaded = operations.call(kDownload, {{"rid", handle}});
  ASSERT_TRUE(downloaded.answer.resolved) << downloaded;
  const bridge::ResourceId payload = downloaded.answer.value;
  // Takes ids as JSON and returns just the answer, so wrong ids can be tried in either place.
  const auto install = [&](nlohmann::json update, nlohmann::json bytes) {
    return operations.call(kInstall, {{"updateRid", update}, {"bytesRid", bytes}}).answer;
  };
  const auto invalid = [](bridge::ResourceId rid) {
    return rejected("The resource id " + std::to_string(rid) + " is invalid.");
  };

  EXPECT_EQ(install(4242, payload), invalid(4242));
  EXPECT_EQ(install(payload, payload), invalid(payload)) << "a payload is not a release";
  EXPECT_EQ(install(handle, handle), invalid(handle)) << "a release is not a payload";
  // All three refusals above came from looking the ids up, before the hand-off was reached.
  EXPECT_TRUE(hand_off.handed().empty());

  // The order of the next steps is the point: a refused hand-off must leave the payload for
  // another try, the retry with the same ids must succeed, and only then may the id be gone.
  hand_off.fail_next(1);
  EXPECT_EQ(install(handle, payload), rejected("the installer could not be placed"));
  EXPECT_TRUE(operations.table().get<UpdatePayload>(payload).ok()) << "a failed install keeps the payload";
  EXPECT_EQ(install(handle, payload), resolved(nullptr));
  EXPECT_FALSE(operations.table().get<UpdatePayload>(payload).ok()) << "a successful install closes it";
  EXPECT_EQ(install(handle, payload), invalid(payload));
  // Two entries, the refused attempt and the successful one, as the recorder notes both; entry 1
  // is therefore the retry. The call with the closed payload adds none.
  ASSERT_EQ(hand_off.handed().size(), 2u);
  EXPECT_EQ(hand_off.handed()[1].second, text_of(package_));
}

TEST_F(Download, TheRealHandOffsFailureLeavesThePayloadUsable) {
  start({{{"path", "/pkg"}, {"file", package_file_}}});
  // No hand-off is passed in, so the updater's default one runs.
  Operations operations;
  const bridge::ResourceId handle = operations.add(release("/pkg", prehashed_));
  Outcome downloaded = operations.call(kDownload, {{"rid", handle}});
  ASSERT_TRUE(downloaded.answer.resolved) << downloaded;
  // The package is no installer, so the hand-off refuses it whatever it does.
  const nlohmann::json args = {{"updateRid", handle}, {"bytesRid", downloaded.answer.value}};
  Answer first = operations.call(kInstall, args).answer;
  Answer second = operations.call(kInstall, args).answer;
  EXPECT_FALSE(first.resolved) << first;
  // Had the first failure closed the payload, the second call would complain about the id and the
  // two answers would differ.
  EXPECT_EQ(second, first);
  // Rules out that both calls failed alike just because an id was not found.
  EXPECT_FALSE(first.value.get<std::string>().starts_with("The resource id")) << first;
}

TEST_F(Download, DownloadAndInstallHandsOnOnlyVerifiedBytesAndKeepsNothing) {
  start({{{"path", "/pkg"}, {"file", package_file_}}});
  RecordingHandOff hand_off;
  Operations operations({.hand_off = hand_off.function()});

  Outcome installed =
      operations.call(kDownloadAndInstall, {{"rid", operations.add(release("/pkg", prehashed_))}});
  EXPECT_EQ(installed.answer, resolved(nullptr));
  // The transfer is reported to its end by this operation as well, before the hand-off's result
  // becomes the answer.
  EXPECT_EQ(installed.messages.back(), kFinished);
  ASSERT_EQ(hand_off.handed().size(), 1u);
  EXPECT_EQ(hand_off.handed()[0].second, text_of(package_));

  Outcome forged =
      operations.call(kDownloadAndInstall, {{"rid", operations.add(release("/pkg", other_key_))}});
  EXPECT_EQ(forged.answer, rejected(std::string(kDifferentKey)));
  // Still the one entry of the first install. The forged download fails with the verifier's text
  // and the recorder has not been called again.
  EXPECT_EQ(hand_off.handed().size(), 1u) << "unverified bytes are never handed on";

  hand_off.fail_next(1);
  Outcome refused =
      operations.call(kDownloadAndInstall, {{"rid", operations.add(release("/pkg", prehashed_))}});
  EXPECT_EQ(refused.answer, rejected("the installer could not be placed"));
  // Counted after all three calls, so it covers the success, the forged signature and the refused
  // hand-off together.
  EXPECT_EQ(payloads(operations), 0u);
}

// Runs in a child process whose address space is capped a little above what
// it uses: the package cannot be held, and the download must say so.
void download_beyond_memory(const std::string& address, const std::string& signature,
                            const std::string& key) {
  // The first number in statm is the process's total virtual size in pages. Times the page size it
  // gives the current use, and 160 MiB on top is the headroom. The cap is relative because the
  // address space a test binary starts with differs between builds.
  rlimit limit{};
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  limit.rlim_cur = limit.rlim_max = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + (160u << 20);
  // Soft and hard limit are both set. Exit code 3 keeps a cap that could not be set apart from the
  // two outcomes of the download.
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  ReleaseHandle handle{.download_url = Url::parse(address).value()};
  handle.signature = signature;
  handle.config.pubkey = key;
  std::uint64_t reported = 0;
  bridge::testing::TestTasks tasks;
  TransferLoop transfers(tasks.schedule());
  auto bytes = testing::download_to_end(
      transfers, handle, {},
      {.on_chunk = [&](std::size_t length, auto) { reported += length; }, .on_finished = {}});
  // This line on stderr is what the parent matches, and stderr is unbuffered, so it is out before
  // the process ends.
  std::fprintf(stderr, "%s after %llu bytes\n", bytes ? "downloaded" : bytes.error().c_str(),
               static_cast<unsigned long long>(reported));
  // The codes are turned round on purpose: 0 means the download failed, as wanted, and 1 that it
  // went through. _Exit skips destructors and exit handlers, which might need memory that the cap
  // no longer grants.
  std::_Exit(bytes ? 1 : 0);
}

TEST_F(Download, APackageLargerThanTheProcessCanHoldEndsInTheBodyError) {
  // In this style the child is a fresh process that runs the test again up to the EXPECT_EXIT, and
  // not a bare fork, which would copy just the calling thread. The child thus starts its own
  // server on its own port, and for that reason the pattern accepts any port number.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  start({{{"path", "/huge"}, {"streamBytes", 1ull << 30}}});
  EXPECT_EXIT(
      download_beyond_memory(url("/huge"), base64::encode(prehashed_), key_->public_key_base64()),
      ::testing::ExitedWithCode(0),
      "request or response body error for url \\(https://127\\.0\\.0\\.1:[0-9]+/huge\\) after [0-9]+ bytes");
}

TEST(StatusFailure, NamesTheCodeAndItsStandardPhraseInBackticks) {
  // Covers codes from inside and outside the error range, since the text is built for any status
  // passed in. A code without a standard phrase keeps its number and gets a fixed filler: 299
  // gives "299 <unknown status code>".
  struct {
    int status;
    std::string expected;
  } cases[] = {
      {404, "`Download request failed with status: 404 Not Found`"},
      {500, "`Download request failed with status: 500 Internal Server Error`"},
      {410, "`Download request failed with status: 410 Gone`"},
      {304, "`Download request failed with status: 304 Not Modified`"},
      {100, "`Download request failed with status: 100 Continue`"},
      {599, "`Download request failed with status: 599 <unknown status code>`"},
      {299, "`Download request failed with status: 299 <unknown status code>`"},
  };
  for (const auto& c : cases) EXPECT_EQ(download_status_failure_text(c.status), c.expected) << c.status;
}

}  // namespace
}  // namespace zolvi::updater
