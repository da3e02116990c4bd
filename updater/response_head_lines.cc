/*
 * Sorts one line of a response head by its first characters and its colon, keeping no state but
 * the caller's headers, which must therefore be the same object from line to line.
 */
#include "updater/response_head_lines.h"

#include <string>

namespace zolvi::updater {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Without the blanks before and the blanks and line ending after.
std::string_view trim_whitespace(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

HeadLine read_head_line(std::string_view line, HttpHeaders& headers) {
  if (line.starts_with("HTTP/")) {
    headers.clear();
    return HeadLine::kStatusLine;
  }
  if (trim_whitespace(line).empty()) return HeadLine::kEnd;
  // The line cannot be empty here, as the check above has returned, so front() is valid. With no
  // field to continue, the line is read as a field itself.
  if (is_blank(line.front()) && !headers.empty()) {
    std::string& value = headers.back().value;
    if (!value.empty()) value += ' ';
    value += trim_whitespace(line);
    return HeadLine::kField;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return HeadLine::kField;
  headers.push_back(
      HttpHeader{std::string(line.substr(0, colon)), std::string(trim_whitespace(line.substr(colon + 1)))});
  return HeadLine::kField;
}

}  // namespace zolvi::updater
