// The eip_simulator program started with a configuration file, and the option parsing behind it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/common/temp_folder.h"
#include "tests/common/loopback_devices.h"
#include "tests/eip_library/access_library.h"

namespace quillmar::testing {
namespace {

// Option and description texts go straight to the simulator's parsers first; then the built
// program runs as a child process and is read through the access library. The child picks its own
// ports and reports them in its first line of output, which the test must read before it can call
// anything. SIGTERM ends the child, and its exit status is checked last.
TEST(SimulatorOptions, TagAndAttributeDescriptions) {
  auto tag = simulator::parseTagDescription("Line1.Speed:INT[3]=1,-2");
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->name, "Line1.Speed");
  EXPECT_EQ(tag->elementCount, 3);
  // INT values are 16-bit little-endian, so -2 becomes FE FF; the third element has no value given
  // and is filled with zeros.
  EXPECT_EQ(hexOf(tag->values), "01 00 FE FF 00 00");
  EXPECT_EQ(hexOf(simulator::parseTagDescription("Flow:REAL=1.5")->values), "00 00 C0 3F");
  for (const char* bad : {"NoType", "X:FLOAT", "X:DINT[0]", "X:SINT[1]=1,2", "X:DINT=abc", ":DINT"}) {
    EXPECT_FALSE(simulator::parseTagDescription(bad)) << bad;
  }
  auto attribute = simulator::parseAttributeDescription("0x64/1/3:ro=0A0b");
  ASSERT_TRUE(attribute);
  EXPECT_EQ(attribute->classId, 100);
  EXPECT_FALSE(attribute->settable);
  EXPECT_EQ(hexOf(attribute->value), "0A 0B");
  // In turn: a missing number, half a byte, no hex digits, an attribute number beyond 16 bits, and
  // no value.
  for (const char* bad : {"1/2=00", "1/2/3=0", "1/2/3=zz", "1/2/70000=00", "1/2/3"}) {
    EXPECT_FALSE(simulator::parseAttributeDescription(bad)) << bad;
  }
  simulator::SimulatorConfig config;
  // applyOptions returns an error text, and an empty one means success.
  EXPECT_NE(simulator::applyOptions({"--vendor-id", "70000"}, config), "");
  EXPECT_NE(simulator::applyOptions({"--fault", "sometimes"}, config), "");
  EXPECT_EQ(simulator::applyOptions({"--revision", "3.14", "--general-status", "0x14", "--silent"}, config), "");
  // The revision is read as two whole numbers, not as a decimal fraction.
  EXPECT_EQ(config.identity.revisionMajor, 3);
  EXPECT_EQ(config.identity.revisionMinor, 14);
  EXPECT_EQ(config.faults.forcedGeneralStatus, 0x14);
  EXPECT_TRUE(config.faults.silent);

  // The modes for names of any bytes, floods, many devices, adapters that stay open and
  // adapters that close after an error.
  EXPECT_EQ(simulator::applyOptions({"--product-name-hex", "476572E4740A", "--identities", "1000",
                                     "--malformed-answers", "16", "--keep-open", "--close-after-error"},
                                    config),
            "");
  EXPECT_TRUE(config.faults.closeAfterErrorStatus);
  // The lone byte E4 is not valid UTF-8, so the name must be kept as raw bytes.
  EXPECT_EQ(config.identity.productName, "Ger\xE4t\n");
  EXPECT_EQ(config.identitiesPerSearch, 1000u);
  EXPECT_EQ(config.faults.malformedAnswers, 16u);
  EXPECT_TRUE(config.faults.keepOpenAfterUnregister);
  EXPECT_NE(simulator::applyOptions({"--product-name-hex", "4"}, config), "");
  // 512 hex digits make 256 bytes, one more than a one-byte length can hold.
  EXPECT_NE(simulator::applyOptions({"--product-name-hex", std::string(512, 'A')}, config), "");
  EXPECT_NE(simulator::applyOptions({"--identities", "0"}, config), "");
}

TEST(SimulatorProgram, ServesTheDeviceOfItsConfigurationFile) {
  const AccessLibrary& lib = AccessLibrary::get();
  ASSERT_NE(lib.readByTag, nullptr);
  TempFolder folder;
  const std::string address = testing::NextLoopbackAddress();
  const std::filesystem::path configPath = folder.path() / "device.conf";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // child opens it. Port 0 lets the system choose a free one.
  std::ofstream(configPath) << "# demo pump\n"
                               "address " << address << "\n"
                               "tcp-port 0\nudp-port 0\n"
                               "product-name Pump Station 4\n"
                               "serial 99\n"
                               "tag Level:DINT=1234\n";
  // The program is looked up beside the test binary, so the working directory does not matter.
  const std::string program =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "eip_simulator").string();

  int output[2];
  ASSERT_EQ(pipe(output), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    execl(program.c_str(), program.c_str(), "--config", configPath.c_str(), static_cast<char*>(nullptr));
    // Reached if execl fails; _exit leaves without running the exit handlers copied from the
    // parent.
    _exit(127);
  }
  // With the parent's write end closed, fgets sees the end of the output if the child dies,
  // instead of blocking.
  close(output[1]);
  FILE* lines = fdopen(output[0], "r");
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, lines), nullptr);
  char boundAddress[64] = {};
  unsigned tcp = 0, udp = 0;
  ASSERT_EQ(std::sscanf(line, "eip_simulator listening address=%63s tcp=%u udp=%u", boundAddress, &tcp, &udp), 3)
      << line;
  EXPECT_EQ(boundAddress, address);

  std::vector<std::uint8_t> buffer(64);
  std::uint32_t size = 64;
  EXPECT_EQ(lib.readByTag(address.c_str(), static_cast<int>(tcp), 2, "Level", 1, buffer.data(), &size), 1);
  // Type 0xC4 for DINT, then 1234 = 0x04D2 in little-endian order.
  EXPECT_EQ(hexOf({buffer.begin(), buffer.begin() + size}), "C4 00 D2 04 00 00");

  std::string text(2000, '\0');
  size = 2000;
  EXPECT_EQ(lib.discover(address.c_str(), static_cast<int>(udp), 1, text.data(), &size), 1);
  text.resize(size);
  EXPECT_NE(text.find("device;" + address + "\ndevice.port;" + std::to_string(tcp) + "\n"), std::string::npos);
  EXPECT_NE(text.find("device.serial_number;99\ndevice.product_name;Pump Station 4\n"), std::string::npos);

  kill(child, SIGTERM);
  int status = 0;
  // The pipe stays open until the child has exited, so late output cannot hit a closed pipe.
  waitpid(child, &status, 0);
  fclose(lines);
  // Death by the signal itself would fail WIFEXITED, so the program has to catch SIGTERM and
  // return 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace quillmar::testing
