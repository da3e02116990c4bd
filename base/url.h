// A URL parsed and serialised the way web browsers do (the WHATWG URL
// Standard): special and non-special schemes, domains, IPv4 and IPv6 hosts,
// opaque hosts, ports, percent-encoding and dot-segment removal. International
// domain names go through libidn2 (UTS #46, non-transitional).
//
// A Url is an immutable value; copies are independent and may be used from any
// thread. Parsing fails with a short lower-case phrase such as
// "relative URL without a base" or "invalid port number".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zolvi {

class Url {
 public:
  // Parses `input` on its own, or relative to `base` when one is given.
  static Result<Url> parse(std::string_view input, const Url* base = nullptr);

  // The whole URL in its serialised form.
  const std::string& href() const { return href_; }

  // The scheme without its ":" ("https"), always lower case.
  const std::string& scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // The serialised host: a domain, a dotted IPv4 address, an IPv6 address in
  // brackets or an opaque host; empty for an empty host. None when the URL has
  // no host at all ("mailto:x").
  const std::optional<std::string>& host() const { return host_; }
  // The port when one is given and it is not the scheme's default port.
  std::optional<std::uint16_t> port() const { return port_; }
  // The port, or else the scheme's default port (80 for http, 443 for https).
  std::optional<std::uint16_t> port_or_default() const;
  // The serialised path ("/a/b", or the opaque path of "mailto:x").
  const std::string& path() const { return path_; }
  // Query and fragment without their leading "?" and "#"; none when absent.
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  // True for http, https, ws, wss, ftp and file.
  bool is_special() const;
  // True for URLs such as "mailto:x" whose path is one opaque text.
  bool has_opaque_path() const { return opaque_path_; }

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class UrlParser;
  Url() = default;

  std::string href_;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  bool opaque_path_ = false;
};

// The origin of an http or https address, "scheme://host" with ":port" when
// the port is not the scheme's default; "" for anything else (an address
// that does not parse, about:blank, data:), whose documents have no origin
// to compare.
std::string origin_of(std::string_view address);

}  // namespace zolvi
