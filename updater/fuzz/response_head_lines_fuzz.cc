// Reads arbitrary bytes as the lines of response heads, as a server may send
// them and libcurl hands them over (cut after each line feed), and checks
// what each line did: a status line starts from no fields, only a line of
// blanks ends a head, a field line adds one field whose name is what stands
// before its first colon and whose value has no blanks or line ending around
// it, a continuation changes only the last value, and no other field changes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "updater/response_head_lines.h"

namespace {

bool is_trimmed(std::string_view value) {
  if (value.empty()) return true;
  const char first = value.front(), last = value.back();
  return first != ' ' && first != '\t' && last != ' ' && last != '\t' && last != '\r' && last != '\n';
}

bool only_blanks(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zolvi::updater::HeadLine;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  zolvi::HttpHeaders fields;
  // What the fields must be by the rules, kept line by line: the whole
  // fields are compared with it before each status line and at the end (a
  // copy of the fields per line made long heads quadratic).
  zolvi::HttpHeaders expected;
  while (!input.empty()) {
    std::size_t end = input.find('\n');
    end = end == std::string_view::npos ? input.size() : end + 1;
    std::string_view line = input.substr(0, end);
    input.remove_prefix(end);

    if (line.starts_with("HTTP/")) {
      if (fields != expected) std::abort();
      if (zolvi::updater::read_head_line(line, fields) != HeadLine::kStatusLine || !fields.empty()) std::abort();
      expected.clear();
      continue;
    }
    const HeadLine read = zolvi::updater::read_head_line(line, fields);
    if (only_blanks(line)) {
      if (read != HeadLine::kEnd || fields.size() != expected.size()) std::abort();
      continue;
    }
    if (read != HeadLine::kField) std::abort();
    if (fields.size() == expected.size() + 1) {
      const zolvi::HttpHeader& added = fields.back();
      if (line.find(':') != added.name.size() || line.substr(0, added.name.size()) != added.name)
        std::abort();
      if (!is_trimmed(added.value)) std::abort();
      expected.push_back(added);
    } else if (fields.size() == expected.size()) {
      if (fields.empty()) continue;
      if (fields.back().name != expected.back().name || !is_trimmed(fields.back().value) ||
          !fields.back().value.starts_with(expected.back().value)) {
        std::abort();
      }
      expected.back().value = fields.back().value;
    } else {
      std::abort();
    }
  }
  if (fields != expected) std::abort();
  return 0;
}
