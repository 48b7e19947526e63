// Ed25519 checks of update files through libsodium.
#include "update/update_signature.h"

#include <sodium.h>

#include <string>

#include "storage/file.h"
#include "text/wide_string.h"

#ifndef QUILLMAR_UPDATE_PUBLIC_KEY
#define QUILLMAR_UPDATE_PUBLIC_KEY ""
#endif

namespace quillmar {

namespace {

template <std::size_t N>
bool DecodeBase64(std::string_view text, std::array<std::uint8_t, N>& bytes) {
  std::size_t length = 0;
  return sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), " \t\r\n", &length, nullptr,
                           sodium_base64_VARIANT_ORIGINAL) == 0 &&
         length == N;
}

}  // namespace

std::optional<UpdateSignature::PublicKey> UpdateSignature::BuiltInKey() {
  return KeyFromBase64(QUILLMAR_UPDATE_PUBLIC_KEY);
}

std::optional<UpdateSignature::PublicKey> UpdateSignature::KeyFromBase64(std::string_view text) {
  if (sodium_init() < 0 || text.empty()) return std::nullopt;
  PublicKey key{};
  if (!DecodeBase64(text, key)) return std::nullopt;
  return key;
}

int UpdateSignature::VerifyFile(const PublicKey& key, std::u16string_view path,
                                std::u16string_view signature_base64) {
  if (sodium_init() < 0) return 0;
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  if (!DecodeBase64(WideString(signature_base64).ToUtf8Bytes(), signature)) return 0;
  File file;
  if (!file.Open(path, File::kRead)) return 0;
  const std::int64_t size = file.Size();
  if (size <= 0 || !file.Map()) return 0;
  return crypto_sign_verify_detached(signature.data(), file.MappedData(), file.MappedSize(), key.data()) == 0
             ? 1
             : 0;
}

}  // namespace quillmar
