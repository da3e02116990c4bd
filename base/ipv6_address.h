// IPv6 addresses as URL hosts hold them (the WHATWG URL Standard's IPv6
// parser and serialiser): the text between a host's brackets read into eight
// 16-bit pieces, and written back in its one canonical form. Pure; any
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zolvi {

inline constexpr std::string_view kInvalidIpv6Address = "invalid IPv6 address";

using Ipv6Address = std::array<std::uint16_t, 8>;  // the first piece first

// Reads hexadecimal pieces of up to four digits separated by ":", at most
// one "::" standing for a run of zero pieces, and optionally a dotted IPv4
// address in the last two pieces. Fails with kInvalidIpv6Address.
Result<Ipv6Address> parse_ipv6(std::string_view text);

// The address without brackets: each piece in lower-case hexadecimal without
// leading zeros, the first longest run of two or more zero pieces written
// "::" ("2001:db8::1", "::", "1:0:1:0:1:0:1:0").
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace zolvi
