#include "bridge/resource_table.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace zolvi::bridge {
namespace {

struct Apple : Resource {
  int seeds = 5;
};
struct Pear : Resource {};

TEST(ResourceTable, AddsAndFindsByKind) {
  ResourceTable table;
  ResourceId apple = table.add(std::make_shared<Apple>());
  ResourceId pear = table.add(std::make_shared<Pear>());
  EXPECT_NE(apple, pear);
  auto found = table.get<Apple>(apple);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ((*found)->seeds, 5);
  EXPECT_TRUE(table.get<Pear>(pear).ok());
  EXPECT_TRUE(table.get<Resource>(pear).ok());
}

TEST(ResourceTable, WrongKindOrUnknownIdIsInvalid) {
  ResourceTable table;
  ResourceId pear = table.add(std::make_shared<Pear>());
  auto wrong_kind = table.get<Apple>(pear);
  ASSERT_FALSE(wrong_kind.ok());
  EXPECT_EQ(wrong_kind.error(), "The resource id " + std::to_string(pear) + " is invalid.");
  EXPECT_EQ(table.get<Apple>(4242).error(), "The resource id 4242 is invalid.");
  // A failed typed take leaves the entry alone.
  EXPECT_EQ(table.take<Apple>(pear).error(), "The resource id " + std::to_string(pear) + " is invalid.");
  EXPECT_TRUE(table.get<Pear>(pear).ok());
}

TEST(ResourceTable, ClosingTwiceFailsTheSecondTime) {
  ResourceTable table;
  ResourceId rid = table.add(std::make_shared<Apple>());
  EXPECT_TRUE(table.close(rid).ok());
  Status again = table.close(rid);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "The resource id " + std::to_string(rid) + " is invalid.");
}

TEST(ResourceTable, TakeRemovesTheEntry) {
  ResourceTable table;
  ResourceId rid = table.add(std::make_shared<Apple>());
  auto taken = table.take<Apple>(rid);
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(table.size(), 0u);
  EXPECT_FALSE(table.get<Apple>(rid).ok());
}

TEST(ResourceTable, AnObjectInUseOutlivesItsEntry) {
  ResourceTable table;
  ResourceId rid = table.add(std::make_shared<Apple>());
  std::shared_ptr<Apple> in_use = *table.get<Apple>(rid);
  table.clear();
  EXPECT_EQ(in_use->seeds, 5);
  EXPECT_FALSE(table.get<Apple>(rid).ok());
}

TEST(ResourceTables, ClearAllEmptiesEveryWebView) {
  ResourceTables tables;
  auto main = tables.for_webview("main");
  auto other = tables.for_webview("other");
  EXPECT_EQ(tables.for_webview("main"), main);
  ResourceId a = main->add(std::make_shared<Apple>());
  other->add(std::make_shared<Apple>());
  tables.clear_all();
  EXPECT_EQ(main->size(), 0u);
  EXPECT_EQ(other->size(), 0u);
  EXPECT_EQ(main->get<Apple>(a).error(), "The resource id " + std::to_string(a) + " is invalid.");
}

TEST(ResourceTable, IdsStayUniqueUnderConcurrentUse) {
  ResourceTable table;
  std::vector<std::vector<ResourceId>> ids(4);
  std::vector<std::thread> threads;
  for (auto& list : ids) {
    threads.emplace_back([&table, &list] {
      for (int i = 0; i < 500; ++i) list.push_back(table.add(std::make_shared<Apple>()));
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<ResourceId> all;
  for (auto& list : ids) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), 2000u);
  EXPECT_EQ(table.size(), 2000u);
}

}  // namespace
}  // namespace zolvi::bridge
