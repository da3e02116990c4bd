// Content-security-policy source expressions for page scripts, computed at
// build time by the asset packer. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace zolvi::tools {

// The script with its line ends normalised: CR LF and a lone CR both become LF.
std::string normalize_line_ends(std::string_view script);

// "'sha256-" + Base64 (with padding) of the SHA-256 digest of the normalised
// script + "'". Needs libsodium initialised (sodium_init) by the caller.
std::string script_hash_expression(std::string_view script);

}  // namespace zolvi::tools
