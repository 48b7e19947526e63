// Loading the access library for class 1 I/O and binding its I/O exports.
#include "eip/io_access.h"

#include <string>

namespace quillmar {

namespace {

void* Resolve(void* library, const char* name) {
  return static_cast<const LibraryLoader*>(library)->Resolve(name);
}

}  // namespace

bool IoAccess::Load(std::u16string_view folder) {
  Unload();
  std::u16string path(folder);
  path += u"libEtherNetIP.so";
  if (!library_.Load(path)) return false;
  auto init = reinterpret_cast<EtherNetIP_InitFunction>(library_.Resolve("EtherNetIP_Init"));
  deinit_ = reinterpret_cast<EtherNetIP_DeInitFunction>(library_.Resolve("EtherNetIP_DeInit"));
  if (!init || !deinit_ || !EtherNetIP_BindIoFunctions(Resolve, &library_, &functions_) || init() != 1) {
    functions_ = {};
    deinit_ = nullptr;
    library_.Free();
    return false;
  }
  return true;
}

void IoAccess::Unload() {
  if (deinit_) deinit_();
  deinit_ = nullptr;
  functions_ = {};
  library_.Free();
}

}  // namespace quillmar
