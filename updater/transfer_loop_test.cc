/*
 * Exercises the loop in two situations: requests that overlap on a local server, and a request
 * that cannot be made at all. The first test starts one request that the server holds back for 20
 * seconds and five quick ones, then checks which thread answered, what the count says and that
 * destroying the loop drops the slow one. The second sends a `file:` address and expects the
 * failure before start() returns.
 */
#include "updater/transfer_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "bridge/testing/test_loop.h"
#include "bridge/testing/test_tasks.h"
#include "updater/testing/update_server.h"

namespace zolvi::updater {
namespace {

using testing::UpdateServer;

std::unique_ptr<HttpClient> client() {
  auto made = HttpClient::create({});
  EXPECT_TRUE(made.ok()) << made.error();
  return std::move(made).value();
}

TEST(TransferLoop, CarriesEveryRequestAtOnceOnOneThreadOfItsOwn) {
  auto updates = UpdateServer::start(
      {{{"path", "/stalled"}, {"delayMs", 20000}, {"body", "late"}}, {{"path", "/quick"}, {"body", "hi"}}});
  ASSERT_TRUE(updates.ok()) << updates.error();
  const std::string origin = (*updates)->origin();
  bridge::testing::TestLoop main;
  std::set<std::thread::id> threads;  // where the quick ones' `done` ran
  std::vector<int> statuses;
  auto stalled_done = std::make_shared<std::atomic<bool>>(false);
  {
    bridge::testing::TestTasks tasks;
    TransferLoop transfers(tasks.schedule());
    transfers.start(client(), *Url::parse(origin + "/stalled"), {}, {},
                    [stalled_done](Result<HttpResponseHead>) { *stalled_done = true; });
    for (int i = 0; i < 5; ++i) {
      transfers.start(client(), *Url::parse(origin + "/quick"), {}, {},
                      [&threads, &statuses, post = main.post()](Result<HttpResponseHead> head) {
                        // A failed transfer is recorded as -1, so it shows up against the expected
                        // five 200s.
                        const int status = head ? head->status : -1;
                        // The thread id is taken here, in the capture, while still on the loop's
                        // thread; get_id() inside the posted body would name whichever thread runs
                        // the post. Both containers are changed in posted tasks alone, so they
                        // need no lock.
                        post([&threads, &statuses, status, thread = std::this_thread::get_id()] {
                          threads.insert(thread);
                          statuses.push_back(status);
                        });
                      });
    }
    // The stalled request holds up none of the others.
    ASSERT_TRUE(main.run_until([&statuses] { return statuses.size() == 5; }));
    EXPECT_EQ(statuses, std::vector<int>(5, 200));
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    // end() lowers the count before it calls `done`, so the five answered requests are already
    // subtracted: 6 - 5 = 1.
    EXPECT_EQ(transfers.running(), 1u);
  }
  // The loop went with the stalled request still waiting: it was dropped.
  EXPECT_FALSE(*stalled_done);
}

TEST(TransferLoop, ARequestThatCannotBeMadeIsAnsweredAtOnceOnTheCallersThread) {
  bridge::testing::TestTasks tasks;
  TransferLoop transfers(tasks.schedule());
  std::optional<Result<HttpResponseHead>> outcome;
  std::thread::id answered_on;
  transfers.start(client(), *Url::parse("file:///etc/hostname"), {}, {},
                  [&outcome, &answered_on](Result<HttpResponseHead> head) {
                    answered_on = std::this_thread::get_id();
                    outcome = std::move(head);
                  });
  ASSERT_TRUE(outcome) << "no answer before start() returned";
  EXPECT_EQ(answered_on, std::this_thread::get_id());
  ASSERT_FALSE(outcome->ok());
  EXPECT_EQ(outcome->error(), "builder error for url (file:///etc/hostname)");
  // prepare() refuses the address before add() is reached, so the request was never counted.
  EXPECT_EQ(transfers.running(), 0u);
}

}  // namespace
}  // namespace zolvi::updater
