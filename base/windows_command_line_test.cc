#include "base/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolvi {
namespace {

std::string show(const std::vector<std::string>& arguments) {
  std::string out = "[";
  for (const auto& argument : arguments) out += "<" + argument + ">";
  return out + "]";
}

TEST(WindowsCommandLine, SplitsByTheWindowsRules) {
  const struct {
    std::string parameters;
    std::vector<std::string> expected;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a", {"a"}},
      {"a b\tc", {"a", "b", "c"}},
      {"  a   b  ", {"a", "b"}},
      {R"(/i "C:\x y.msi")", {"/i", R"(C:\x y.msi)"}},
      {R"("a b" c)", {"a b", "c"}},
      {R"(a"b c"d)", {"ab cd"}},
      {R"("")", {""}},
      {R"("" "")", {"", ""}},
      {R"(a "" b)", {"a", "", "b"}},
      // Backslashes not before a double quote are literal.
      {R"(C:\dir\file)", {R"(C:\dir\file)"}},
      {R"(a\\b)", {R"(a\\b)"}},
      {R"(trailing\)", {R"(trailing\)"}},
      {R"(trailing\\)", {R"(trailing\\)"}},
      // 2n backslashes before a quote: n backslashes, and the quote toggles.
      {R"("C:\My Files\\")", {R"(C:\My Files\)"}},
      {R"("a\\\\" b)", {R"(a\\)", "b"}},
      {R"(a\\"b c")", {R"(a\b c)"}},
      // 2n + 1 backslashes before a quote: n backslashes and a literal quote.
      {R"(\")", {R"(")"}},
      {R"(a\"b)", {R"(a"b)"}},
      {R"(a\\\"b)", {R"(a\"b)"}},
      {R"(a\\\\\"b)", {R"(a\\"b)"}},
      {R"("a \" b")", {R"(a " b)"}},
      // Two quotes inside a quoted run: one literal quote, and the run goes on.
      {R"("a""b c")", {R"(a"b c)"}},
      {R"("a"" b")", {R"(a" b)"}},
      {R"("""")", {R"(")"}},
      // Two quotes outside a run open and close an empty one.
      {R"(a""b)", {"ab"}},
      // An unclosed run ends with the text.
      {R"("a b)", {"a b"}},
      {R"(x "a b\")", {"x", R"(a b")"}},
      // Other whitespace does not separate; UTF-8 passes through.
      {"a\nb \xC3\xA9t\xC3\xA9", {"a\nb", "\xC3\xA9t\xC3\xA9"}},
      {R"(LAUNCHAPPARGS="""a b""")", {R"(LAUNCHAPPARGS="a b")"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_windows_arguments(c.parameters), c.expected)
        << "parameters: " << c.parameters << "\n got " << show(split_windows_arguments(c.parameters));
  }
}

TEST(WindowsCommandLine, QuotedArgumentReadsBackAsItselfAlone) {
  const struct {
    std::string argument;
    std::string expected;
  } cases[] = {
      {"plain", "plain"},
      {R"(C:\dir\file.txt)", R"(C:\dir\file.txt)"},
      {"https://example.com/?a=1&b=2", "https://example.com/?a=1&b=2"},
      {"", R"("")"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {R"(a"b)", R"("a\"b")"},
      {R"(C:\My Files\)", R"("C:\My Files\\")"},
      {R"(a\"b c)", R"("a\\\"b c")"},
      {R"(a\\ b)", R"("a\\ b")"},
      {R"(")", R"("\"")"},
      {R"(https://example.com/" --flag "x)", R"("https://example.com/\" --flag \"x")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_windows_argument(c.argument), c.expected) << "argument: <" << c.argument << ">";
  }
  const std::string samples[] = {
      "",
      " ",
      "\"",
      "\\",
      "\\\"",
      "\"\"",
      "a\\\\",
      "\\\\server\\share\\a b\\",
      "a\nb",
      "a\vb",
      "https://example.com/a b?c=\"d\"#e\\",
      "--flag",
      "x\" \"y",
      "\xC3\xA9 t\xC3\xA9",
  };
  for (const std::string& sample : samples) {
    EXPECT_EQ(split_windows_arguments(quote_windows_argument(sample)), std::vector<std::string>{sample})
        << "argument: <" << sample << ">, written " << quote_windows_argument(sample);
    EXPECT_EQ(split_windows_arguments("first " + quote_windows_argument(sample) + " last"),
              (std::vector<std::string>{"first", sample, "last"}))
        << "argument: <" << sample << ">";
  }
}

}  // namespace
}  // namespace zolvi
