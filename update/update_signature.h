// Checks that a downloaded update file is the one the maker signed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmar {

// An Ed25519 public key. Files are verified against it before anything in the program
// folder is replaced; without a key nothing verifies, so nothing is ever installed.
class UpdateSignature {
 public:
  using PublicKey = std::array<std::uint8_t, 32>;

  // The key the program was built with (empty when the build set none).
  static std::optional<PublicKey> BuiltInKey();
  // A key from its standard base64 text; absent when the text is not one.
  static std::optional<PublicKey> KeyFromBase64(std::string_view text);

  // 1 when `signature_base64` (standard base64 of a detached Ed25519 signature) signs
  // exactly the bytes of the file with `key`; 0 otherwise, also when the file cannot be read.
  static int VerifyFile(const PublicKey& key, std::u16string_view path, std::u16string_view signature_base64);
};

}  // namespace quillmar
