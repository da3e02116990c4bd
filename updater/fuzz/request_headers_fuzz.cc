// Reads arbitrary JSON as the request headers and options a page gives to a
// check and a download. Whatever the page sends, a header that is accepted
// has a valid name and value (nothing a server could read as a second header
// or a second request), the check's names are lower case and unique, and a
// refusal carries one of the texts the page is told.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/strings.h"
#include "updater/check_options.h"
#include "updater/download.h"
#include "updater/header_rules.h"

namespace {

void check_header(const zolvi::HttpHeader& header) {
  if (!zolvi::updater::is_valid_header_name(header.name)) std::abort();
  if (!zolvi::updater::is_valid_header_value(header.value)) std::abort();
  if (header.value.find_first_of("\r\n") != std::string::npos) std::abort();
}

bool is_header_refusal(const std::string& error) {
  return error == "invalid HTTP header name" || error == "failed to parse header value";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  nlohmann::json input = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (input.is_discarded()) return 0;

  // The download takes the pairs themselves.
  auto pairs = zolvi::updater::read_download_headers(input);
  if (pairs) {
    for (const zolvi::HttpHeader& header : *pairs) check_header(header);
  } else if (!is_header_refusal(pairs.error())) {
    std::abort();
  }

  // The check takes an object of options, the pairs under "headers".
  if (!input.is_object()) input = nlohmann::json{{"headers", input}};
  auto options = zolvi::updater::read_check_options(input);
  if (!options) return 0;
  for (std::size_t i = 0; i < options->headers.size(); ++i) {
    const zolvi::HttpHeader& header = options->headers[i];
    check_header(header);
    if (zolvi::ascii_lower(header.name) != header.name) std::abort();
    for (std::size_t j = 0; j < i; ++j) {
      if (options->headers[j].name == header.name) std::abort();
    }
  }
  return 0;
}
