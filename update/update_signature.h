// Checks that a downloaded update file is the one the maker signed, for the name and version
// it is offered under.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmar {

// An Ed25519 public key. Files are verified against it before anything in the program
// folder is replaced; without a key nothing verifies, so nothing is ever installed.
//
// What is signed is not the file alone (any file ever signed could then be served under any
// name, or an old one again as the newest) but this text, in UTF-8, each line ending in LF:
//   quillmar-update
//   <the file's name: the archive name for a ZIP update, else the name in the program
//    folder, else the file name the download lands under>
//   <the answer's version text, exactly>
//   <the SHA-256 of the file's bytes, 64 lower-case hexadecimal digits>
// scripts/sign-update.sh makes the signature.
class UpdateSignature {
 public:
  using PublicKey = std::array<std::uint8_t, 32>;

  // The key the program was built with (empty when the build set none).
  static std::optional<PublicKey> BuiltInKey();
  // A key from its standard base64 text; absent when the text is not one.
  static std::optional<PublicKey> KeyFromBase64(std::string_view text);

  // The signed text for a name, a version and the digest of the bytes.
  static std::string Message(std::u16string_view name, std::u16string_view version,
                             const std::array<std::uint8_t, 32>& sha256);
  // True for a name and version that can be signed: not empty, no control characters
  // (a line end would let one text pose as another).
  static bool IsSignableText(std::u16string_view text);
  // True when the text is standard base64 of a signature's 64 bytes.
  static bool IsSignatureText(std::u16string_view signature_base64);

  // 1 when `signature_base64` (standard base64 of a detached Ed25519 signature) signs the
  // message of the name, the version and the bytes of the open file (read from its start,
  // through its descriptor) with `key`; 0 otherwise, also when the file cannot be read.
  static int VerifyOpenFile(const PublicKey& key, int fd, std::u16string_view name,
                            std::u16string_view version, std::u16string_view signature_base64);
  // The same for a file by its path.
  static int VerifyFile(const PublicKey& key, std::u16string_view path, std::u16string_view name,
                        std::u16string_view version, std::u16string_view signature_base64);
};

}  // namespace quillmar
