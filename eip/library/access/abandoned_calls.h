// Lets a program that is closing end the library's calls in flight at once, instead of
// waiting for a silent device's time-out.
#pragma once

namespace quillmar::eip {

// A process-wide signal, since the calls in flight run on threads the caller owns: once
// raised, every wait of a call (one in flight and every later one) ends at once, until
// lowered again by the next initialisation. Waits poll its descriptor beside their socket.
class AbandonedCalls {
 public:
  static AbandonedCalls& instance();

  void raise() noexcept;
  void lower() noexcept;
  bool raised() const noexcept;
  // Readable while raised; -1 when no descriptor could be made (waits then only time out).
  int descriptor() const noexcept { return readEnd_; }

 private:
  AbandonedCalls();
  int readEnd_ = -1;
  int writeEnd_ = -1;
};

}  // namespace quillmar::eip
