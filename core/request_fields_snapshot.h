// The request fields as the window shows them, handed over whenever they change and whenever a
// read cycle is queued, so that the worker reads the texts of that moment without waiting for
// the window thread.
#pragma once

#include <mutex>
#include <optional>

#include "core/request.h"

namespace quillmar {

class RequestFieldsSnapshot {
 public:
  // Window thread: the six texts, the selected device and the form as they are now.
  void Hand(RequestFields fields) {
    std::lock_guard lock(lock_);
    fields_ = std::move(fields);
  }
  // The window closes: a cycle still queued keeps the entries it has.
  void Withdraw() {
    std::lock_guard lock(lock_);
    fields_.reset();
  }
  // Any thread: the fields handed last, or none.
  std::optional<RequestFields> Latest() const {
    std::lock_guard lock(lock_);
    return fields_;
  }

 private:
  mutable std::mutex lock_;
  std::optional<RequestFields> fields_;
};

}  // namespace quillmar
