// The verified bytes of one downloaded release, kept in the calling web
// view's resource table between "download" and "install". Only bytes whose
// signature verified are ever put into one. Immutable once stored; the last
// holder of the shared_ptr frees the bytes, so an install in progress keeps
// them even when the page closes the id meanwhile.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "bridge/resource_table.h"
#include "updater/byte_buffer.h"

namespace zolvi::updater {

class UpdatePayload final : public bridge::Resource {
 public:
  explicit UpdatePayload(ByteBuffer verified) : bytes_(std::move(verified)) {}
  std::span<const std::uint8_t> bytes() const { return bytes_.bytes(); }

 private:
  ByteBuffer bytes_;
};

}  // namespace zolvi::updater
