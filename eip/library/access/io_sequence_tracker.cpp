// Sequence number bookkeeping of one consumed I/O connection.
#include "eip/library/access/io_sequence_tracker.h"

namespace quillmar::eip {

IoSequenceTracker::Verdict IoSequenceTracker::accept(std::uint32_t sequence) {
  if (!started_) {
    started_ = true;
    newest_ = sequence;
    seen_ = 1;
    return Verdict::kNew;
  }
  const auto ahead = static_cast<std::int32_t>(sequence - newest_);
  if (ahead > 0) {
    lost_ += static_cast<std::uint32_t>(ahead) - 1;
    seen_ = static_cast<unsigned>(ahead) >= kWindow ? 1 : (seen_ << ahead) | 1;
    newest_ = sequence;
    return Verdict::kNew;
  }
  if (ahead == 0) {
    ++duplicated_;
    return Verdict::kDuplicate;
  }
  const auto behind = static_cast<std::uint32_t>(-static_cast<std::int64_t>(ahead));
  if (behind < kWindow) {
    const std::uint64_t bit = std::uint64_t{1} << behind;
    if (seen_ & bit) {
      ++duplicated_;
      return Verdict::kDuplicate;
    }
    // Counted lost when the newer one came; it arrived after all, only too late to use.
    seen_ |= bit;
    if (lost_ > 0) --lost_;
  }
  ++outOfOrder_;
  return Verdict::kStale;
}

}  // namespace quillmar::eip
