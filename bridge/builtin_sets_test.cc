/*
 * Calls the built-in operations by their full names through a test harness and compares whole
 * answers, error texts included. Images are made by calls, then looked at, closed or cleared,
 * partly through further calls and partly in the resource table itself. What the tests expect of a
 * stale id is one fixed message, whichever operation is given it.
 */
#include "bridge/builtin_sets.h"

#include <gtest/gtest.h>

#include "bridge/testing/test_support.h"

namespace zolvi::bridge {
namespace {

using nlohmann::json;
using testing::Harness;
using testing::rejected;
using testing::resolved;

// The test framework builds a new fixture for each test, so no table entry passes from one test to
// the next.
class BuiltinCommands : public ::testing::Test {
 protected:
  BuiltinCommands() {
    harness.add_builtin_sets();
  }
  Harness harness;
};

TEST_F(BuiltinCommands, ImagesLiveInTheWebViewsResourceTable) {
  // Two pixels at four bytes each make the eight bytes.
  auto made =
      harness.call("plugin:image|new", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}});
  ASSERT_TRUE(made.resolved) << made.value;
  ResourceId rid = made.value.get<ResourceId>();
  // Looked up in the table directly, to show that the id belongs to the webview "main" and not
  // just that the operations agree with each other.
  EXPECT_TRUE(harness.resources->for_webview("main")->get<Image>(rid).ok());
  EXPECT_EQ(harness.call("plugin:image|size", {{"rid", rid}}), resolved({{"width", 2}, {"height", 1}}));
  EXPECT_EQ(harness.call("plugin:image|rgba", {{"rid", rid}}), resolved({1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(BuiltinCommands, ImagesNeedTheirExactBytes) {
  EXPECT_EQ(harness.call("plugin:image|new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}),
            rejected("an image of 1 by 1 pixels needs 4 RGBA bytes, got 3"));
  // The count of four is right here, so the check of the values is reached; 256 is the first value
  // out of range.
  EXPECT_EQ(harness.call("plugin:image|new", {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}}),
            rejected("RGBA bytes must be integers from 0 to 255"));
  // The product still fits in 64 bits, but four times as much would not.
  EXPECT_EQ(harness.call("plugin:image|new",
                         {{"rgba", json::array()}, {"width", 4294967295u}, {"height", 4294967295u}}),
            rejected("an image of 4294967295 by 4294967295 pixels is too large"));
  // This is 2^32 pixels, which 32-bit arithmetic would take for 0 and so accept with an empty
  // list.
  EXPECT_EQ(harness.call("plugin:image|new", {{"rgba", json::array()}, {"width", 65536}, {"height", 65536}}),
            rejected("an image of 65536 by 65536 pixels needs 17179869184 RGBA bytes, got 0"));
}

TEST_F(BuiltinCommands, AClosedOrForeignResourceIdIsInvalid) {
  ResourceId rid = harness.call("plugin:image|new", {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}})
                       .value.get<ResourceId>();
  EXPECT_EQ(harness.call("plugin:resources|close", {{"rid", rid}}), resolved(nullptr));
  std::string invalid = "The resource id " + std::to_string(rid) + " is invalid.";
  // Closing is not repeatable: the second attempt is an error, not a silent success.
  EXPECT_EQ(harness.call("plugin:resources|close", {{"rid", rid}}), rejected(invalid));
  EXPECT_EQ(harness.call("plugin:image|size", {{"rid", rid}}), rejected(invalid));

  // An entry of another kind is not an image.
  struct Other : Resource {};
  ResourceId other = harness.resources->for_webview("main")->add(std::make_shared<Other>());
  EXPECT_EQ(harness.call("plugin:image|size", {{"rid", other}}),
            rejected("The resource id " + std::to_string(other) + " is invalid."));
  // Closing works whatever the kind.
  EXPECT_EQ(harness.call("plugin:resources|close", {{"rid", other}}), resolved(nullptr));
}

TEST_F(BuiltinCommands, ClearingTheTablesInvalidatesEveryId) {
  ResourceId rid = harness.call("plugin:image|new", {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}})
                       .value.get<ResourceId>();
  // Clears the tables directly, without a close call, so the id held by the page goes stale behind
  // its back.
  harness.resources->clear_all();
  EXPECT_EQ(harness.call("plugin:resources|close", {{"rid", rid}}),
            rejected("The resource id " + std::to_string(rid) + " is invalid."));
}

}  // namespace
}  // namespace zolvi::bridge
