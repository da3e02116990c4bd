/*
 * Feeds small JSON manifests and capabilities straight to resolve() and checks the table or the
 * failure text that comes back. Two tests share one manifest, which fruit_manifest() parses anew
 * for each: one grants its broadest set to local pages, the other a single permission to remote
 * pages. The third runs a list of inputs, each a manifest and a capability that parse as JSON but
 * must be refused. Nothing is shared between tests, yet the expected indexes and counts follow
 * from the manifest's text, so a change there must be carried into both tests that use it.
 */
#include "bridge/permission_resolver.h"

#include <gtest/gtest.h>

namespace zolvi::bridge::acl {
namespace {

using nlohmann::json;

// The operations stand out of alphabetical order on purpose of the checks: the table must come
// back as eat, peel, throw_away. "deny-throw-away" and "allow-throw-away" are not defined under
// "permissions"; they exist only because throw_away is an operation, its "_" written "-".
json fruit_manifest() {
  return json::parse(R"({
    "group": "fruit",
    "operations": ["peel", "eat", "throw_away"],
    "scoped_operations": ["eat"],
    "permissions": [
      {"identifier": "allow-ripe", "scope": {"allow": [{"url": "https://*"}, {"path": "/tmp/*", "with": "knife"}],
                                             "deny": [{"url": "https://bad/*", "with": true}]}},
      {"identifier": "peel-and-eat", "allow": ["peel", "eat"]}
    ],
    "sets": [
      {"identifier": "default", "permissions": ["peel-and-eat", "allow-ripe", "deny-throw-away"]},
      {"identifier": "all", "permissions": ["default", "allow-throw-away"]}
    ]
  })");
}

// `permissions` is JSON text spliced in unquoted, so it must be a whole list, such as
// ["fruit:all"]; malformed text makes json::parse throw before resolve() is reached.
json capability(const char* permissions) {
  return json::parse(
      std::string(R"({"identifier": "cap", "local": true, "windows": ["main"], "permissions": )") +
      permissions + "}");
}

// The reference is followed through two levels: "all" leads to "default", which leads to
// "peel-and-eat", "allow-ripe" and "deny-throw-away".
TEST(PermissionResolver, ResolvesSetsScopesAndDenies) {
  auto table = resolve({fruit_manifest()}, {capability(R"(["fruit:all"])")});
  ASSERT_TRUE(table.ok()) << table.error();
  ASSERT_EQ(table->entries.size(), 3u);
  EXPECT_EQ(table->entries[0].operation, "plugin:fruit|eat");
  EXPECT_EQ(table->entries[1].operation, "plugin:fruit|peel");
  EXPECT_EQ(table->entries[2].operation, "plugin:fruit|throw_away");

  const ResolvedEntry& eat = table->entries[0];
  // One grant, from "peel-and-eat". "allow-ripe" names no operation, so it adds scope entries but
  // no second grant.
  ASSERT_EQ(eat.allow.size(), 1u);
  EXPECT_EQ(eat.allow[0].context, CallOrigin::kLocal);
  EXPECT_EQ(eat.allow[0].windows, std::vector<std::string>{"main"});
  // Fatal on mismatch, because the next line takes the scope at that index.
  ASSERT_EQ(eat.allow[0].scope, 0);
  const ResolvedScope& scope = table->scopes[0];
  ASSERT_EQ(scope.allow.size(), 2u);
  // Entries keep the manifest's order: 0 is the https address, 1 the /tmp path with "knife".
  EXPECT_EQ(scope.allow[1].target, ScopeTarget::kPath);
  EXPECT_EQ(scope.allow[1].program_rule, ProgramRule::kExactly);
  EXPECT_EQ(scope.allow[1].program, "knife");
  ASSERT_EQ(scope.deny.size(), 1u);
  // "with": true on a deny entry makes the refusal cover calls with or without a program.
  EXPECT_EQ(scope.deny[0].program_rule, ProgramRule::kAny);

  // peel is not a scoped operation.
  EXPECT_EQ(table->entries[1].allow[0].scope, -1);

  // "all" allows throw_away, "default" denies it: both entries are kept and
  // the deny wins when calls are checked.
  const ResolvedEntry& throw_away = table->entries[2];
  EXPECT_EQ(throw_away.allow.size(), 1u);
  EXPECT_EQ(throw_away.deny.size(), 1u);
}

TEST(PermissionResolver, RemoteCapabilityKeepsItsAddressPatterns) {
  auto cap = json::parse(R"({"identifier": "remote", "remote": ["https://platform/*"], "webviews": ["main"],
                            "permissions": ["fruit:peel-and-eat"]})");
  auto table = resolve({fruit_manifest()}, {cap});
  ASSERT_TRUE(table.ok()) << table.error();
  // Entry 0 is eat, since names are sorted. It is a scoped operation, so the -1 below comes from
  // "allow-ripe" being left out, not from the operation itself.
  const ResolvedGrant& grant = table->entries[0].allow[0];
  EXPECT_EQ(grant.context, CallOrigin::kRemote);
  EXPECT_EQ(grant.remote_urls, std::vector<std::string>{"https://platform/*"});
  // A capability that names only web views is accepted, and its window list stays empty.
  EXPECT_TRUE(grant.windows.empty());
  EXPECT_EQ(grant.webviews, std::vector<std::string>{"main"});
  EXPECT_EQ(grant.scope, -1);  // no scope permission was granted
}

// Texts are compared whole, so rewording a message in the resolver means changing it here. Several
// cases grant an empty list: a faulty manifest must fail even when no capability refers to it. In
// the cycle case s holds t and t holds s, and the text names s, where the walk began. "allow-a"
// counts as defined twice because operation `a` already implies it.
TEST(PermissionResolver, RefusesBrokenInput) {
  struct Case {
    const char* manifest;
    const char* capability;
    const char* error;
  } cases[] = {
      {R"({"group": "g", "operations": ["a"]})", R"({"identifier": "c", "local": true, "windows": ["main"],
        "permissions": ["g:nope"]})",
       "capability `c`: unknown permission `g:nope`"},
      {R"({"group": "g", "operations": ["a"]})", R"({"identifier": "c", "local": true, "windows": ["main"],
        "permissions": ["other:default"]})",
       "capability `c`: unknown permission `other:default`"},
      {R"({"group": "g", "operations": ["a"], "sets": [{"identifier": "s", "permissions": ["t"]},
        {"identifier": "t", "permissions": ["s"]}]})",
       R"({"identifier": "c", "local": true, "windows": ["main"], "permissions": ["g:s"]})",
       "capability `c`: permission set `g:s` includes itself"},
      {R"({"group": "g", "operations": ["a"], "permissions": [{"identifier": "p", "allow": ["b"]}]})",
       R"({"identifier": "c", "local": true, "windows": ["main"], "permissions": []})",
       "manifest `g` permission `p`: unknown operation `b`"},
      {R"({"group": "g", "operations": ["a", "a"]})",
       R"({"identifier": "c", "local": true, "windows": ["main"], "permissions": []})",
       "manifest `g`: operation `a` listed twice"},
      {R"({"group": "g", "operations": ["a"], "permissions": [{"identifier": "allow-a"}]})",
       R"({"identifier": "c", "local": true, "windows": ["main"], "permissions": []})",
       "manifest `g` permission `allow-a`: defined twice"},
      {R"({"group": "G!", "operations": []})",
       R"({"identifier": "c", "local": true, "windows": ["main"], "permissions": []})",
       "manifest `G!`: bad group name"},
      {R"({"group": "g", "operations": ["a"]})",
       R"({"identifier": "c", "windows": ["main"], "permissions": []})",
       "capability `c`: grants to no page (neither local nor remote)"},
      {R"({"group": "g", "operations": ["a"]})", R"({"identifier": "c", "local": true, "permissions": []})",
       "capability `c`: names no window and no web view"},
      {R"({"group": "g", "operations": ["a"]})",
       R"({"identifier": "c", "local": true, "windows": ["main"], "permissions": ["allow-a"]})",
       "capability `c`: permission `allow-a` must be written group:name"},
      {R"({"group": "g", "operations": ["a"], "permissions": [{"identifier": "p", "scope": {"allow": [{"url": 1}]}}]})",
       R"({"identifier": "c", "local": true, "windows": ["main"], "permissions": []})",
       "manifest `g` permission `p`: scope patterns must be texts"},
      {R"({"group": "g", "operations": 5})",
       R"({"identifier": "c", "local": true, "windows": ["main"], "permissions": []})",
       "manifest `g`: `operations` must be a list of texts"},
  };
  for (const Case& c : cases) {
    auto table = resolve({json::parse(c.manifest)}, {json::parse(c.capability)});
    // An accepted input ends the test here, as error() has nothing to compare; the expected text
    // is printed to tell which case it was. A wrong text below lets the remaining cases run.
    ASSERT_FALSE(table.ok()) << c.error;
    EXPECT_EQ(table.error(), c.error);
  }
}

}  // namespace
}  // namespace zolvi::bridge::acl
