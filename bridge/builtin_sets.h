// The built-in operation sets the client provides.
//
// Of the granted built-in operations the client provides the application
// facts ("plugin:app|version", "name", "identifier", "bundle_type"), the
// release of resources ("plugin:resources|close" with "rid") and a small
// image group ("plugin:image|new", "size", "rgba") whose images live in the
// resource table. Every other granted built-in operation answers
// "Command <operation> not found", which no page of the client calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/version.h"
#include "bridge/operation_set.h"
#include "bridge/resource_table.h"

namespace zolvi::bridge {

struct AppFacts {
  std::string name;         // "Zolvi"
  Version version;          // 0.2.0
  std::string identifier;   // the reverse-domain identifier
  std::string bundle_type;  // the packaging kind's name, "nsis" for the shipped executable
};

// An image held for a page: width times height RGBA pixels.
class Image : public Resource {
 public:
  Image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba)
      : width_(width), height_(height), rgba_(std::move(rgba)) {}
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> rgba_;
};

std::vector<OperationSet> builtin_operation_sets(const AppFacts& app);

}  // namespace zolvi::bridge
