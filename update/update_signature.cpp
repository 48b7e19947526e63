// Ed25519 checks of update files through libsodium.
#include "update/update_signature.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "text/text_encoding.h"
#include "text/wide_string.h"

#ifndef QUILLMAR_UPDATE_PUBLIC_KEY
// Used only when the build defines no key text of its own; BuiltInKey decodes it as base64.
#define QUILLMAR_UPDATE_PUBLIC_KEY ""
#endif

namespace quillmar {

namespace {

// Accepts only text that decodes to exactly N bytes. libsodium fails when the output would
// overflow the array or, as no end pointer is passed, when characters are left over; the length
// comparison catches text that is too short. A 64-byte signature takes 88 characters with padding,
// and blanks or line breaks between them are skipped.
template <std::size_t N>
bool DecodeBase64(std::string_view text, std::array<std::uint8_t, N>& bytes) {
  std::size_t length = 0;
  return sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), " \t\r\n", &length, nullptr,
                           sodium_base64_VARIANT_ORIGINAL) == 0 &&
         length == N;
}

// The digest of everything the descriptor holds, read from its start.
bool DigestOf(int fd, std::array<std::uint8_t, 32>& digest) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<unsigned char> buffer(1 << 16);
  // Reading at an explicit offset leaves the descriptor's own position alone, so the caller can go
  // on using the same open file.
  off_t offset = 0;
  bool any = false;
  for (;;) {
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
    // An interrupted read has moved nothing, so the same offset is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    any = true;
    crypto_hash_sha256_update(&state, buffer.data(), static_cast<unsigned long long>(got));
    offset += got;
  }
  crypto_hash_sha256_final(&state, digest.data());
  return any;  // an empty download is never an update
}

}  // namespace

std::optional<UpdateSignature::PublicKey> UpdateSignature::BuiltInKey() {
  return KeyFromBase64(QUILLMAR_UPDATE_PUBLIC_KEY);
}

std::optional<UpdateSignature::PublicKey> UpdateSignature::KeyFromBase64(std::string_view text) {
  // sodium_init gives 1 when the library is already set up, so only a negative result is a
  // failure. Without a key, DownloadOne refuses every file.
  if (sodium_init() < 0 || text.empty()) return std::nullopt;
  PublicKey key{};
  if (!DecodeBase64(text, key)) return std::nullopt;
  return key;
}

// Message separates its fields by line feeds, so a line feed inside one would blur them: name
// "a\nb" with version "1" would give the same bytes as name "a" with version "b\n1".
bool UpdateSignature::IsSignableText(std::u16string_view text) {
  if (text.empty()) return false;
  for (char16_t c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Checks the form only, which lets IsInstallable turn down an answer before anything is fetched.
bool UpdateSignature::IsSignatureText(std::u16string_view signature_base64) {
  if (sodium_init() < 0) return false;
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  return DecodeBase64(WideString(signature_base64).ToUtf8Bytes(), signature);
}

// The signed bytes must match the signer's exactly. The digest is written in lowercase hex, high
// half first: byte 0xA7 becomes "a7".
std::string UpdateSignature::Message(std::u16string_view name, std::u16string_view version,
                                     const std::array<std::uint8_t, 32>& sha256) {
  std::string message = "quillmar-update\n" + EncodeUtf8(name) + "\n" + EncodeUtf8(version) + "\n";
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::uint8_t byte : sha256) {
    message.push_back(kHex[byte >> 4]);
    message.push_back(kHex[byte & 0x0F]);
  }
  message.push_back('\n');
  return message;
}

// The descriptor stays open and remains the caller's.
int UpdateSignature::VerifyOpenFile(const PublicKey& key, int fd, std::u16string_view name,
                                    std::u16string_view version, std::u16string_view signature_base64) {
  if (sodium_init() < 0 || fd < 0 || !IsSignableText(name) || !IsSignableText(version)) return 0;
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  if (!DecodeBase64(WideString(signature_base64).ToUtf8Bytes(), signature)) return 0;
  std::array<std::uint8_t, 32> digest{};
  if (!DigestOf(fd, digest)) return 0;
  // Name and version are part of the message, so a signature made for one version fails for
  // another even when the file is identical.
  const std::string message = Message(name, version, digest);
  return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.data()) == 0
             ? 1
             : 0;
}

int UpdateSignature::VerifyFile(const PublicKey& key, std::u16string_view path, std::u16string_view name,
                                std::u16string_view version, std::u16string_view signature_base64) {
  const int fd = ::open(WideString(path).ToUtf8Bytes().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int result = VerifyOpenFile(key, fd, name, version, signature_base64);
  ::close(fd);
  return result;
}

}  // namespace quillmar
