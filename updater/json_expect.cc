/*
 * Turns JSON values into typed results or into errors that say what was found and what was
 * expected. The readers check the type first and pass a mismatch to invalid_type, which words the
 * found value through describe. Nothing is converted: a number is not accepted as a string, nor 0
 * or 1 as a boolean.
 */
#include "updater/json_expect.h"

namespace zolvi::updater::json_expect {

std::string describe(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer:
    case Type::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Type::number_float:
      return "floating point `" + value.dump() + "`";
    // dump adds the quotes and escapes itself, so a text holding a line feed still gives a message
    // of one line.
    case Type::string:
      // The replacement handler keeps the message valid UTF-8 whatever the text.
      return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case Type::array:
    case Type::binary:
      return "sequence";
    case Type::object:
      return "map";
    case Type::discarded:
      break;
  }
  return "unknown value";
}

Error invalid_type(const nlohmann::json& value, std::string_view expected) {
  return make_error("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

Error invalid_value(const nlohmann::json& value, std::string_view expected) {
  return make_error("invalid value: " + describe(value) + ", expected " + std::string(expected));
}

Error missing_field(std::string_view key) { return make_error("missing field `" + std::string(key) + "`"); }

Error duplicate_field(std::string_view key) {
  return make_error("duplicate field `" + std::string(key) + "`");
}

Result<std::string> string(const nlohmann::json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

Result<bool> boolean(const nlohmann::json& value) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  return value.get<bool>();
}

Result<Url> url(const nlohmann::json& value) {
  if (!value.is_string()) return invalid_type(value, "a URL string");
  // get_ref throws on any other type, so the check above must come first. The integer 5 is thus an
  // invalid type, while a string that does not parse is an invalid value carrying the parser's
  // message.
  auto parsed = Url::parse(value.get_ref<const std::string&>());
  if (!parsed) return invalid_value(value, "a URL: " + parsed.error());
  return parsed;
}

}  // namespace zolvi::updater::json_expect
