#include "updater/endpoint_template.h"

#include <utility>

#include "base/strings.h"

namespace zolvi::updater {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

}  // namespace

std::string encode_version_for_address(std::string_view version) {
  return percent_encode(
      version, [](unsigned char byte) { return byte < 0x20 || byte == 0x7F || byte == '+' || byte >= 0x80; });
}

Result<Url> fill_endpoint_template(const Url& endpoint, const Version& version, std::string_view target,
                                   std::string_view arch, BundleType bundle) {
  const std::string encoded_version = encode_version_for_address(version.to_string());
  const std::string_view bundle_name = bundle_type_name(bundle);
  // A URL keeps braces percent-encoded in its path and as they are in its
  // query, so each placeholder is looked for in both spellings.
  const std::pair<std::string_view, std::string_view> replacements[] = {
      {"%7B%7Bcurrent_version%7D%7D", encoded_version},
      {"%7B%7Btarget%7D%7D", target},
      {"%7B%7Barch%7D%7D", arch},
      {"%7B%7Bbundle_type%7D%7D", bundle_name},
      {"{{current_version}}", encoded_version},
      {"{{target}}", target},
      {"{{arch}}", arch},
      {"{{bundle_type}}", bundle_name},
  };
  std::string address = endpoint.href();
  for (const auto& [placeholder, value] : replacements) replace_all(address, placeholder, value);
  return Url::parse(address);
}

}  // namespace zolvi::updater
