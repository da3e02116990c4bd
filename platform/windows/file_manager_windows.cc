// Windows: Explorer selects the items through SHOpenFolderAndSelectItems.
#include <shlobj.h>
#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/file_manager.h"
#include "platform/windows/com_apartment.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {

namespace {

struct FreeIdList {
  void operator()(std::remove_pointer_t<PIDLIST_ABSOLUTE>* list) const { ILFree(list); }
};
using IdList = std::unique_ptr<std::remove_pointer_t<PIDLIST_ABSOLUTE>, FreeIdList>;

Result<IdList> id_list(const std::string& path) {
  auto wide = to_wide(path);
  if (!wide) return wide.take_error();
  IdList list(ILCreateFromPathW(wide->c_str()));
  if (!list) return make_error("Failed to convert path '" + path + "' to ITEMIDLIST");
  return list;
}

}  // namespace

Result<SelectOutcome> select_in_folder(std::string_view folder, std::span<const std::string> items) {
  ComApartment com;
  // The lists live until the end of this call, so each folder's are
  // released before the next folder is shown.
  auto folder_list = id_list(std::string(folder));
  if (!folder_list) return folder_list.take_error();
  std::vector<IdList> item_lists;
  std::vector<PCUITEMID_CHILD> children;
  for (const std::string& item : items) {
    auto list = id_list(item);
    if (!list) return list.take_error();
    children.push_back(list->get());
    item_lists.push_back(std::move(*list));
  }
  const HRESULT result =
      SHOpenFolderAndSelectItems(folder_list->get(), static_cast<UINT>(children.size()), children.data(), 0);
  if (SUCCEEDED(result)) return SelectOutcome::kShown;
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return SelectOutcome::kNotFound;
  return SelectOutcome::kFailed;
}

}  // namespace zolvi::platform
