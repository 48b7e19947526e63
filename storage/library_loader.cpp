// Run-time library loading over dlopen.
#include "storage/library_loader.h"

#include <dlfcn.h>

namespace quillmar {

// Owns at most one dlopen handle. Load frees the previous library before checking the new path, so
// a refused path leaves nothing loaded; pointers from Resolve must not be used after Free or
// another Load.
int LibraryLoader::Load(std::u16string_view absolute_path) {
  Free();
  if (absolute_path.empty() || absolute_path.front() != u'/') return 0;
  const std::string native = WideString(absolute_path).ToUtf8Bytes();
  handle_ = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle_ != nullptr ? 1 : 0;
}

void* LibraryLoader::Resolve(const char* function_name) const {
  if (handle_ == nullptr || function_name == nullptr) return nullptr;
  return ::dlsym(handle_, function_name);
}

void LibraryLoader::Free() {
  if (handle_ != nullptr) ::dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace quillmar
