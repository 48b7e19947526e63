// The wait formula of the rate limit and the sleeping that applies it.
#include "http/http_rate_limit.h"

#include <thread>

namespace quillmar {

double HttpRateLimit::WaitMilliseconds(std::uint64_t bytes, std::uint32_t kib_per_second, double elapsed_ms) {
  if (kib_per_second == 0) return 0;
  const double wait = static_cast<double>(bytes) * 0.0009765625 * (1000.0 / kib_per_second) - elapsed_ms;
  return wait > 0 ? wait : 0;
}

void HttpRateLimit::AfterChunk(std::uint64_t bytes) {
  if (kib_per_second_ == 0) return;
  const auto now = std::chrono::steady_clock::now();
  const double elapsed = std::chrono::duration<double, std::milli>(now - chunk_start_).count();
  const double wait = WaitMilliseconds(bytes, kib_per_second_, elapsed);
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
  chunk_start_ = std::chrono::steady_clock::now();
}

}  // namespace quillmar
