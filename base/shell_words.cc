/*
 * Turns one line of text into words with a small state machine, then looks up switches among such
 * words. The splitter keeps only the current quote state and the word being built. Both lookups
 * rely on matches_switch to compare names exactly.
 */
#include "base/shell_words.h"

namespace zolvi {

std::vector<std::string> split_shell_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  // Tells an empty quoted word from no word at all: '' sets it without adding a character, so an
  // empty word is still pushed.
  bool in_word = false;
  enum class Quote { kNone, kSingle, kDouble } quote = Quote::kNone;

  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (quote) {
      case Quote::kSingle:
        if (c == '\'') {
          // A closing quote does not end the word, so --x='a b' becomes the single word --x=a b.
          quote = Quote::kNone;
        } else {
          word += c;
        }
        continue;
      case Quote::kDouble:
        if (c == '"') {
          // Before any character other than a quote or backslash, the backslash itself is kept:
          // "\n" stays two characters.
          quote = Quote::kNone;
        } else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
          word += text[++i];
        } else {
          word += c;
        }
        continue;
      case Quote::kNone:
        break;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (in_word) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word.
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\'') {
      quote = Quote::kSingle;
    } else if (c == '"') {
      quote = Quote::kDouble;
    } else if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
    } else {
      // A backslash that ends the text also lands here and is kept.
      word += c;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

namespace {

// "--name" or "--name=..." with the given name; returns the part after "="
// (or an empty view with `has_value` false).
bool matches_switch(std::string_view argument, std::string_view name, std::string_view* value) {
  if (!argument.starts_with("--")) return false;
  argument.remove_prefix(2);
  if (!argument.starts_with(name)) return false;
  argument.remove_prefix(name.size());
  if (argument.empty()) {
    *value = {};
    return true;
  }
  // With the name "headless", "--headless-x" leaves "-x" and is rejected, so a longer name never
  // matches by its prefix.
  if (argument.front() != '=') return false;
  *value = argument.substr(1);
  return true;
}

}  // namespace

std::optional<std::string> find_switch_value(const std::vector<std::string>& arguments,
                                             std::string_view name) {
  std::optional<std::string> found;
  for (const std::string& argument : arguments) {
    std::string_view value;
    // The size test leaves out a bare "--name", while "--name=" passes and gives an empty value.
    // There is no early return, so a later argument replaces an earlier one.
    if (matches_switch(argument, name, &value) && argument.size() > name.size() + 2)
      found = std::string(value);
  }
  return found;
}

bool has_switch(const std::vector<std::string>& arguments, std::string_view name) {
  std::string_view value;
  for (const std::string& argument : arguments) {
    if (matches_switch(argument, name, &value)) return true;
  }
  return false;
}

}  // namespace zolvi
