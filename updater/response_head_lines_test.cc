/*
 * Replays whole heads through read_head_line and checks both what each line was taken for and
 * which fields are left at the end. The rows run from a plain head to folded lines, a line without
 * a colon, an interim response and bare line feeds. A new case needs just a row, as the one test
 * loops over them.
 */
#include "updater/response_head_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolvi::updater {
namespace {

// What libcurl hands over for one transfer, line by line, and the fields of
// the last head read.
struct Case {
  const char* what;
  std::vector<std::string> lines;
  // One answer per line, in the same order; a row with too few or too many fails the comparison.
  std::vector<HeadLine> read;
  HttpHeaders fields;
};

// In the folded row "one" gains a space and "two", then a space and "three", giving "one two
// three": the blanks that open a folded line and those before its ending are dropped.
const Case kCases[] = {
    {"a plain head",
     {"HTTP/1.1 200 OK\r\n", "Content-Type: application/json\r\n", "Content-Length: 12\r\n", "\r\n"},
     {HeadLine::kStatusLine, HeadLine::kField, HeadLine::kField, HeadLine::kEnd},
     {{"Content-Type", "application/json"}, {"Content-Length", "12"}}},
    {"blanks around a value go, blanks inside stay, the name keeps its spelling",
     {"HTTP/2 200\r\n", "X-Odd:  \t a  b \t\r\n", "x-EMPTY:\r\n", "\r\n"},
     {HeadLine::kStatusLine, HeadLine::kField, HeadLine::kField, HeadLine::kEnd},
     {{"X-Odd", "a  b"}, {"x-EMPTY", ""}}},
    {"a colon in the value belongs to the value",
     {"HTTP/1.1 302 Found\r\n", "Location: https://example.test:8443/a\r\n", "\r\n"},
     {HeadLine::kStatusLine, HeadLine::kField, HeadLine::kEnd},
     {{"Location", "https://example.test:8443/a"}}},
    {"a folded line continues the field before it",
     {"HTTP/1.1 200 OK\r\n", "X-Long: one\r\n", " \t two\r\n", "\tthree \r\n", "\r\n"},
     {HeadLine::kStatusLine, HeadLine::kField, HeadLine::kField, HeadLine::kField, HeadLine::kEnd},
     {{"X-Long", "one two three"}}},
    {"a folded line continues an empty value without a blank before it",
     {"HTTP/1.1 200 OK\r\n", "X-Late:\r\n", "  value\r\n", "\r\n"},
     {HeadLine::kStatusLine, HeadLine::kField, HeadLine::kField, HeadLine::kEnd},
     {{"X-Late", "value"}}},
    {"a folded line with no field before it is a field of its own",
     {"HTTP/1.1 200 OK\r\n", " X-Lead: 1\r\n", "\r\n"},
     {HeadLine::kStatusLine, HeadLine::kField, HeadLine::kEnd},
     {{" X-Lead", "1"}}},
    {"a line without a colon is ignored",
     {"HTTP/1.1 200 OK\r\n", "garbage\r\n", "A: 1\r\n", "\r\n"},
     {HeadLine::kStatusLine, HeadLine::kField, HeadLine::kField, HeadLine::kEnd},
     {{"A", "1"}}},
    {"an interim response's fields are not the final one's",
     {"HTTP/1.1 100 Continue\r\n", "X-Interim: 1\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "X-Final: 2\r\n",
      "\r\n"},
     {HeadLine::kStatusLine, HeadLine::kField, HeadLine::kEnd, HeadLine::kStatusLine, HeadLine::kField,
      HeadLine::kEnd},
     {{"X-Final", "2"}}},
    {"bare line feeds end lines too",
     {"HTTP/1.0 200 OK\n", "A: 1\n", "\n"},
     {HeadLine::kStatusLine, HeadLine::kField, HeadLine::kEnd},
     {{"A", "1"}}},
    {"a line of blanks ends the head",
     {"HTTP/1.1 200 OK\r\n", "A: 1\r\n", " \t\r\n"},
     {HeadLine::kStatusLine, HeadLine::kField, HeadLine::kEnd},
     {{"A", "1"}}},
};

TEST(ResponseHeadLinesTest, ReadsEachLineOfAHead) {
  for (const Case& c : kCases) {
    // Shared by the lines of a row and new for each row. A continuation needs the field before it,
    // and a second status line has to find the interim response's fields in order to clear them.
    HttpHeaders fields;
    std::vector<HeadLine> read;
    for (const std::string& line : c.lines) read.push_back(read_head_line(line, fields));
    EXPECT_EQ(read, c.read) << c.what;
    EXPECT_EQ(fields, c.fields) << c.what;
  }
}

}  // namespace
}  // namespace zolvi::updater
