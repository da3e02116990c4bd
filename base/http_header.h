// HTTP headers and replies as plain values. A header is a name and a value,
// in the order it was sent or is to be sent; names keep the spelling they
// were given (compare them with ascii_iequals, base/strings.h).
#pragma once

#include <string>
#include <vector>

namespace zolvi {

struct HttpHeader {
  std::string name;
  std::string value;
  friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};
using HttpHeaders = std::vector<HttpHeader>;

// A reply as a server sends it: the status, the headers in order and the
// body bytes.
struct HttpReply {
  int status = 200;
  HttpHeaders headers;
  std::string body;
};

}  // namespace zolvi
