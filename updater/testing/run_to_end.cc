/*
 * Turns the updater's callback-style check and download into blocking calls by handing run_to_end
 * a lambda that starts the step.
 */
#include "updater/testing/run_to_end.h"

namespace zolvi::updater::testing {

Result<std::optional<ReleaseHandle>> check_to_end(const UpdateChecker& checker, TransferLoop& transfers) {
  return run_to_end<std::optional<ReleaseHandle>>(
      [&](UpdateChecker::Done done) { checker.check_on(transfers, std::move(done)); });
}

Result<ByteBuffer> download_to_end(TransferLoop& transfers, const ReleaseHandle& release,
                                   const DownloadOptions& options, DownloadProgress progress) {
  // The lambda may capture by reference and move `progress` because run_to_end calls it once,
  // before returning.
  auto package = run_to_end<ReceivedPackage>([&](TransferDone done) {
    transfer_release_on(transfers, release, options, std::move(progress), std::move(done));
  });
  if (!package) return package.take_error();
  // Bytes leave only after verification; a failed transfer returns earlier, so verify_release
  // always gets a received package.
  if (Status verified = verify_release(release, *package); !verified) return verified.take_error();
  return std::move(package->bytes);
}

}  // namespace zolvi::updater::testing
