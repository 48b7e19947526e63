// Loads a shared library by absolute path and binds its functions by name.
#pragma once

#include "text/wide_string.h"

namespace quillmar {

class LibraryLoader {
 public:
  LibraryLoader() = default;
  ~LibraryLoader() { Free(); }
  LibraryLoader(const LibraryLoader&) = delete;
  LibraryLoader& operator=(const LibraryLoader&) = delete;

  // Only an absolute path is accepted, so that no library is ever picked up from
  // the current folder or a search path.
  int Load(std::u16string_view absolute_path);
  // Nothing when no library is loaded or the name is not exported.
  void* Resolve(const char* function_name) const;
  void Free();
  bool IsLoaded() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

}  // namespace quillmar
