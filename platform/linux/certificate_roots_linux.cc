#include <cstdlib>

#include "platform/certificate_roots.h"

namespace zolvi::platform {

namespace {

std::optional<std::string> setting(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

}  // namespace

CertificateRoots certificate_roots() {
  return CertificateRoots{setting("SSL_CERT_FILE"), setting("SSL_CERT_DIR"), RevocationCheck::kStrict};
}

}  // namespace zolvi::platform
