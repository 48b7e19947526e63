// Slows a transfer to a rate in KiB per second by waiting after each chunk.
#pragma once

#include <chrono>
#include <cstdint>

namespace quillmar {

class HttpRateLimit {
 public:
  // 0: no limit, nothing ever waits.
  explicit HttpRateLimit(std::uint32_t kib_per_second) : kib_per_second_(kib_per_second) {}

  // The wait after a chunk of `bytes` that took `elapsed_ms`: the time the chunk should
  // take at the limit (bytes / 1024 * 1000 / limit) less the time it took; never negative.
  static double WaitMilliseconds(std::uint64_t bytes, std::uint32_t kib_per_second, double elapsed_ms);

  // Marks the start of the first chunk.
  void Start() { chunk_start_ = std::chrono::steady_clock::now(); }
  // Waits as the limit asks after a chunk of `bytes`, then times the next chunk from now.
  void AfterChunk(std::uint64_t bytes);

 private:
  std::uint32_t kib_per_second_;
  std::chrono::steady_clock::time_point chunk_start_ = std::chrono::steady_clock::now();
};

}  // namespace quillmar
