#include "bridge/grant_table_source.h"

#include <gtest/gtest.h>

namespace zolvi::bridge::acl {
namespace {

// A table as the resolver gives it: one scoped operation whose one grant
// refers to the set's scope.
ResolvedTable fruit_table() {
  ResolvedTable table;
  table.scopes.push_back(ResolvedScope{
      .operation_set = "fruit",
      .allow = {{ScopeTarget::kUrl, "https://*", ProgramRule::kNoneNamed, ""},
                {ScopeTarget::kPath, "/tmp/*", ProgramRule::kExactly, "knife"}},
      .deny = {{ScopeTarget::kUrl, "https://bad/*", ProgramRule::kAny, ""}},
  });
  ResolvedGrant local{.context = CallOrigin::kLocal, .remote_urls = {}, .windows = {"main"}, .webviews = {}};
  ResolvedGrant scoped = local;
  scoped.scope = 0;
  table.entries.push_back(ResolvedEntry{.operation = "plugin:fruit|eat", .allow = {scoped}, .deny = {}});
  table.entries.push_back(ResolvedEntry{.operation = "plugin:fruit|peel", .allow = {local}, .deny = {}});
  return table;
}

TEST(GrantTableSource, WritesCompilableLookingSource) {
  std::string source = write_table_source(fruit_table(), {{"fruit", R"({"group":"fruit","q":"a\"?b"})"}},
                                          {"fruit::grants", "fruit/grants.h"});
  EXPECT_NE(source.find("#include \"fruit/grants.h\""), std::string::npos);
  EXPECT_NE(source.find("const zolvi::bridge::GrantTable& fruit::grants() { return zolvi::bridge::kTable; }"),
            std::string::npos);
  EXPECT_NE(source.find("\"plugin:fruit|eat\""), std::string::npos);
  EXPECT_NE(source.find("&kScopes[0]"), std::string::npos);
  EXPECT_NE(source.find("ProgramRule::kExactly, \"knife\""), std::string::npos);
  // Quotes are escaped and "?" is written as an octal escape.
  EXPECT_NE(source.find(R"("{\"group\":\"fruit\",\"q\":\"a\\\"\077b\"}")"), std::string::npos);
}

}  // namespace
}  // namespace zolvi::bridge::acl
