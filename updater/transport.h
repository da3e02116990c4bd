// The HTTP settings that every request of the updater shares: the configured
// TLS switches, the proxy the check was given, the rate floor, the body
// ceilings and, when the call sets one, its time limit. One place maps the
// settings, so the check and the download can never differ in how they treat
// a server.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/url.h"
#include "updater/http_client.h"
#include "updater/updater_config.h"

namespace zolvi::updater {

// What a hostile or broken update server may cost the client at most, per
// request. The shipped values are the defaults; tests shrink them.
struct TransportLimits {
  // A server that never answers, stops sending or sends a byte now and then
  // must not hold a check or a download for ever: a transfer slower than
  // 4 KiB/s (32 kbit/s) for two whole minutes fails. A link that slow needs
  // hours for any installer anyway; waiting on a server that is busy before
  // it answers counts too, and two minutes leaves it room. Together with the
  // package ceiling this bounds a download that trickles just above the
  // floor to 512 MiB / 4 KiB/s, about 36 hours.
  RateFloor rate_floor{.bytes_per_second = 4096, .window = std::chrono::seconds(120)};
  // A release reply is a few hundred bytes of JSON, a few KiB with long
  // notes; 1 MiB is far beyond any real one and little to hold.
  std::uint64_t max_reply_bytes = std::uint64_t{1} << 20;
  // The whole package is held in memory until it is verified. Installers of
  // a client like this one are tens of MiB, the largest desktop installers a
  // few hundred; 512 MiB leaves room for those and keeps an endless body
  // from taking the machine's memory.
  std::uint64_t max_package_bytes = std::uint64_t{512} << 20;
};

// Which ceiling a request's body has.
enum class BodyKind { kReply, kPackage };

inline HttpClientOptions transport_options(const UpdaterConfig& config, std::optional<Url> proxy,
                                           std::optional<std::chrono::milliseconds> timeout,
                                           const TransportLimits& limits, BodyKind body) {
  HttpClientOptions options;
  options.timeout = timeout;
  options.rate_floor = limits.rate_floor;
  options.max_body_bytes = body == BodyKind::kReply ? limits.max_reply_bytes : limits.max_package_bytes;
  options.proxy = std::move(proxy);
  options.certificate_check =
      config.dangerous_accept_invalid_certs ? CertificateCheck::kOff : CertificateCheck::kOn;
  options.hostname_check =
      config.dangerous_accept_invalid_hostnames ? HostnameCheck::kOff : HostnameCheck::kOn;
  return options;
}

}  // namespace zolvi::updater
