/*
 * Checks a call's arguments against the parameters an operation declares, and holds the operations
 * of a group by name. check_arguments tidies the argument object in place, so a handler that runs
 * after it finds a declared argument either absent or of the right type. Invocation's methods let
 * the handler open a channel or move the call to a background task, while add_sync wraps a plain
 * function so that its return value becomes the answer.
 */
#include "bridge/operation_set.h"

#include <algorithm>
#include <limits>

namespace zolvi::bridge {

namespace {

const char* expected_text(ParamType type) {
  switch (type) {
    case ParamType::kAny:
      return "a JSON value";
    case ParamType::kText:
      return "a text";
    case ParamType::kBool:
      return "a boolean";
    case ParamType::kU32:
      return "an unsigned 32-bit integer";
    case ParamType::kU64:
      return "an unsigned 64-bit integer";
    case ParamType::kNumber:
      return "a number";
    case ParamType::kObject:
      return "an object";
    case ParamType::kList:
      return "a list";
    case ParamType::kTextList:
      return "a list of texts";
    case ParamType::kTextPairList:
      return "a list of [name, value] text pairs";
    case ParamType::kChannel:
      return "a channel";
  }
  return "a JSON value";
}

const char* found_text(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::string:
      return "a text";
    case nlohmann::json::value_t::array:
      return "a list";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::number_unsigned:
      return "an unsigned integer";
    case nlohmann::json::value_t::number_integer:
      // The JSON parser stores non-negative integers as unsigned, so a parsed signed one is below
      // zero.
      return "a negative integer";
    case nlohmann::json::value_t::number_float:
      return "a fractional number";
    default:
      return "an unreadable value";
  }
}

bool is_text_pair(const nlohmann::json& item) {
  return item.is_array() && item.size() == 2 && item[0].is_string() && item[1].is_string();
}

bool has_type(const nlohmann::json& value, ParamType type) {
  switch (type) {
    case ParamType::kAny:
      return true;
    case ParamType::kText:
      return value.is_string();
    case ParamType::kBool:
      return value.is_boolean();
    case ParamType::kU32:
      // The unsigned test comes first, so -1 and 1.0 fail before the range is compared; 4294967295
      // passes and 4294967296 does not.
      return value.is_number_unsigned() &&
             value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
    case ParamType::kU64:
      return value.is_number_unsigned();
    case ParamType::kNumber:
      return value.is_number();
    case ParamType::kObject:
      return value.is_object();
    case ParamType::kList:
      return value.is_array();
    case ParamType::kTextList:
      // An empty list passes, here and for pairs, because all_of is true for no items.
      return value.is_array() && std::all_of(value.begin(), value.end(),
                                             [](const nlohmann::json& item) { return item.is_string(); });
    case ParamType::kTextPairList:
      return value.is_array() && std::all_of(value.begin(), value.end(), is_text_pair);
    case ParamType::kChannel:
      return parse_channel_reference(value).has_value();
  }
  return false;
}

}  // namespace

// Goes through params in declared order and reports the first fault; undeclared arguments stay in
// place without an error. On failure args may already have lost some null entries.
Status check_arguments(nlohmann::json& args, const std::vector<Param>& params, std::string_view full_name) {
  if (args.is_null()) args = nlohmann::json::object();
  if (!args.is_object()) {
    return make_error("the arguments of " + std::string(full_name) + " must be an object, got " +
                      found_text(args));
  }
  for (const Param& param : params) {
    auto it = args.find(param.name);
    // A null counts as absent, except where any JSON value is welcome.
    if (it == args.end() || (it->is_null() && param.type != ParamType::kAny)) {
      if (param.presence == Presence::kRequired) {
        return make_error("missing argument `" + param.name + "` of " + std::string(full_name));
      }
      // Dropping the null leaves handlers with one form of absence to test for.
      if (it != args.end()) args.erase(it);
      continue;
    }
    if (!has_type(*it, param.type)) {
      return make_error("invalid argument `" + param.name + "` of " + std::string(full_name) + ": expected " +
                        expected_text(param.type) + ", got " + found_text(*it));
    }
  }
  return {};
}

// A missing argument and one that is not a channel reference give the same message.
Result<Channel> Invocation::channel(std::string_view param) const {
  auto it = args.find(param);
  std::optional<ChannelId> id = it == args.end() ? std::nullopt : parse_channel_reference(*it);
  if (!id) return make_error("missing argument `" + std::string(param) + "` of " + name);
  return Channel(*id, link, channel_payloads);
}

void Invocation::continue_in_background(std::function<void(Invocation& call)> task) && {
  // Copied out first, because the capture below moves this whole invocation, `background`
  // included, before the call is made.
  auto run = background;
  run([call = std::move(*this), task = std::move(task)]() mutable { task(call); });
}

// Adding a name again replaces the earlier operation. The name is copied into the record first,
// since it is then moved into the map key.
OperationSet& OperationSet::add(std::string name, std::vector<Param> params, Handler handler) {
  Operation operation{name, std::move(params), std::move(handler)};
  operations_.insert_or_assign(std::move(name), std::move(operation));
  return *this;
}

OperationSet& OperationSet::add_sync(std::string name, std::vector<Param> params, SyncHandler handler) {
  return add(std::move(name), std::move(params),
             [handler = std::move(handler)](Invocation call) { call.responder.respond(handler(call)); });
}

// Gives null when the group has no such operation.
const Operation* OperationSet::find(std::string_view operation) const {
  auto it = operations_.find(operation);
  return it == operations_.end() ? nullptr : &it->second;
}

}  // namespace zolvi::bridge
