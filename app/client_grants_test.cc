// The client's own grant table, as the build resolves it from the bridge's
// manifests, the plug-ins' manifests and the main window's capability.
#include "app/client_grants.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "bridge/grants.h"

namespace zolvi::bridge {
namespace {

std::string set_of(std::string_view operation) {
  std::string_view rest = operation.substr(std::string_view("plugin:").size());
  return std::string(rest.substr(0, rest.find('|')));
}

TEST(CompiledGrantTable, GrantsNinetySevenOperationsBySet) {
  const GrantTable& table = app::compiled_grant_table();
  std::map<std::string, int> per_set;
  for (const GrantEntry& entry : table.entries) ++per_set[set_of(entry.operation)];
  std::map<std::string, int> expected = {
      {"window", 28}, {"menu", 21},   {"tray", 12},     {"path", 8},   {"app", 8},     {"image", 5},
      {"event", 4},   {"webview", 4}, {"resources", 1}, {"opener", 2}, {"updater", 4},
  };
  EXPECT_EQ(per_set, expected);
  EXPECT_EQ(table.entries.size(), 97u);
}

TEST(CompiledGrantTable, EveryGrantIsForLocalPagesInTheMainWindow) {
  for (const GrantEntry& entry : app::compiled_grant_table().entries) {
    SCOPED_TRACE(std::string(entry.operation));
    // Fatal, because the grant is indexed below; the trace above names the operation at fault.
    ASSERT_EQ(entry.allow.size(), 1u);
    EXPECT_TRUE(entry.deny.empty());
    const Grant& grant = entry.allow[0];
    EXPECT_EQ(grant.context, CallOrigin::kLocal);
    EXPECT_TRUE(grant.remote_urls.empty());
    ASSERT_EQ(grant.windows.size(), 1u);
    EXPECT_EQ(grant.windows[0], "main");
    // With no web view listed, the grant rests on the window label alone.
    EXPECT_TRUE(grant.webviews.empty());
  }
}

TEST(CompiledGrantTable, OpenerAndUpdaterGrants) {
  const GrantTable& table = app::compiled_grant_table();
  const std::vector<std::string> granted = {
      "plugin:opener|open_url",  "plugin:opener|reveal_item_in_dir", "plugin:updater|check",
      "plugin:updater|download", "plugin:updater|install",           "plugin:updater|download_and_install",
      "plugin:app|version",      "plugin:resources|close",           "plugin:window|internal_toggle_maximize",
  };
  for (const std::string& name : granted) EXPECT_NE(table.find(name), nullptr) << name;
  // These must be absent for different reasons: some are operations that the client withholds,
  // some are unknown names, and "plugin:updater" is a group without an operation.
  for (const char* name : {"plugin:opener|open_path", "plugin:app|no_such_op", "plugin:window|set_size",
                           "plugin:window|close", "nosuch", "plugin:updater"}) {
    EXPECT_EQ(table.find(name), nullptr) << name;
  }
}

TEST(CompiledGrantTable, TheOpenerScopeAllowsFourAddressPatterns) {
  const GrantTable& table = app::compiled_grant_table();
  ASSERT_EQ(table.scopes.size(), 1u);
  const Scope& scope = table.scopes[0];
  EXPECT_EQ(scope.operation_set, "opener");
  EXPECT_TRUE(scope.deny.empty());
  std::vector<std::string> patterns;
  for (const ScopeEntry& entry : scope.allow) {
    EXPECT_EQ(entry.target, ScopeTarget::kUrl);
    EXPECT_EQ(entry.program_rule, ProgramRule::kNoneNamed);
    patterns.emplace_back(entry.pattern);
  }
  EXPECT_EQ(patterns, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));

  // Only the scoped operation carries it.
  EXPECT_EQ(table.find("plugin:opener|open_url")->allow[0].scope, &scope);
  EXPECT_EQ(table.find("plugin:opener|reveal_item_in_dir")->allow[0].scope, nullptr);
  EXPECT_EQ(table.find("plugin:updater|check")->allow[0].scope, nullptr);
}

TEST(CompiledGrantTable, TheWindowGroupGrantsQueriesOnly) {
  const std::set<std::string> not_queries = {"internal_toggle_maximize"};
  for (const GrantEntry& entry : app::compiled_grant_table().entries) {
    if (set_of(entry.operation) != "window") continue;
    std::string op(entry.operation.substr(entry.operation.find('|') + 1));
    if (not_queries.contains(op)) continue;
    for (const char* verb : {"set_", "close", "destroy", "minimize", "maximize", "unmaximize", "show", "hide",
                             "center", "start_"}) {
      EXPECT_NE(op.rfind(verb, 0), 0u) << op;
    }
  }
}

TEST(CompiledGrantTable, EntriesAreSortedAndUnique) {
  const GrantTable& table = app::compiled_grant_table();
  for (std::size_t i = 1; i < table.entries.size(); ++i) {
    // Strictly less, so two equal neighbours fail as well as two in the wrong order.
    EXPECT_LT(table.entries[i - 1].operation, table.entries[i].operation);
  }
}

TEST(CompiledGrantTable, CarriesEveryManifest) {
  std::set<std::string> sets;
  for (const PermissionManifest& manifest : app::compiled_grant_table().manifests) {
    sets.emplace(manifest.operation_set);
    auto json = nlohmann::json::parse(manifest.json, nullptr, false);
    ASSERT_TRUE(json.is_object()) << manifest.operation_set;
    EXPECT_EQ(json["group"], manifest.operation_set);
  }
  EXPECT_EQ(sets, (std::set<std::string>{"core", "path", "event", "window", "webview", "app", "image",
                                         "resources", "menu", "tray", "opener", "updater"}));
}

}  // namespace
}  // namespace zolvi::bridge
