// Taking a run's session from the thread's batch, or opening one of its own.
#include "eip/library/access/batch_or_own_session.h"

namespace quillmar::eip {

Session& BatchOrOwnSession::session(EPathPacking packing) {
  std::unique_ptr<Session>& session = *held_;
  if (session && !session->usable()) session.reset();
  if (session) {
    session->setTimeoutMilliseconds(timeoutMilliseconds_);
    session->setPathPacking(packing);
  } else {
    session = std::make_unique<Session>(address_, port_, timeoutMilliseconds_, packing);
  }
  return *session;
}

}  // namespace quillmar::eip
