// The calling thread's batches: one session kept open per address and port between begin and end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "eip/library/access/session.h"

namespace quillmar::eip {

// A read cycle of a hundred requests costs a hundred connections and sessions when every call
// opens its own; a batch lets the calls of one thread to one adapter share a single session.
// The session is opened by the first call that needs it and dropped by any call that fails
// (the next call opens a fresh one), so an adapter that closed or lost track of the session
// costs one failed request, never a stuck batch. Batches belong to the thread that began
// them: another thread's calls to the same adapter are not affected, and no lock is needed.
class SessionBatches {
 public:
  struct Batch {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    std::unique_ptr<Session> session;  // none until a call opens it, or after a failure
  };

  // The batches of the calling thread; ended when the thread ends, should the caller forget.
  static SessionBatches& ofThisThread();

  // Begins a batch; beginning one that is already open keeps it (and its session) as it is.
  void begin(std::uint32_t address, std::uint16_t port);
  // Unregisters and closes the batch's session, if any. False when no batch was open.
  bool end(std::uint32_t address, std::uint16_t port);
  // The open batch for a call's address and port text, or null (then the call is on its own).
  Batch* find(const char* addressText, int port);

 private:
  std::vector<Batch> batches_;
};

}  // namespace quillmar::eip
