#include "bridge/operation_set.h"

#include <gtest/gtest.h>

namespace zolvi::bridge {
namespace {

using nlohmann::json;

TEST(CheckArguments, Cases) {
  const std::vector<Param> params = {
      {"rid", ParamType::kU32},
      {"timeout", ParamType::kU64, Presence::kOptional},
      {"headers", ParamType::kTextPairList, Presence::kOptional},
      {"paths", ParamType::kTextList, Presence::kOptional},
      {"onEvent", ParamType::kChannel, Presence::kOptional},
      {"flag", ParamType::kBool, Presence::kOptional},
      {"name", ParamType::kText, Presence::kOptional},
      {"size", ParamType::kNumber, Presence::kOptional},
      {"extra", ParamType::kObject, Presence::kOptional},
      {"list", ParamType::kList, Presence::kOptional},
      {"raw", ParamType::kAny, Presence::kOptional},
  };
  const std::string prefix = "invalid argument ";
  struct Case {
    const char* args;
    const char* error;  // empty: accepted
  } cases[] = {
      {R"({"rid": 1})", ""},
      {R"({"rid": 4294967295, "timeout": 18446744073709551615})", ""},
      {R"({"rid": 1, "timeout": null, "headers": [["a", "b"], ["c", ""]], "paths": []})", ""},
      {R"({"rid": 1, "onEvent": "__CHANNEL__:3", "flag": false, "name": "", "size": -1.5})", ""},
      {R"({"rid": 1, "extra": {}, "list": [1, "a"], "raw": null, "undeclared": [1]})", ""},
      {R"({})", "missing argument `rid` of plugin:test|op"},
      {R"({"rid": null})", "missing argument `rid` of plugin:test|op"},
      {R"({"rid": 4294967296})",
       "invalid argument `rid` of plugin:test|op: expected an unsigned 32-bit integer, got an unsigned "
       "integer"},
      {R"({"rid": -1})",
       "invalid argument `rid` of plugin:test|op: expected an unsigned 32-bit integer, got a negative "
       "integer"},
      {R"({"rid": 1.5})",
       "invalid argument `rid` of plugin:test|op: expected an unsigned 32-bit integer, got a fractional "
       "number"},
      {R"({"rid": "1"})",
       "invalid argument `rid` of plugin:test|op: expected an unsigned 32-bit integer, got a text"},
      {R"({"rid": 1, "timeout": "5"})",
       "invalid argument `timeout` of plugin:test|op: expected an unsigned 64-bit integer, got a text"},
      {R"({"rid": 1, "timeout": 1e30})",
       "invalid argument `timeout` of plugin:test|op: expected an unsigned 64-bit integer, got a fractional "
       "number"},
      {R"({"rid": 1, "headers": [["a"]]})",
       "invalid argument `headers` of plugin:test|op: expected a list of [name, value] text pairs, got a "
       "list"},
      {R"({"rid": 1, "headers": {"a": "b"}})",
       "invalid argument `headers` of plugin:test|op: expected a list of [name, value] text pairs, got an "
       "object"},
      {R"({"rid": 1, "paths": "a"})",
       "invalid argument `paths` of plugin:test|op: expected a list of texts, got a text"},
      {R"({"rid": 1, "paths": ["a", 1]})",
       "invalid argument `paths` of plugin:test|op: expected a list of texts, got a list"},
      {R"({"rid": 1, "onEvent": "__CHANNEL__:x"})",
       "invalid argument `onEvent` of plugin:test|op: expected a channel, got a text"},
      {R"({"rid": 1, "flag": 0})",
       "invalid argument `flag` of plugin:test|op: expected a boolean, got an unsigned integer"},
      {R"({"rid": 1, "name": true})",
       "invalid argument `name` of plugin:test|op: expected a text, got a boolean"},
      {R"({"rid": 1, "size": "1"})",
       "invalid argument `size` of plugin:test|op: expected a number, got a text"},
      {R"({"rid": 1, "extra": []})",
       "invalid argument `extra` of plugin:test|op: expected an object, got a list"},
      {R"({"rid": 1, "list": {}})",
       "invalid argument `list` of plugin:test|op: expected a list, got an object"},
      {R"([1])", "the arguments of plugin:test|op must be an object, got a list"},
      {R"("x")", "the arguments of plugin:test|op must be an object, got a text"},
  };
  for (const Case& c : cases) {
    json args = json::parse(c.args);
    Status status = check_arguments(args, params, "plugin:test|op");
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(status.ok()) << c.args << ": " << status.error();
    } else {
      ASSERT_FALSE(status.ok()) << c.args;
      EXPECT_EQ(status.error(), c.error) << c.args;
    }
  }
}

TEST(CheckArguments, NullArgumentsAreAnEmptyObjectAndOptionalNullsGo) {
  json args;
  ASSERT_TRUE(check_arguments(args, {{"x", ParamType::kText, Presence::kOptional}}, "plugin:t|o").ok());
  EXPECT_EQ(args, json::object());
  args = json::parse(R"({"x": null, "raw": null})");
  ASSERT_TRUE(
      check_arguments(
          args, {{"x", ParamType::kText, Presence::kOptional}, {"raw", ParamType::kAny, Presence::kOptional}},
          "plugin:t|o")
          .ok());
  EXPECT_EQ(args, json::parse(R"({"raw": null})"));
}

TEST(OperationSet, FindsItsOperations) {
  OperationSet set("g");
  set.add("a", {}, [](Invocation) {});
  set.add_sync("b", {{"x", ParamType::kText}}, [](const Invocation&) -> Result<json> { return json(1); });
  EXPECT_EQ(set.name(), "g");
  ASSERT_NE(set.find("a"), nullptr);
  ASSERT_NE(set.find("b"), nullptr);
  EXPECT_EQ(set.find("b")->params.size(), 1u);
  EXPECT_EQ(set.find("c"), nullptr);
}

}  // namespace
}  // namespace zolvi::bridge
