// The certificate roots that the client's HTTPS requests trust, as the
// user's environment sets them: the system's own store unless SSL_CERT_FILE
// names a PEM file of roots (and, on Linux, SSL_CERT_DIR a folder of them),
// as OpenSSL-based tools honour them. Any thread.
#pragma once

#include <optional>
#include <string>

namespace zolvi::platform {

enum class RevocationCheck {
  kStrict,      // the TLS library's own rule
  kBestEffort,  // a certificate whose revocation status cannot be learnt passes
};

struct CertificateRoots {
  // The paths in the form the TLS library opens them: as the environment
  // holds them on Linux, in the process's code page on Windows.
  std::optional<std::string> file;
  // Linux only: Windows' TLS (Schannel) reads no folder of roots.
  std::optional<std::string> folder;
  // Windows checks revocation when it verifies against a file of roots;
  // roots of one's own rarely publish revocation lists, so a status that
  // cannot be learnt passes there.
  RevocationCheck revocation = RevocationCheck::kStrict;
};

CertificateRoots certificate_roots();

}  // namespace zolvi::platform
