/*
 * Feeds a table of short byte strings to the recogniser and checks either the kind it reports or
 * its exact error text. Each row is written as text, turned into bytes for the call, and printed
 * as hex if a check fails, since many of the inputs are not printable.
 */
#include "updater/installer_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zolvi::updater {
namespace {

// Each char converts to its value modulo 256, so '\xD0' arrives as 0xD0 even where char is signed.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string describe(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // Unsigned on purpose: a signed 0xD0 would be negative and index before the start of kHex. As it
  // stands, 0xD0 gives 13 and 0, hence "d0 ".
  for (unsigned char c : text) {
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
    out += ' ';
  }
  return out;
}

TEST(InstallerFormat, RecognisesTheFirstMatchingRule) {
  using F = InstallerFormat;
  // An explicit length keeps embedded zero bytes: without it, "MZ\x90\x00\x03\x00" would end after
  // three bytes. Near misses such as 03 05 and 05 04 show that the two bytes after "PK" must match
  // as a pair.
  const struct {
    std::string input;
    std::optional<InstallerFormat> expected;  // none: "invalid updater binary format"
  } cases[] = {
      {std::string("PK\x03\x04", 4), F::kZip},
      {std::string("PK\x05\x06", 4), F::kZip},
      {std::string("PK\x07\x08", 4), F::kZip},
      {std::string("PK\x03\x04rest of an archive", 22), F::kZip},
      {std::string("PK00PK\x03\x04", 8), F::kZip},
      {std::string("PK00PK\x03\x04more", 12), F::kZip},
      {"MZ", F::kNsisSetup},
      {std::string("MZ\x90\x00\x03\x00", 6), F::kNsisSetup},
      {"MZPK", F::kNsisSetup},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), F::kMsiPackage},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 any document", 21), F::kMsiPackage},
      // Too short, or another start.
      {"", std::nullopt},
      {"M", std::nullopt},
      {"P", std::nullopt},
      {"PK", std::nullopt},
      {std::string("PK\x03", 3), std::nullopt},
      {std::string("PK\x01\x02", 4), std::nullopt},
      {std::string("PK\x03\x05", 4), std::nullopt},
      {std::string("PK\x05\x04", 4), std::nullopt},
      {std::string("pk\x03\x04", 4), std::nullopt},
      {std::string("PK00PK\x03", 7), std::nullopt},
      {std::string("PK00PK\x05\x06", 8), std::nullopt},
      {std::string("PK00", 4), std::nullopt},
      {"mz", std::nullopt},
      {"ZM", std::nullopt},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), std::nullopt},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE0", 8), std::nullopt},
      {"#!/bin/sh\n", std::nullopt},
      {std::string("\x7F"
                   "ELF",
                   4),
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto input = bytes(c.input);
    auto format = recognise_installer_format(input);
    // The ASSERT in either branch leaves the whole test when it fails, so no value is read from a
    // failed result, and later rows do not run.
    if (c.expected) {
      ASSERT_TRUE(format.ok()) << "input: " << describe(c.input) << " failed: " << format.error();
      EXPECT_EQ(*format, *c.expected) << "input: " << describe(c.input);
    } else {
      ASSERT_FALSE(format.ok()) << "input: " << describe(c.input);
      EXPECT_EQ(format.error(), "invalid updater binary format") << "input: " << describe(c.input);
    }
  }
}

}  // namespace
}  // namespace zolvi::updater
