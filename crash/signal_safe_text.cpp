// A text built in a fixed buffer and written to a file, usable inside a fatal-signal handler.
#include "crash/signal_safe_text.h"

#include <unistd.h>

#include <cerrno>

namespace quillmar {

// The other writers all end here, so this is the one place that guards the buffer's end. With a
// file, Flush always empties the buffer, even after a failed write, so there is room for the
// character.
void SignalSafeText::Put(char c) {
  if (size_ == sizeof(buffer_)) {
    if (fd_ < 0) return;  // an in-memory text simply stops growing
    Flush();
  }
  buffer_[size_++] = c;
}

void SignalSafeText::Flush() {
  // Keeps size_ as it is, so view() still returns an in-memory text after a flush.
  if (fd_ < 0) return;
  std::size_t done = 0;
  while (done < size_) {
    const ssize_t written = ::write(fd_, buffer_ + done, size_ - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  size_ = 0;
}

SignalSafeText& SignalSafeText::Text(std::string_view text) {
  for (char c : text) Put(c);
  return *this;
}

SignalSafeText& SignalSafeText::CString(const char* text) {
  if (text) Text(std::string_view(text));
  return *this;
}

SignalSafeText& SignalSafeText::Hex(std::uint64_t value, int min_digits) {
  char digits[16];
  int count = 0;
  // Runs at least once, so 0 gives one digit. The digits come out lowest first and are written
  // backwards: Hex(0x2F, 4) stores F and 2, puts two zeros and then "2F", giving "002F".
  do {
    digits[count++] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int i = count; i < min_digits; ++i) Put('0');
  while (count > 0) Put(digits[--count]);
  return *this;
}

SignalSafeText& SignalSafeText::Decimal(std::uint64_t value, int width, char pad) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = count; i < width; ++i) Put(pad);
  const int length = count;
  while (count > 0) Put(digits[--count]);
  // count is 0 by now, hence the saved length. Decimal(42, -5) skips the padding loop above,
  // writes "42" and then 5 - 2 = 3 spaces.
  if (width < 0) Spaces(-width - length);
  return *this;
}

SignalSafeText& SignalSafeText::Fixed(std::string_view text, int width) {
  if (static_cast<int>(text.size()) > width) text = text.substr(0, static_cast<std::size_t>(width));
  Spaces(width - static_cast<int>(text.size()));
  return Text(text);
}

SignalSafeText& SignalSafeText::Spaces(int count) {
  for (int i = 0; i < count; ++i) Put(' ');
  return *this;
}

}  // namespace quillmar
