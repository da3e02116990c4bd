// The rules for the header fields the updater sends and reads: which names
// and values a caller may give for a request, the Accept a request gets by
// default, and how a response's Content-Length is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/http_header.h"

namespace zolvi::updater {

// True for an RFC 7230 token: one or more of the letters, digits and
// "!#$%&'*+-.^_`|~".
bool is_valid_header_name(std::string_view name);
// True when no byte is a control character other than horizontal tab
// (bytes 0-8, 10-31 and 127 are refused).
bool is_valid_header_value(std::string_view value);

// `headers` with Accept `accept` at the end, unless one of them is an
// Accept header already (in any spelling).
HttpHeaders with_default_accept(HttpHeaders headers, std::string_view accept);

// The announced body length from a Content-Length value: visible ASCII or
// tabs only, an optional "+", then decimal digits that fit 64 bits. Anything
// else (a lone sign, "-", ",", a tab among the digits, an empty value) is none.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace zolvi::updater
