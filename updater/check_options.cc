#include "updater/check_options.h"

#include <limits>

#include "base/strings.h"
#include "updater/header_rules.h"
#include "updater/json_expect.h"

namespace zolvi::updater {
namespace {

Result<HttpHeaders> read_headers(const nlohmann::json& pairs) {
  if (!pairs.is_array()) return json_expect::invalid_type(pairs, "a sequence of [name, value] pairs");
  HttpHeaders headers;
  for (const nlohmann::json& pair : pairs) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return json_expect::invalid_type(pair, "a [name, value] pair of strings");
    }
    const std::string& name = pair[0].get_ref<const std::string&>();
    const std::string& value = pair[1].get_ref<const std::string&>();
    if (!is_valid_header_name(name)) return make_error("invalid HTTP header name");
    if (!is_valid_header_value(value)) return make_error("failed to parse header value");
    std::string key = ascii_lower(name);
    bool replaced = false;
    for (HttpHeader& existing : headers) {
      if (existing.name == key) {
        existing.value = value;
        replaced = true;
      }
    }
    if (!replaced) headers.push_back(HttpHeader{std::move(key), value});
  }
  return headers;
}

}  // namespace

std::chrono::milliseconds milliseconds_from(std::uint64_t ms) {
  using Rep = std::chrono::milliseconds::rep;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<Rep>::max());
  return std::chrono::milliseconds(ms > kMax ? std::numeric_limits<Rep>::max() : static_cast<Rep>(ms));
}

Result<UpdateCheckOptions> read_check_options(const nlohmann::json& args) {
  UpdateCheckOptions options;
  if (args.is_null()) return options;
  if (!args.is_object()) return json_expect::invalid_type(args, "a map");
  auto member = [&args](std::string_view key) -> const nlohmann::json* {
    auto it = args.find(key);
    return it == args.end() || it->is_null() ? nullptr : &*it;
  };

  if (const nlohmann::json* headers = member("headers")) {
    auto read = read_headers(*headers);
    if (!read) return read.take_error();
    options.headers = std::move(*read);
  }
  if (const nlohmann::json* timeout = member("timeout")) {
    if (!timeout->is_number_unsigned() && !(timeout->is_number_integer() && *timeout >= 0)) {
      return json_expect::invalid_type(*timeout, "u64");
    }
    options.timeout = milliseconds_from(timeout->get<std::uint64_t>());
  }
  if (const nlohmann::json* proxy = member("proxy")) {
    if (!proxy->is_string()) return json_expect::invalid_type(*proxy, "a string");
    auto url = Url::parse(proxy->get_ref<const std::string&>());
    if (!url) return url.take_error();
    options.proxy = std::move(*url);
  }
  if (const nlohmann::json* target = member("target")) {
    if (!target->is_string()) return json_expect::invalid_type(*target, "a string");
    options.target = target->get<std::string>();
  }
  if (const nlohmann::json* allow = member("allowDowngrades")) {
    if (!allow->is_boolean()) return json_expect::invalid_type(*allow, "a boolean");
    if (allow->get<bool>()) options.newer_test = NewerTest::kDiffers;
  }
  return options;
}

}  // namespace zolvi::updater
