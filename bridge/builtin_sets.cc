/*
 * Builds three groups of synchronous operations: application facts, the closing of a resource, and
 * images made from RGBA bytes. The handlers share no state but the resource table that comes with
 * each call, so "new" stores an image there and returns the id that "size", "rgba" and "close"
 * take later. They read their arguments without testing for presence, relying on the dispatcher to
 * check the declared parameters first.
 */
#include "bridge/builtin_sets.h"

#include <limits>

namespace zolvi::bridge {

namespace {

using nlohmann::json;

OperationSet app_commands(const AppFacts& app) {
  OperationSet set("app");
  // The text is moved into the handler, so the answer is fixed when the set is built and does not
  // need the facts to live on.
  auto fact = [](std::string value) {
    return [value = std::move(value)](const Invocation&) -> Result<json> { return json(value); };
  };
  set.add_sync("version", {}, fact(app.version.to_string()));
  set.add_sync("name", {}, fact(app.name));
  set.add_sync("identifier", {}, fact(app.identifier));
  set.add_sync("bundle_type", {}, fact(app.bundle_type));
  return set;
}

OperationSet resource_commands() {
  OperationSet set("resources");
  set.add_sync("close", {{"rid", ParamType::kU32}}, [](const Invocation& call) -> Result<json> {
    Status closed = call.resources->close(call.args.at("rid").get<ResourceId>());
    if (!closed) return closed.take_error();
    // A null value is the answer of a successful close.
    return json();
  });
  return set;
}

// Fails alike for an id that is not in the table and for an entry that is not an image.
Result<std::shared_ptr<Image>> image_of(const Invocation& call) {
  return call.resources->get<Image>(call.args.at("rid").get<ResourceId>());
}

OperationSet image_commands() {
  OperationSet set("image");
  set.add_sync("new", {{"rgba", ParamType::kList}, {"width", ParamType::kU32}, {"height", ParamType::kU32}},
               [](const Invocation& call) -> Result<json> {
                 const json& rgba = call.args.at("rgba");
                 auto width = call.args.at("width").get<std::uint32_t>();
                 auto height = call.args.at("height").get<std::uint32_t>();
                 // Widened before the multiplication: in 32 bits, 65536 by 65536 would wrap to 0.
                 std::uint64_t pixels = std::uint64_t{width} * height;  // below 2^64
                 // Tested before multiplying by four, which could wrap as well: 2^31 by 2^31 is
                 // 2^62 pixels, whose 2^64 bytes would come out as 0 and match an empty list.
                 if (pixels > std::numeric_limits<std::uint64_t>::max() / 4) {
                   return make_error("an image of " + std::to_string(width) + " by " +
                                     std::to_string(height) + " pixels is too large");
                 }
                 std::uint64_t needed = pixels * 4;
                 if (rgba.size() != needed) {
                   return make_error("an image of " + std::to_string(width) + " by " +
                                     std::to_string(height) + " pixels needs " + std::to_string(needed) +
                                     " RGBA bytes, got " + std::to_string(rgba.size()));
                 }
                 std::vector<std::uint8_t> bytes;
                 bytes.reserve(rgba.size());
                 for (const json& byte : rgba) {
                   // Negative numbers, fractions and other types are not unsigned numbers and
                   // fail. The comparison uses 64 bits, since narrowing first would turn 256 into
                   // 0.
                   if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) {
                     return make_error("RGBA bytes must be integers from 0 to 255");
                   }
                   bytes.push_back(byte.get<std::uint8_t>());
                 }
                 return json(call.resources->add(std::make_shared<Image>(width, height, std::move(bytes))));
               });
  set.add_sync("size", {{"rid", ParamType::kU32}}, [](const Invocation& call) -> Result<json> {
    auto image = image_of(call);
    if (!image) return image.take_error();
    return json{{"width", (*image)->width()}, {"height", (*image)->height()}};
  });
  set.add_sync("rgba", {{"rid", ParamType::kU32}}, [](const Invocation& call) -> Result<json> {
    auto image = image_of(call);
    if (!image) return image.take_error();
    // Goes back as a list of numbers, in the order in which "new" received them.
    return json((*image)->rgba());
  });
  return set;
}

}  // namespace

// The group names must differ from each other, as the dispatcher takes each group only once.
std::vector<OperationSet> builtin_operation_sets(const AppFacts& app) {
  std::vector<OperationSet> sets;
  sets.push_back(app_commands(app));
  sets.push_back(resource_commands());
  sets.push_back(image_commands());
  return sets;
}

}  // namespace zolvi::bridge
