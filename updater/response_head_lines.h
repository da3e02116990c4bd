// Reading a response's head as libcurl hands it over: one line at a time,
// each with its line ending. A head is a status line, header fields (an
// obsolete folded line continues the field before it) and the empty line
// that ends it; interim responses and redirects each bring a head of their
// own before the final one. Pure; the HTTP client's transfer thread calls it.
#pragma once

#include <string_view>

#include "base/http_header.h"

namespace zolvi::updater {

enum class HeadLine {
  kStatusLine,  // a new response begins; its fields start from none
  kEnd,         // the empty line that ends a head
  kField,       // a field, a continuation, or a line without a colon (ignored)
};

// Reads `line` into `headers`, the fields of the response read so far: a
// status line empties them, a field is added (its value without the
// surrounding blanks and the line ending), a continuation is added to the
// last value (after one space, when there is a value).
HeadLine read_head_line(std::string_view line, HttpHeaders& headers);

}  // namespace zolvi::updater
