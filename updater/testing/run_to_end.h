// The updater's asynchronous steps run to their end, for tests, benchmarks
// and probes: each starts as the updater's operations start it, on a
// TransferLoop, and posts its outcome to a main loop on the calling thread
// (a bridge::testing::TestLoop), as the operations post their answers; the
// call returns once the outcome has arrived, or fails with "no outcome
// within a minute". The calling thread must not be the transfer loop's.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/result.h"
#include "bridge/testing/test_loop.h"
#include "updater/byte_buffer.h"
#include "updater/download.h"
#include "updater/release_handle.h"
#include "updater/transfer_loop.h"
#include "updater/update_checker.h"

namespace zolvi::updater::testing {

// Calls `start` with a `done` for the step it starts, and waits for it.
// `done` may run on any thread, also before `start` returns, and after a
// wait that gave up (it then finds nobody waiting and does nothing).
template <typename T>
Result<T> run_to_end(const std::function<void(std::function<void(Result<T>)> done)>& start) {
  struct Waiting {
    bridge::testing::TestLoop loop;
    std::optional<Result<T>> outcome;
  };
  auto waiting = std::make_shared<Waiting>();
  start([waiting, post = waiting->loop.post()](Result<T> outcome) {
    auto arrived = std::make_shared<Result<T>>(std::move(outcome));
    post([waiting, arrived] { waiting->outcome = std::move(*arrived); });
  });
  if (!waiting->loop.run_until([&waiting] { return waiting->outcome.has_value(); }))
    return make_error("no outcome within a minute");
  return std::move(*waiting->outcome);
}

// UpdateChecker::check_on on `transfers`, waited for.
Result<std::optional<ReleaseHandle>> check_to_end(const UpdateChecker& checker, TransferLoop& transfers);

// The download operation's steps without the bridge: transfer_release_on on
// `transfers`, waited for, then verify_release. The verified bytes, or the
// first failure's text.
Result<ByteBuffer> download_to_end(TransferLoop& transfers, const ReleaseHandle& release,
                                   const DownloadOptions& options, DownloadProgress progress);

}  // namespace zolvi::updater::testing
