#include "bridge/page_scripts.h"

#include <gtest/gtest.h>

#include "bridge/packed_scripts.h"

namespace zolvi::bridge {
namespace {

// Two plug-ins the way the client has them: one with a member and a script
// for every document, one with a member only.
std::vector<Plugin> two_plugins() {
  return {
      Plugin{.name = "first",
             .member_script = "first member",
             .document_scripts = {"first document"},
             .setup = {}},
      Plugin{.name = "second", .member_script = "second member", .document_scripts = {}, .setup = {}},
  };
}

TEST(BridgePageScripts, ComeInTheirOrderWithTheConfigurationWrittenIn) {
  InvocationKey key("0123456789abcdef");
  std::vector<std::string> scripts =
      bridge_page_scripts(key, {"main", "main"}, GlobalBridge::kOn, two_plugins());
  ASSERT_EQ(scripts.size(), 5u);
  EXPECT_EQ(scripts[1], packed::bridge());
  EXPECT_EQ(scripts[2], "first member");
  EXPECT_EQ(scripts[3], "second member");
  EXPECT_EQ(scripts[4], "first document");

  const std::string& call_layer = scripts[0];
  EXPECT_EQ(call_layer.find("__ZOLVI_BRIDGE_CONFIG__"), std::string::npos);
  EXPECT_NE(
      call_layer.find(
          R"(const config = {"binding":"__zolviBridge","key":"0123456789abcdef","receiver":"__zolviReceive","webviewLabel":"main","windowLabel":"main"};)"),
      std::string::npos)
      << call_layer;
}

TEST(BridgePageScripts, WithoutTheGlobalObjectOnlyTheCallLayerAndTheDocumentScripts) {
  std::vector<std::string> scripts =
      bridge_page_scripts(InvocationKey("k"), {"main", "main"}, GlobalBridge::kOff, two_plugins());
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_NE(scripts[0].find(R"("key":"k")"), std::string::npos);
  EXPECT_EQ(scripts[1], "first document");
}

TEST(BridgePageScripts, TheConfigurationCannotBreakOutOfItsExpression) {
  InvocationKey key("\"};alert(1);//\xe2\x80\xa8</script>");
  std::string call_layer = bridge_page_scripts(key, {"main", "main"}, GlobalBridge::kOn, {})[0];
  EXPECT_NE(call_layer.find(R"("key":"\"};alert(1);//\u2028</script>")"), std::string::npos) << call_layer;
}

TEST(BridgePageScripts, TheConfigurationSlotAppearsOnce) {
  EXPECT_EQ(packed::call_layer().find("__ZOLVI_BRIDGE_CONFIG__"),
            packed::call_layer().rfind("__ZOLVI_BRIDGE_CONFIG__"));
}

}  // namespace
}  // namespace zolvi::bridge
