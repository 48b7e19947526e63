// The I/O functions bound from the loaded access library and the I/O adapter used by the I/O tests.
#include "tests/eip_library/io_test_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/eip_library/access_library.h"

namespace quillmar::testing {

const EtherNetIP_IoFunctions& IoLibrary() {
  static const EtherNetIP_IoFunctions functions = [] {
    EtherNetIP_IoFunctions bound{};
    AccessLibrary::get();  // loaded and initialised once
    const std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    const char* bin = std::getenv("QUILLMAR_BIN_DIR");
    const std::string path = (bin ? std::string(bin) : folder) + "/libEtherNetIP.so";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) EtherNetIP_BindIoFunctions(dlsym, handle, &bound);
    return bound;
  }();
  return functions;
}

simulator::SimulatorConfig IoAdapterConfig(const std::string& address) {
  simulator::SimulatorConfig config;
  config.bindAddress = address;
  const std::vector<std::string> options = {
      "--assembly",         "100:8",
      "--assembly",         "101:8",
      "--assembly",         "150:4",
      "--assembly",         "151:2",
      "--assembly",         "198:0",
      "--assembly",         "199:0",
      "--connection-point", "exclusive-owner:150:100:151",
      "--connection-point", "input-only:198:100:151",
      "--connection-point", "listen-only:199:100:151",
      "--connection-point", "input-only:198:101",
      "--mirror-output",    "150:101",
      "--moving-input",     "100",
  };
  EXPECT_EQ(simulator::applyOptions(options, config), "");
  return config;
}

EtherNetIP_IoParameters IoParameters(std::int32_t kind, const char* localAddress) {
  EtherNetIP_IoParameters p{};
  p.connectionType = kind;
  p.configInstance = 151;
  p.o2tInstance = kind == EtherNetIP_IoExclusiveOwner ? 150 : kind == EtherNetIP_IoInputOnly ? 198 : 199;
  p.o2tSize = kind == EtherNetIP_IoExclusiveOwner ? 4 : 0;
  p.t2oInstance = 100;
  p.t2oSize = 8;
  p.o2tRpiMicroseconds = 10000;
  p.t2oRpiMicroseconds = 10000;
  p.timeoutMultiplier = 2;  // x16
  p.localAddress = localAddress;
  p.originatorVendorId = 0x1234;
  p.originatorSerial = 0xCAFE0001;
  return p;
}

}  // namespace quillmar::testing
