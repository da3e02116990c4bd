/*
 * Keeps page-held objects alive under numeric ids, with one locked table per web view label.
 * Removal moves the owning pointers out under the lock and drops them after it is released. The
 * set of tables has its own mutex, which is let go before a table's mutex is taken.
 */
#include "bridge/resource_table.h"

#include <utility>
#include <vector>

namespace zolvi::bridge {

std::string invalid_resource_id_text(ResourceId rid) {
  return "The resource id " + std::to_string(rid) + " is invalid.";
}

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  // After 2^32 ids the counter wraps; skip ids that are still taken.
  while (next_id_ == 0 || entries_.contains(next_id_)) ++next_id_;
  // Handing out 4294967295 wraps the counter to 0, which the loop above skips next time, so 0 is
  // never issued.
  ResourceId rid = next_id_++;
  entries_.emplace(rid, std::move(resource));
  return rid;
}

std::shared_ptr<Resource> ResourceTable::find(ResourceId rid) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(rid);
  return it == entries_.end() ? nullptr : it->second;
}

Status ResourceTable::close(ResourceId rid) {
  // Declared outside the locked block so that a destructor calling back into this table cannot
  // deadlock on the non-recursive mutex.
  std::shared_ptr<Resource> released;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(rid);
    if (it == entries_.end()) return make_error(invalid_resource_id_text(rid));
    released = std::move(it->second);
    entries_.erase(it);
  }
  return {};
}

void ResourceTable::clear() {
  std::unordered_map<ResourceId, std::shared_ptr<Resource>> released;
  {
    std::lock_guard lock(mutex_);
    released.swap(entries_);
  }
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::shared_ptr<ResourceTable> ResourceTables::for_webview(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = tables_.find(label);
  if (it == tables_.end()) it = tables_.emplace(std::string(label), std::make_shared<ResourceTable>()).first;
  return it->second;
}

void ResourceTables::clear_all() {
  std::vector<std::shared_ptr<ResourceTable>> tables;
  {
    std::lock_guard lock(mutex_);
    // Copying the pointers keeps the tables alive and lets resource destructors run without the
    // map locked.
    for (auto& [label, table] : tables_) tables.push_back(table);
  }
  for (auto& table : tables) table->clear();
}

}  // namespace zolvi::bridge
