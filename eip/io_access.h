// The program's hold on the access library's class 1 I/O exports: loaded and bound all or none.
#pragma once

#include <string_view>

#include "eip/library/api/ethernetip_io.h"
#include "storage/library_loader.h"

namespace quillmar {

// A library without the I/O exports loads all the same and offers no I/O. Loading the
// library a second time beside AccessLibrary shares the one loaded copy (the system counts
// the loads), so both may live side by side.
class IoAccess {
 public:
  IoAccess() = default;
  ~IoAccess() { Unload(); }
  IoAccess(const IoAccess&) = delete;
  IoAccess& operator=(const IoAccess&) = delete;

  // `folder` ends with a separator. True when the library loaded, initialised and offers I/O.
  bool Load(std::u16string_view folder);
  // Closes the connections still open (outputs Idle, Forward Close) and releases the library.
  void Unload();
  bool Offered() const { return functions_.open != nullptr; }
  const EtherNetIP_IoFunctions& functions() const { return functions_; }

 private:
  LibraryLoader library_;
  EtherNetIP_IoFunctions functions_{};
  EtherNetIP_DeInitFunction deinit_ = nullptr;
};

}  // namespace quillmar
