// Bounds-checked little-endian cursor over received bytes: the access library's decoders, the
// simulator's, the trace decoder and the crash dump reader read through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillmar {

// A read past the end never touches memory outside the span: it marks the reader as
// failed, returns zero (or an empty span) and leaves the cursor where it was. Once
// failed, a reader stays failed, so a decoder may check ok() once after a run of reads.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t u8() {
    if (!take(1)) return 0;
    return bytes_[position_ - 1];
  }
  std::uint16_t u16le() {
    if (!take(2)) return 0;
    return static_cast<std::uint16_t>(bytes_[position_ - 2] | (bytes_[position_ - 1] << 8));
  }
  std::uint32_t u32le() {
    if (!take(4)) return 0;
    const std::uint8_t* p = &bytes_[position_ - 4];
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
  std::uint64_t u64le() {
    if (remaining() < 8) take(8);  // fails as a whole, never half-way
    const std::uint64_t low = u32le();
    const std::uint64_t high = u32le();
    return high << 32 | low;
  }
  // Network byte order, used only by the socket address inside a ListIdentity reply.
  std::uint16_t u16be() {
    if (!take(2)) return 0;
    return static_cast<std::uint16_t>((bytes_[position_ - 2] << 8) | bytes_[position_ - 1]);
  }
  std::uint32_t u32be() {
    if (!take(4)) return 0;
    const std::uint8_t* p = &bytes_[position_ - 4];
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
  }
  std::span<const std::uint8_t> bytes(std::size_t count) {
    if (!take(count)) return {};
    return bytes_.subspan(position_ - count, count);
  }
  void skip(std::size_t count) { take(count); }
  // Everything not read yet; the cursor moves to the end.
  std::span<const std::uint8_t> rest() { return bytes(remaining()); }

  std::size_t remaining() const { return bytes_.size() - position_; }
  std::size_t position() const { return position_; }
  bool ok() const { return !failed_; }
  bool atEnd() const { return position_ == bytes_.size(); }

 private:
  bool take(std::size_t count) {
    if (failed_ || count > remaining()) {
      failed_ = true;
      return false;
    }
    position_ += count;
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace quillmar
