#include "base/url.h"

namespace zolvi {

Result<Url> Url::parse(std::string_view, const Url*) { return make_error("relative URL without a base"); }

std::optional<std::uint16_t> Url::port_or_default() const { return port_; }

bool Url::is_special() const { return false; }

}  // namespace zolvi
