// Where a run of requests takes its session from: the calling thread's batch, or one of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "eip/library/access/session.h"
#include "eip/library/access/session_batches.h"
#include "eip/library/wire/epath.h"

namespace quillmar::eip {

// Where a run of requests takes its session from: the calling thread's batch for the adapter,
// or a session of its own that ends with it. A batch's session that the adapter has
// dropped (or that holds bytes nobody asked for) is replaced before it carries a request,
// so nothing is ever sent on a dead connection and retried; a request that fails drops the
// session, as in a batch, and the next one opens a fresh one.
class BatchOrOwnSession {
 public:
  BatchOrOwnSession(SessionBatches::Batch* batch, const char* address, int port,
                    std::uint64_t timeoutMilliseconds)
      : held_(batch != nullptr ? &batch->session : &own_),
        address_(address),
        port_(port),
        timeoutMilliseconds_(timeoutMilliseconds) {}
  BatchOrOwnSession(const BatchOrOwnSession&) = delete;
  BatchOrOwnSession& operator=(const BatchOrOwnSession&) = delete;

  Session& session(EPathPacking packing);
  void drop() noexcept { held_->reset(); }

 private:
  std::unique_ptr<Session> own_;
  std::unique_ptr<Session>* held_;  // the batch's session, or own_
  const char* address_;
  int port_;
  std::uint64_t timeoutMilliseconds_;
};

}  // namespace quillmar::eip
