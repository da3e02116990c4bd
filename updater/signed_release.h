// What a release's signature says of the release beyond its bytes. The
// trusted comment, which the global signature covers, is read as tokens
// separated by blanks (spaces or tabs), each "key:value"; scripts/release
// signs "file:<name> version:<version>". Binding the version keeps a server
// from passing an older signed package off as a newer release.
#pragma once

#include <string_view>

#include "base/result.h"
#include "base/url.h"

namespace zolvi::updater {

// Whether a signature must name the release's version: every release of
// this client names it (ZOLVI_REQUIRE_SIGNED_VERSION, on in the shipped
// build); a signature made by minisign's defaults names none.
enum class SignedVersion { kRequired, kOptional };

// Checks the trusted comment `comment` of a signature that has verified
// against the release offered as `version` (canonical text) at
// `download_url`. Each "version:X" must name that version, compared in
// canonical form, else "The signature is for version X, not <version>".
// When the comment names a version, each "file:N" must be the last path
// segment of the address, percent-decoded, else "The signature is for the
// file N, not <segment>". Naming no version fails with "The signature does
// not name the release's version" when it is kRequired. Tokens of other keys
// and tokens without a colon are ignored. Pure; any thread. Never call it
// with a comment whose signature has not verified: it is attacker's text
// until then.
Status check_signed_release(std::string_view comment, std::string_view version, const Url& download_url,
                            SignedVersion rule);

}  // namespace zolvi::updater
