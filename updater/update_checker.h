// The update check: asks the update endpoints, in order, for the latest
// release and decides whether it is an update for the running executable.
//
//   auto options = read_check_options(args);          // the page's options
//   auto checker = UpdateChecker::build(updater, *options);
//   checker->check_on(loop, done);                    // none, or a handle
//
// Every check builds its own checker and HTTP clients; nothing carries over.
// The values here may be moved between threads. Failures are the texts the
// page sees.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bundle_type.h"
#include "base/result.h"
#include "base/url.h"
#include "base/version.h"
#include "updater/check_options.h"
#include "updater/platform_words.h"
#include "updater/release_handle.h"
#include "updater/release_reader.h"
#include "updater/transfer_loop.h"
#include "updater/transport.h"
#include "updater/updater_context.h"

namespace zolvi::updater {

class UpdateChecker {
 public:
  // Fails with "Updater does not have any endpoints set.", the architecture
  // text, the system's message when the executable's path is unavailable, or
  // "Failed to determine updater package extract path." for a path without a
  // folder.
  static Result<UpdateChecker> build(const UpdaterContext& updater, UpdateCheckOptions options);

  // Asks the endpoints in order through `loop`, without holding a thread
  // while they answer; `done` gets the outcome once (none when there is no
  // update), on the loop's thread, or on the caller's when it comes before
  // any request.
  using Done = std::function<void(Result<std::optional<ReleaseHandle>> found)>;
  void check_on(TransferLoop& loop, Done done) const;

  std::string_view arch() const { return arch_; }
  const std::string& executable_folder() const { return executable_folder_; }
  const UpdateCheckOptions& options() const { return options_; }

 private:
  UpdateChecker(UpdaterContext updater, UpdateCheckOptions options, std::string_view arch, std::string folder)
      : updater_(std::move(updater)),
        options_(std::move(options)),
        os_(updater_os(updater_.bundle)),
        arch_(arch),
        executable_folder_(std::move(folder)) {}

  struct Found;
  // What one endpoint gave: a release (with its raw reply), "no update"
  // (204), a failure to remember and go on from, nothing worth keeping (a
  // status outside 2xx), or a failure that ends the whole check.
  struct Answer;
  // One endpoint's request, ready to send, and what its reply becomes.
  struct Request;
  Result<Request> request_to(const Url& endpoint, const std::string& target) const;
  static Answer answer_to(const Request& request, Result<HttpResponseHead> sent);
  // Where the endpoints led once asked: `last_error` is reported first, then
  // the release is judged.
  Result<std::optional<ReleaseHandle>> conclude(std::optional<std::string> last_error,
                                                std::optional<Found> found) const;
  struct Progress;
  static void ask_next(std::shared_ptr<Progress> progress, TransferLoop& loop);

  // The platform key asked for: the caller's target, else the OS word.
  std::string target() const;
  // The request headers: the caller's, plus Accept "application/json" unless
  // the caller named one.
  HttpHeaders request_headers() const;

  UpdaterContext updater_;  // this check's own copy of the settings
  UpdateCheckOptions options_;
  std::string_view os_;  // updater_os() of this build
  std::string_view arch_;
  std::string executable_folder_;
};

}  // namespace zolvi::updater
