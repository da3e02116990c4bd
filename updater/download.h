// Fetching a release's package and checking its minisign signature: the
// download behind the "download", "install" and "download_and_install"
// operations.
//
//   auto headers = read_download_headers(args["headers"]);    // the page's
//   ReleaseHandle copy = stored;  copy.headers = *headers;
//   transfer_release_on(loop, copy, {.timeout = ...}, progress, done);
//   ... and in `done`, off the loop's thread:  verify_release(copy, *package)
//
// The package is held in memory (ByteBuffer) and counts as the release's only
// once its signature verified against the handle's configured key; a failed
// download leaves nothing behind. Failures are the texts the page sees.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/http_header.h"
#include "base/result.h"
#include "updater/byte_buffer.h"
#include "updater/package_buffer.h"
#include "updater/release_handle.h"
#include "updater/transfer_loop.h"
#include "updater/transport.h"

namespace zolvi::updater {

struct DownloadOptions {
  // The whole request, body included; none: no limit of its own.
  std::optional<std::chrono::milliseconds> timeout;
  // The rate floor and the package ceiling (transport.h).
  TransportLimits limits;
};

// What the page hears while a download runs, on the downloading thread.
struct DownloadProgress {
  // Once for every body chunk, in arrival order: its length and the length
  // the response announced (none when it announced none or an unreadable one).
  std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)> on_chunk;
  // Once, after the last chunk and before the signature is checked.
  std::function<void()> on_finished;
};

// The request headers a download call gives, as [name, value] pairs, in their
// order; a repeated name adds a further value. Fails with "invalid HTTP header
// name" or "failed to parse header value".
Result<HttpHeaders> read_download_headers(const nlohmann::json& pairs);

// "`Download request failed with status: 404 Not Found`", backticks included.
std::string download_status_failure_text(int status);

// Downloads `release.download_url` with `release.headers` (plus Accept
// "application/octet-stream" unless one of them is an Accept header), the
// updater's User-Agent and the handle's proxy and TLS settings, without
// holding a thread while the package arrives: the request goes through
// `loop`, `progress` is told on the loop's thread, and `done` gets the
// package, not yet verified, or the transfer's failure, once, on the loop's
// thread (or at once on the caller's when the request cannot be made). Fails
// with the HTTP client's texts, the status text above (nothing read, nothing
// reported), or "request or response body error for url (...)" also when the
// package passes the ceiling, its announced length or the memory the process
// can get. What arrived is freed on a failure, before `done` runs.
using TransferDone = std::function<void(Result<ReceivedPackage> unverified)>;
void transfer_release_on(TransferLoop& loop, const ReleaseHandle& release, const DownloadOptions& options,
                         DownloadProgress progress, TransferDone done);

// The second half of a download: the signature check of what arrived against
// `release.signature` and the configured public key, with the digest taken on
// the way in when there is one, then the check of the signature's trusted
// comment against the release (signed_release.h). Fails with the signature
// check's texts, then check_signed_release()'s (after on_finished). A large
// package keeps a processor busy for a while: not for the loop's thread.
Status verify_release(const ReleaseHandle& release, const ReceivedPackage& package);

}  // namespace zolvi::updater
