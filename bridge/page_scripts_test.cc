#include "shell/bridge/page_scripts.h"

#include <gtest/gtest.h>

#include "shell/bridge/packed_scripts.h"

namespace zolvi::shell {
namespace {

TEST(BridgePageScripts, ComeInTheirOrderWithTheConfigurationWrittenIn) {
  InvocationKey key("0123456789abcdef");
  std::vector<std::string> scripts = bridge_page_scripts(key, {"main", "main"});
  ASSERT_EQ(scripts.size(), 5u);
  EXPECT_EQ(scripts[1], packed::bridge());
  EXPECT_EQ(scripts[2], packed::opener());
  EXPECT_EQ(scripts[3], packed::updater());
  EXPECT_EQ(scripts[4], packed::link_hook());

  const std::string& call_layer = scripts[0];
  EXPECT_EQ(call_layer.find("__ZOLVI_BRIDGE_CONFIG__"), std::string::npos);
  EXPECT_NE(
      call_layer.find(
          R"(const config = {"binding":"__zolviBridge","key":"0123456789abcdef","webviewLabel":"main","windowLabel":"main"};)"),
      std::string::npos)
      << call_layer;
}

TEST(BridgePageScripts, WithoutTheGlobalObjectOnlyTheCallLayerAndTheLinkHook) {
  std::vector<std::string> scripts =
      bridge_page_scripts(InvocationKey("k"), {"main", "main"}, GlobalBridge::kOff);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_NE(scripts[0].find(R"("key":"k")"), std::string::npos);
  EXPECT_EQ(scripts[1], packed::link_hook());
}

TEST(BridgePageScripts, TheConfigurationCannotBreakOutOfItsExpression) {
  InvocationKey key("\"};alert(1);//\xe2\x80\xa8</script>");
  std::string call_layer = bridge_page_scripts(key, {"main", "main"})[0];
  EXPECT_NE(call_layer.find(R"("key":"\"};alert(1);//\u2028</script>")"), std::string::npos) << call_layer;
}

TEST(BridgePageScripts, EachScriptStartsTheWayThePagesExpect) {
  // Members are added only where ScriptBridge exists; the receive function
  // is a bare function expression for the host to call.
  EXPECT_NE(packed::opener().find("if (!bridge) return;"), std::string::npos);
  EXPECT_NE(packed::updater().find("if (!bridge) return;"), std::string::npos);
  EXPECT_EQ(bridge_receive_function().substr(0, 9), "function ");
  EXPECT_EQ(packed::call_layer().find("__ZOLVI_BRIDGE_CONFIG__"),
            packed::call_layer().rfind("__ZOLVI_BRIDGE_CONFIG__"));
}

}  // namespace
}  // namespace zolvi::shell
