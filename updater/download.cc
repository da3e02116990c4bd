#include "updater/download.h"

#include <utility>

#include "base/http_status.h"
#include "updater/header_rules.h"
#include "updater/http_client.h"
#include "updater/minisign.h"
#include "updater/package_buffer.h"
#include "updater/routed_request.h"
#include "updater/signed_release.h"
#include "updater/transport.h"

namespace zolvi::updater {
namespace {

HttpHeaders request_headers(const HttpHeaders& caller) {
  return with_default_accept(caller, "application/octet-stream");
}

}  // namespace

Result<HttpHeaders> read_download_headers(const nlohmann::json& pairs) {
  HttpHeaders headers;
  if (pairs.is_null()) return headers;
  // The bridge has checked the shape; anything else is refused the same way.
  if (!pairs.is_array()) return make_error("invalid HTTP header name");
  for (const nlohmann::json& pair : pairs) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return make_error("invalid HTTP header name");
    const std::string& name = pair[0].get_ref<const std::string&>();
    const std::string& value = pair[1].get_ref<const std::string&>();
    if (!is_valid_header_name(name)) return make_error("invalid HTTP header name");
    if (!is_valid_header_value(value)) return make_error("failed to parse header value");
    headers.push_back(HttpHeader{name, value});
  }
  return headers;
}

std::string download_status_failure_text(int status) {
  return "`Download request failed with status: " + std::to_string(status) + " " +
         std::string(status_reason_phrase(status)) + "`";
}

namespace {

// One package on its way in: the sink's state, kept beside the request.
struct Incoming {
  Incoming(const ReleaseHandle& release, const DownloadOptions& options, DownloadProgress report)
      : progress(std::move(report)),
        ceiling(options.limits.max_package_bytes),
        buffer(digest_while_arriving(release)) {}
  DownloadProgress progress;
  std::uint64_t ceiling;
  int status = 0;
  std::optional<std::uint64_t> content_length;
  bool out_of_memory = false;
  PackageBuffer buffer;

  // A pre-hashed signature signs the digest, which a second thread can take
  // while the rest arrives; a legacy one signs the whole package, and a
  // signature that does not read fails its check whatever arrives.
  static DigestWhileArriving digest_while_arriving(const ReleaseHandle& release) {
    auto signature = read_signature(release.signature);
    return signature && signature->algorithm == MinisignAlgorithm::kPrehashed ? DigestWhileArriving::kYes
                                                                              : DigestWhileArriving::kNo;
  }

  ResponseSink sink() {
    return ResponseSink{
        .on_head =
            [this](const HttpResponseHead& head) {
              status = head.status;
              // Outside 2xx nothing of the body is read and nothing reported.
              if (status < 200 || status > 299) return BodyAction::kStop;
              if (auto value = head.header("content-length")) content_length = parse_content_length(*value);
              // A length past the ceiling has failed the transfer before
              // this; one block of the announced size takes no growth.
              if (content_length && *content_length > 0 && *content_length <= ceiling &&
                  buffer.reserve(static_cast<std::size_t>(*content_length)) == AppendResult::kOutOfMemory) {
                out_of_memory = true;
                return BodyAction::kStop;
              }
              return BodyAction::kContinue;
            },
        .on_chunk =
            [this](std::string_view chunk) {
              if (chunk.empty()) return BodyAction::kContinue;
              if (progress.on_chunk) progress.on_chunk(chunk.size(), content_length);
              if (buffer.append(chunk) == AppendResult::kOutOfMemory) {
                out_of_memory = true;
                return BodyAction::kStop;
              }
              return BodyAction::kContinue;
            },
    };
  }

  // What the transfer gave, once it ended with `head`; what arrived is freed
  // on a failure.
  Result<ReceivedPackage> outcome(Result<HttpResponseHead> head, const Url& address) {
    if (!head) {
      buffer.discard();
      return head.take_error();
    }
    if (out_of_memory) {
      // A package larger than the memory the process can get reads as a body
      // that could not be received.
      buffer.discard();
      return make_error(http_error_text(HttpErrorKind::kBody, &address));
    }
    if (status < 200 || status > 299) {
      buffer.discard();
      return make_error(download_status_failure_text(status));
    }
    ReceivedPackage package = std::move(buffer).finish();
    if (progress.on_finished) progress.on_finished();
    return package;
  }
};

}  // namespace

Status verify_release(const ReleaseHandle& release, const ReceivedPackage& package) {
  auto comment = verify_signature(package.bytes.bytes(), release.signature, release.config.pubkey,
                                  package.digest ? &*package.digest : nullptr);
  if (!comment) return comment.take_error();
  // Only now is the comment the signer's: it binds the bytes to the release
  // the reply offers them as.
  return check_signed_release(*comment, release.version, release.download_url, release.config.signed_version);
}

void transfer_release_on(TransferLoop& loop, const ReleaseHandle& release, const DownloadOptions& options,
                         DownloadProgress progress, TransferDone done) {
  HttpClientOptions transport =
      transport_options(release.config, release.proxy, options.timeout, options.limits, BodyKind::kPackage);
  if (transport.proxy && !HttpClient::usable_proxy(*transport.proxy))
    return done(make_error(http_error_text(HttpErrorKind::kBuilder)));
  auto incoming = std::make_shared<Incoming>(release, options, std::move(progress));
  start_routed(
      loop, std::move(transport), release.download_url, request_headers(release.headers), incoming->sink(),
      [incoming, address = release.download_url, done = std::move(done)](Result<HttpResponseHead> head) {
        done(incoming->outcome(std::move(head), address));
      });
}

}  // namespace zolvi::updater
