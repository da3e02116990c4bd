// Shell-side objects handed to a page, named by a numeric resource id.
//
// Every web view has one ResourceTable; pages only ever hold ids. An entry is
// owned by its table until the page closes it, an operation takes it out, or
// the table is emptied (the pre-exit clean-up empties every table). Tables are
// shared between the main thread and the operations' background tasks, so each
// one is locked, but only for a lookup, an insertion or a removal: callers get
// a shared_ptr and work on the object without the lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"

namespace zolvi::bridge {

using ResourceId = std::uint32_t;

// Base of every kind of object kept for a page. The kind is the dynamic type:
// a lookup for one kind fails for an entry of another.
class Resource {
 public:
  virtual ~Resource() = default;
};

// "The resource id N is invalid.": the failure of every lookup or close that
// names an id not in the table, or an entry of another kind.
std::string invalid_resource_id_text(ResourceId rid);

class ResourceTable {
 public:
  // Stores `resource` under a fresh id. Ids are never reused while an entry
  // with the same id is still present.
  ResourceId add(std::shared_ptr<Resource> resource);

  // The entry `rid` as a T, or the invalid-id failure when there is none or it
  // is of another kind.
  template <typename T>
  Result<std::shared_ptr<T>> get(ResourceId rid) const {
    std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(find(rid));
    if (!typed) return make_error(invalid_resource_id_text(rid));
    return typed;
  }

  // Removes the entry `rid` of kind T and hands it to the caller.
  template <typename T>
  Result<std::shared_ptr<T>> take(ResourceId rid) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(rid);
    std::shared_ptr<T> typed = it == entries_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    if (!typed) return make_error(invalid_resource_id_text(rid));
    entries_.erase(it);
    return typed;
  }

  // Removes the entry `rid`, whatever its kind. The object itself goes when
  // its last user lets go of it, outside the lock.
  Status close(ResourceId rid);

  // Removes every entry; every id held by a page becomes invalid.
  void clear();

  std::size_t size() const;

 private:
  std::shared_ptr<Resource> find(ResourceId rid) const;

  mutable std::mutex mutex_;
  std::unordered_map<ResourceId, std::shared_ptr<Resource>> entries_;
  ResourceId next_id_ = 1;
};

// The tables of all web views, keyed by web view label. Thread-safe.
class ResourceTables {
 public:
  // The table of the web view `label`, made on first use. The table stays
  // alive while anyone holds it, even across clear_all().
  std::shared_ptr<ResourceTable> for_webview(std::string_view label);

  // Empties every table (the pre-exit clean-up).
  void clear_all();

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<ResourceTable>, std::less<>> tables_;
};

}  // namespace zolvi::bridge
