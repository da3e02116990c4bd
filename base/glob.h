// Glob patterns, the one matcher for every pattern the client compiles in:
// window labels, the link opener's address and path scopes. Pure function;
// any thread.
#pragma once

#include <string_view>

namespace zolvi {

// Whether `pattern` matches the whole of `text`, case-sensitively.
//
//   *        any run of characters, "/" and "\" included, possibly empty
//   ?        exactly one character (a UTF-8 code point, not a byte)
//   [abc]    one character of the class; "a-z" is a range of code points,
//            "[!...]" and "[^...]" negate it. A "]" right after "[" (or
//            after the negation mark) is a member, as is a "-" first or
//            last; "*", "?" and "[" are plain members inside a class. A
//            range whose ends are reversed ("[z-a]") holds nothing.
//   [        with no closing "]" is a literal "[", and the rest of the
//            pattern is read on from the next character.
//
// There is no escape character: "\" is an ordinary character, so Windows
// paths can be written as they are. Bytes of `text` or `pattern` that are not
// valid UTF-8 count as one character each; as a literal, such a byte
// matches only the same byte.
// Matching takes time proportional to the product of the two lengths at
// worst, whatever the pattern ("*a*a*a*b" included).
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace zolvi
