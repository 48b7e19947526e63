// Keeping the calling thread's batch sessions, keyed by adapter address and port.
#include "eip/library/session_batches.h"

#include <algorithm>

#include "eip/library/ipv4_address.h"

namespace quillmar::eip {

SessionBatches& SessionBatches::ofThisThread() {
  thread_local SessionBatches batches;
  return batches;
}

void SessionBatches::begin(std::uint32_t address, std::uint16_t port) {
  const bool open = std::any_of(batches_.begin(), batches_.end(), [&](const Batch& batch) {
    return batch.address == address && batch.port == port;
  });
  if (!open) batches_.push_back(Batch{address, port, nullptr});
}

bool SessionBatches::end(std::uint32_t address, std::uint16_t port) {
  const auto found = std::find_if(batches_.begin(), batches_.end(), [&](const Batch& batch) {
    return batch.address == address && batch.port == port;
  });
  if (found == batches_.end()) return false;
  // Taken out of the list first: the session's goodbye may wait briefly for the adapter.
  std::unique_ptr<Session> session = std::move(found->session);
  batches_.erase(found);
  session.reset();
  return true;
}

SessionBatches::Batch* SessionBatches::find(const char* addressText, int port) {
  if (batches_.empty() || addressText == nullptr || port < 0 || port > 0xFFFF) return nullptr;
  const auto address = parseIpv4(addressText);
  if (!address) return nullptr;
  for (Batch& batch : batches_) {
    if (batch.address == *address && batch.port == port) return &batch;
  }
  return nullptr;
}

}  // namespace quillmar::eip
