/*
 * Turns parsed JSON into a ReleaseInfo in two stages. One pass over the members checks types and
 * fills optionals, returning at the first failure; members with other names are skipped. After the
 * pass come the missing version, the date's format and the choice between table and single build,
 * in that order, so a wrong type is reported before a missing version.
 */
#include "updater/release_reader.h"

#include "updater/json_expect.h"

namespace zolvi::updater {
namespace {

namespace je = json_expect;
using nlohmann::json;

// Strips each leading lower-case v, so "vv0.3.0" reads as 0.3.0, while "V0.3.0" keeps its letter
// and is refused by the version parser; "v" alone leaves empty text, which is refused too.
Result<Version> read_version(const json& value) {
  auto text = je::string(value);
  if (!text) return text.take_error();
  std::string_view rest = *text;
  while (rest.starts_with('v')) rest.remove_prefix(1);
  return Version::parse(rest);
}

// Null counts as absent, not as a failure; other values that are not strings fail.
Result<std::optional<std::string>> optional_string(const json& value) {
  if (value.is_null()) return std::optional<std::string>();
  auto text = je::string(value);
  if (!text) return text.take_error();
  return std::optional<std::string>(std::move(*text));
}

Result<std::optional<Url>> optional_url(const json& value) {
  if (value.is_null()) return std::optional<Url>();
  auto url = je::url(value);
  if (!url) return url.take_error();
  return std::optional<Url>(std::move(*url));
}

// Unlike at the top level, null is refused here for both fields, since the readers are called
// without a null check.
Result<PlatformEntry> read_entry(const json& value) {
  if (!value.is_object()) return je::invalid_type(value, "a map");
  std::optional<Url> url;
  std::optional<std::string> signature;
  for (const auto& [key, member] : value.items()) {
    if (key == "signature") {
      auto text = je::string(member);
      if (!text) return text.take_error();
      signature = std::move(*text);
    } else if (key == "url") {
      auto parsed = je::url(member);
      if (!parsed) return parsed.take_error();
      url = std::move(*parsed);
    }
  }
  // Tested before the signature, so an empty object reports `url`, although the loop meets
  // "signature" first.
  if (!url) return je::missing_field("url");
  if (!signature) return je::missing_field("signature");
  return PlatformEntry{std::move(*url), std::move(*signature)};
}

Result<PlatformTable> read_table(const json& value) {
  if (!value.is_object()) return je::invalid_type(value, "a map");
  PlatformTable table;
  for (const auto& [key, member] : value.items()) {
    auto entry = read_entry(member);
    if (!entry) return entry.take_error();
    table.emplace(key, std::move(*entry));
  }
  return table;
}

}  // namespace

Result<ReleaseInfo> read_release(const json& reply) {
  if (!reply.is_object()) return je::invalid_type(reply, "a map");

  std::optional<Version> version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<PlatformTable> platforms;
  std::optional<Url> url;
  std::optional<std::string> signature;

  // The object keeps its members in ascending byte order of their keys, so
  // "name" is met before "version" and the first failure is the one a reader
  // going through the text in that order would meet.
  for (const auto& [key, value] : reply.items()) {
    if (key == "name" || key == "version") {
      // Checked before the value is read, so {"name": "0.3.0", "version": 5} fails as a duplicate,
      // not for its type.
      if (version) return je::duplicate_field("version");
      auto parsed = read_version(value);
      if (!parsed) return parsed.take_error();
      version = std::move(*parsed);
    } else if (key == "notes") {
      auto text = optional_string(value);
      if (!text) return text.take_error();
      notes = std::move(*text);
    } else if (key == "platforms") {
      // Leaves the optional empty, so the reply falls back to its top-level url and signature; {}
      // instead gives an empty table.
      if (value.is_null()) continue;
      auto table = read_table(value);
      if (!table) return table.take_error();
      platforms = std::move(*table);
    } else if (key == "pub_date") {
      auto text = optional_string(value);
      if (!text) return text.take_error();
      pub_date = std::move(*text);
    } else if (key == "signature") {
      auto text = optional_string(value);
      if (!text) return text.take_error();
      signature = std::move(*text);
    } else if (key == "url") {
      auto parsed = optional_url(value);
      if (!parsed) return parsed.take_error();
      url = std::move(*parsed);
    }
  }
  if (!version) return je::missing_field("version");

  ReleaseInfo release{std::move(*version), std::move(notes), std::nullopt, PlatformTable{}};
  if (pub_date) {
    auto date = parse_rfc3339(*pub_date);
    if (!date) return make_error("invalid value for `pub_date`: " + date.error());
    release.pub_date = *date;
  }
  // A table, even an empty one, wins over the top-level url and signature, which are then not
  // required.
  if (platforms) {
    release.platforms = std::move(*platforms);
    return release;
  }
  if (!url) return make_error("the `url` field was not set on the updater response");
  if (!signature) return make_error("the `signature` field was not set on the updater response");
  release.platforms = PlatformEntry{std::move(*url), std::move(*signature)};
  return release;
}

}  // namespace zolvi::updater
