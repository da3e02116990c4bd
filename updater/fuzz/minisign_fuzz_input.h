// Shared by the minisign fuzz targets: one real key pair's public key, a file
// and its pre-hashed and legacy signatures, all made by the minisign tool (the
// secret key was thrown away), and the ways a fuzz input becomes the Base64
// text that the readers take.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"

namespace zolvi::updater::fuzz {

inline constexpr std::string_view kPublicKeyFile =
    "untrusted comment: minisign public key 5FEC92EB080D925B\n"
    "RWRbkg0I65LsX4xUQMEXPrQcXfhjLzmS2X7HUgXhMSAPEVp6jQNIgk6a\n";

inline constexpr std::string_view kSignedData = "Zolvi 0.3.0 release package\n";

inline constexpr std::string_view kPrehashedSignatureFile =
    "untrusted comment: signature from minisign secret key\n"
    "RURbkg0I65LsX7+cghGnXn3E5X982iTiNmibkI1suYJ8km1GsoWW/BRmKDlUIOWWQ65oxmB/lAAIj0t9buotV1IrIr7ROhlSRQE=\n"
    "trusted comment: zolvi 0.3.0 fuzz seed\n"
    "RxlXGugoJtZ/mY4oFUFZ5kTAq7WFH6m0/MPpfsbJsInQ20SxPE1Rqv+NgkLW7Lqvgx+EwfoDAVtZ47pE9HLaCg==\n";

inline constexpr std::string_view kLegacySignatureFile =
    "untrusted comment: signature from minisign secret key\n"
    "RWRbkg0I65LsX092yn5i9LaouRp4YKJEJgvMolL2qp0F6xQa5wVLc9ZhjEb34+a0MtpJJ037PxSBYguhkysnB8YCBaEnWeurZQo=\n"
    "trusted comment: zolvi 0.3.0 fuzz seed\n"
    "Kmo+omCYKA+bxVU6/SbfdCXdPLDtgqPnBBHusXGpdRc2r5gPRY/Lt5uwnlBjfhdD1OmnGvFbw9+VmMgqwobUDA==\n";

inline std::span<const std::uint8_t> signed_data() {
  return {reinterpret_cast<const std::uint8_t*>(kSignedData.data()), kSignedData.size()};
}

struct FuzzText {
  std::string base64;
  // Whether the Base64 was made here, so it cannot fail to decode.
  bool encoded_here = false;
};

// The first input byte picks the form of the rest: 0 (mod 3) the Base64 text
// itself; 1 the minisign file, encoded here so that mutations reach its
// layout; 2 four-byte edits (operation, position high, position low, byte)
// that replace, insert or erase one byte of a real file from `real_files`
// (chosen by the first byte divided by 3), which is then encoded.
inline FuzzText text_for(std::span<const std::uint8_t> input, std::span<const std::string_view> real_files) {
  if (input.empty()) return {};
  const std::uint8_t form = input[0] % 3;
  const std::size_t which = (input[0] / 3) % real_files.size();
  input = input.subspan(1);
  std::string rest(reinterpret_cast<const char*>(input.data()), input.size());
  if (form == 0) return {rest, false};
  if (form == 1) return {base64::encode(rest), true};

  std::string file(real_files[which]);
  for (std::size_t i = 0; i + 4 <= input.size(); i += 4) {
    const std::size_t position = (std::size_t{input[i + 1]} << 8 | input[i + 2]) % (file.size() + 1);
    const char byte = static_cast<char>(input[i + 3]);
    switch (input[i] % 3) {
      case 0:
        if (position < file.size()) file[position] = byte;
        break;
      case 1:
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(position), byte);
        break;
      default:
        if (position < file.size()) file.erase(position, 1);
        break;
    }
  }
  return {base64::encode(file), true};
}

// Aborts unless `error` is one of the texts a reader may give for `text`.
inline void expect_reader_failure(const std::string& error, const FuzzText& text) {
  const std::string not_utf8 = "The signature " + text.base64 +
                               " could not be decoded, please check if it is a valid base64 string. The "
                               "signature must be the contents of the `.sig` file produced by the release "
                               "packager, as a string.";
  const bool decoder_text = error.starts_with("Invalid symbol ") ||
                            error.starts_with("Invalid input length: ") ||
                            error.starts_with("Invalid last symbol ") || error == "Invalid padding";
  if (decoder_text && !text.encoded_here) return;
  if (error == not_utf8 || error == "Invalid encoding in minisign data" ||
      error == "This signature algorithm is not supported by this implementation") {
    return;
  }
  std::abort();
}

}  // namespace zolvi::updater::fuzz
