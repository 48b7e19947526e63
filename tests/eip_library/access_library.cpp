// Loads the access library like the program does and starts simulators for the tests.
#include "tests/eip_library/access_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace quillmar::testing {

namespace {

// Finds the access library on disk, loads it and hands out its bound functions, next to two
// helpers for byte lists. The first get() runs load() once; a failed load leaves the pointers
// null, which get() reports again on each call.
AccessLibrary load() {
  AccessLibrary library{};
  // The library sits in the bin folder, which also holds this test program.
  std::string folder;
  if (const char* bin = std::getenv("QUILLMAR_BIN_DIR")) {
    folder = bin;
  } else {
    folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  }
  const std::string path = folder + "/libEtherNetIP.so";
  // RTLD_NOW makes an unresolved function fail here, not in the middle of a test. The handle is
  // never closed, so the bound pointers stay valid.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
    return library;
  }
  EXPECT_EQ(EtherNetIP_BindFunctions(dlsym, handle, &library), 1);
  if (library.init) {
    EXPECT_EQ(library.init(), 1);
  }
  return library;
}

}  // namespace

const AccessLibrary& AccessLibrary::get() {
  static const AccessLibrary library = load();
  if (library.read == nullptr) ADD_FAILURE() << "access library not loaded";
  return library;
}

std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  // Two digits, a space and the closing zero.
  char byte[4];
  for (std::uint8_t value : bytes) {
    std::snprintf(byte, sizeof byte, "%02X ", value);
    text += byte;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace quillmar::testing
