// The HTTP settings that every request of the updater shares: the configured
// TLS switches, the proxy the check was given, the stall limit and, when the
// call sets one, its time limit. One place maps the settings, so the check
// and the download can never differ in how they treat a server.
#pragma once

#include <chrono>
#include <optional>

#include "base/url.h"
#include "updater/http_client.h"
#include "updater/updater_config.h"

namespace zolvi::updater {

// How long a request may receive less than a byte a second before it fails:
// a server that stops sending (or never answers) must not hold a check or a
// download for ever. Slow links still deliver far more than that.
inline constexpr std::chrono::seconds kStallLimit{120};

inline HttpClientOptions transport_options(const UpdaterConfig& config, std::optional<Url> proxy,
                                           std::optional<std::chrono::milliseconds> timeout) {
  HttpClientOptions options;
  options.timeout = timeout;
  options.stall_limit = kStallLimit;
  options.proxy = std::move(proxy);
  options.certificate_check =
      config.dangerous_accept_invalid_certs ? CertificateCheck::kOff : CertificateCheck::kOn;
  options.hostname_check =
      config.dangerous_accept_invalid_hostnames ? HostnameCheck::kOff : HostnameCheck::kOn;
  return options;
}

}  // namespace zolvi::updater
