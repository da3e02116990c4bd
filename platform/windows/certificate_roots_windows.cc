// Windows: libcurl's Schannel backend opens a file of roots by its ANSI name
// and, given one, checks revocation with the chain; the system's store
// otherwise.
#include <cstdlib>

#include "platform/certificate_roots.h"

namespace zolvi::platform {

CertificateRoots certificate_roots() {
  CertificateRoots roots;
  // The C runtime's getenv gives the value in the process's code page.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) {
    roots.file = file;
    roots.revocation = RevocationCheck::kBestEffort;
  }
  return roots;
}

}  // namespace zolvi::platform
