// A text built in a fixed buffer and written to a file, usable inside a fatal-signal handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillmar {

// Nothing here allocates, locks or calls the C library's formatting: a signal handler may
// interrupt malloc or printf half-way. A full buffer is written out and reused; a failed
// write is dropped silently, since there is nobody left to tell.
class SignalSafeText {
 public:
  // fd -1 keeps the text in the buffer only (for tests and for building texts ahead of time).
  explicit SignalSafeText(int fd = -1) : fd_(fd) {}
  ~SignalSafeText() { Flush(); }
  SignalSafeText(const SignalSafeText&) = delete;
  SignalSafeText& operator=(const SignalSafeText&) = delete;

  SignalSafeText& Text(std::string_view text);
  // Text of a zero-terminated string; nullptr writes nothing.
  SignalSafeText& CString(const char* text);
  // Upper-case hexadecimal with at least `min_digits` digits, no prefix.
  SignalSafeText& Hex(std::uint64_t value, int min_digits);
  // Decimal, right-aligned in `width` (padded with `pad`), or left-aligned when width < 0.
  SignalSafeText& Decimal(std::uint64_t value, int width = 0, char pad = ' ');
  // `text` cut to `width` characters and right-aligned in it ("%10.10s").
  SignalSafeText& Fixed(std::string_view text, int width);
  SignalSafeText& Spaces(int count);

  void Flush();
  // The text not yet written (all of it when there is no file).
  std::string_view view() const { return std::string_view(buffer_, size_); }
  void Clear() { size_ = 0; }

 private:
  void Put(char c);

  int fd_;
  std::size_t size_ = 0;
  char buffer_[2048];
};

}  // namespace quillmar
