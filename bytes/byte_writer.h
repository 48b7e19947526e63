// Growable byte writer, little-endian unless a name says otherwise: encoders build their bytes
// through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quillmar {

class ByteWriter {
 public:
  void u8(std::uint8_t value) { bytes_.push_back(value); }
  void u16le(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  void u32le(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  void u64le(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  // The low `width` bytes of `value` (1 to 8), for fields whose width a type gives at run time.
  void uintLe(std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width && i < 8; ++i)
      bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void uintBe(std::uint64_t value, std::size_t width) {
    for (std::size_t i = width < 8 ? width : 8; i-- > 0;)
      bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void u16be(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes_.push_back(static_cast<std::uint8_t>(value));
  }
  void u32be(std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  void bytes(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  void text(std::string_view data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  void zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  // Fills in a 16-bit length field once the bytes it counts have been written.
  // An offset outside what was written is ignored: callers patch only fields they wrote.
  void patchU16le(std::size_t offset, std::uint16_t value) {
    if (offset + 2 > bytes_.size()) return;
    bytes_[offset] = static_cast<std::uint8_t>(value);
    bytes_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  }

  // Fills in a 16-bit field in network byte order (a checksum over bytes written after it).
  void patchU16be(std::size_t offset, std::uint16_t value) {
    if (offset + 2 > bytes_.size()) return;
    bytes_[offset] = static_cast<std::uint8_t>(value >> 8);
    bytes_[offset + 1] = static_cast<std::uint8_t>(value);
  }

  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& data() const { return bytes_; }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace quillmar
