// Crash report pieces that need no crash: uptime text, fault names, system lines, dump layout.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <array>

#include <vector>

#include "crash/crash_dump_reader.h"
#include "crash/crash_dump_writer.h"
#include "crash/crash_stack_section.h"
#include "crash/crash_system_text.h"
#include "crash/fault_names.h"
#include "http/machine_identifier.h"
#include "crash/uptime_text.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

// Under a minute the text is a plain count with "sec"; from 60 seconds on it is minutes and
// seconds, and hours join at 3600. The largest unit has no leading zero, the ones after it have
// two digits: 3725 is 3600 + 2 * 60 + 5, so "1:02:05". Hours do not roll over into days: 108005
// gives "30:00:05".
TEST(CrashReportTexts, Uptime) {
  const struct {
    std::uint64_t seconds;
    const char* text;
  } cases[] = {
      {0, "0 sec"},      {42, "42 sec"},    {90, "1:30"},        {600, "10:00"},      {3599, "59:59"},
      {3600, "1:00:00"}, {3725, "1:02:05"}, {86399, "23:59:59"}, {86405, "24:00:05"}, {108005, "30:00:05"},
  };
  for (const auto& c : cases) {
    // A new text for every case, because the uptime is appended to what the text already holds.
    SignalSafeText text;
    AppendUptime(text, c.seconds);
    EXPECT_EQ(text.view(), c.text) << c.seconds;
  }
}

// The signal alone does not settle the fault: its si_code picks the row. A signal sent by a
// process carries SI_USER and gets 0xE0000000 plus the signal number, so SIGSEGV (11) becomes
// 0xE000000B instead of an access violation.
TEST(CrashReportTexts, FaultNamesFromSignals) {
  const struct {
    int signal, code;
    // Tells an abort that ends an uncaught C++ exception from a plain one; the two SIGABRT rows
    // differ in nothing else.
    bool terminating;
    std::uint32_t fault;
    const char* name;
  } cases[] = {
      {SIGSEGV, SEGV_MAPERR, false, 0xC0000005, "Access Violation"},
      {SIGFPE, FPE_INTDIV, false, 0xC0000094, "Integer Divide by Zero"},
      {SIGFPE, FPE_FLTDIV, false, 0xC000008E, "Float Divide by Zero"},
      {SIGILL, ILL_ILLOPN, false, 0xC000001D, "Illegal Instruction"},
      {SIGILL, ILL_PRVOPC, false, 0xC0000096, "Privileged Instruction"},
      {SIGBUS, BUS_ADRALN, false, 0x80000002, "Datatype Misalignment"},
      {SIGBUS, BUS_ADRERR, false, 0xC0000006, "In Page Error"},
      {SIGABRT, SI_TKILL, false, 0xE0000006, "Exception"},
      {SIGABRT, SI_TKILL, true, 0xE06D7363, "Microsoft C++ Exception"},
      {SIGFPE, SI_USER, false, 0xE0000008, "Exception"},  // sent by kill, not a real division
      {SIGSEGV, SI_USER, false, 0xE000000B, "Exception"},
  };
  for (const auto& c : cases) {
    const std::uint32_t fault = FaultCodeOf(c.signal, c.code, c.terminating);
    EXPECT_EQ(fault, c.fault) << c.signal << "/" << c.code;
    EXPECT_STREQ(FaultName(fault), c.name);
  }
  // No row above yields this code, so its name is checked by itself.
  EXPECT_STREQ(FaultName(0xC00000FD), "Stack Overflow");
}

TEST(CrashReportTexts, ProcessorSystemAndPlatformLines) {
  // Two processors, separated by an empty line, and the second ended only by the end of the text.
  // "model" and "model name" start alike and must be kept apart. Each processor gives one line,
  // with its clock cut to whole megahertz: 2095.078 becomes 2095.
  const char* cpuinfo =
      "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
      "model name\t: Intel(R) Xeon(R) Gold 6230\nstepping\t: 7\ncpu MHz\t\t: 2095.078\n\n"
      "processor\t: 1\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
      "model name\t: Intel(R) Xeon(R) Gold 6230\nstepping\t: 7\ncpu MHz\t\t: 2100.000\n";
  const char* os_release = "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
  // The kernel release is split up for the system line: "6.1.0-18-amd64" becomes "[6.1] Build
  // 0.18". The system's name comes from PRETTY_NAME, without its quotes.
  EXPECT_EQ(CrashSystemText::Build(cpuinfo, os_release, "6.1.0-18-amd64", "#1 SMP Debian 6.1.76-1", "x86_64"),
            "\r\nIntel(R) Xeon(R) Gold 6230 x86_64 Family 6 Model 85 Stepping 7 GenuineIntel 2095 Mhz"
            "\r\nIntel(R) Xeon(R) Gold 6230 x86_64 Family 6 Model 85 Stepping 7 GenuineIntel 2100 Mhz"
            "\r\nDebian GNU/Linux 12 (bookworm) [6.1] Build 0.18 #1 SMP Debian 6.1.76-1\r\n"
            "x86_64 Unicode\r\n");
}

// Writes a dump through the handler's writer into a file and returns its bytes.
std::vector<std::uint8_t> WrittenDump(const testing::TempFolder& folder,
                                      const std::vector<std::uint8_t>& stack) {
  const auto path = folder / "dump";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  {
    // The inner block ends the writer's life before the descriptor is closed below. The stack has
    // to stay the last record, since the damage test cuts bytes off the end and expects everything
    // before it to survive.
    CrashDumpWriter writer(fd);
    writer.Header();
    CrashFault fault;
    fault.signal = SIGSEGV;
    fault.signal_code = SEGV_MAPERR;
    fault.code = 0xC0000005;
    fault.thread_id = 4242;
    fault.instruction_address = 0x0000555512345678;
    fault.accessed_address = 0x10;
    fault.access = MemoryAccess::kRead;
    fault.uptime_seconds = 90;
    writer.Fault(fault);
    std::uint64_t registers[kRegisterCount];
    // Each register gets a different value with a different number in each byte (register 0 is
    // zero), so a swapped register or a wrong byte order shows when reading back.
    for (int i = 0; i < kRegisterCount; ++i)
      registers[i] = 0x0102030405060708ull * static_cast<std::uint64_t>(i);
    writer.Registers(registers);
    const std::uint8_t build_id[] = {0xDE, 0xAD, 0xBE, 0xEF};
    // The build id has no terminator, so its length of 4 goes along. The path holds a character of
    // more than one byte.
    writer.Module(0x7F0000000000, 0x2000, 0x7F0000000000, build_id, 4, "/usr/lib/libé.so");
    writer.Thread(4242, 0x7FFF0000, 0x7FFE0000, 0, "worker");
    // The address recorded is where the vector lies in this process, so the writer copies live
    // memory and the caller can compare the address with stack.data().
    writer.Stack(reinterpret_cast<std::uint64_t>(stack.data()), stack.size());
  }
  ::close(fd);
  const std::string bytes = testing::TempFolder::ReadFile(path);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

TEST(CrashDumpTest, ReadsBackWhatTheHandlerWrote) {
  testing::TempFolder folder;
  // Nine bytes, so a length rounded up to whole words would be noticed.
  const std::vector<std::uint8_t> stack = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const auto bytes = WrittenDump(folder, stack);
  // The layout's header, byte for byte: magic, version 1 little-endian, reserved.
  ASSERT_GE(bytes.size(), 16u);
  // Comparing fixed bytes catches a layout change made to writer and reader alike, which the round
  // trip below would let through.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 16),
            (std::vector<std::uint8_t>{'Q', 'M', 'C', 'R', 'A', 'S', 'H', 0, 1, 0, 0, 0, 0, 0, 0, 0}));

  CrashDump dump;
  ASSERT_EQ(CrashDumpReader::Parse(bytes, dump), 1);
  ASSERT_TRUE(dump.has_fault);
  EXPECT_EQ(dump.fault.signal_code, SEGV_MAPERR);
  EXPECT_EQ(dump.fault.thread_id, 4242u);
  EXPECT_EQ(dump.fault.instruction_address, 0x0000555512345678u);
  EXPECT_EQ(dump.fault.accessed_address, 0x10u);
  EXPECT_EQ(dump.fault.access, MemoryAccess::kRead);
  EXPECT_EQ(dump.fault.uptime_seconds, 90u);
  ASSERT_EQ(dump.registers.size(), static_cast<std::size_t>(kRegisterCount));
  EXPECT_EQ(dump.registers[kRegGs], 0x0102030405060708ull * kRegGs);
  ASSERT_EQ(dump.modules.size(), 1u);
  EXPECT_EQ(dump.modules[0].path, "/usr/lib/libé.so");
  EXPECT_EQ(dump.modules[0].build_id, (std::vector<std::uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(dump.modules[0].size, 0x2000u);
  ASSERT_EQ(dump.threads.size(), 1u);
  EXPECT_EQ(dump.threads[0].name, "worker");
  EXPECT_EQ(dump.threads[0].stack_end, 0x7FFE0000u);
  EXPECT_EQ(dump.stack, stack);
  EXPECT_EQ(dump.stack_address, reinterpret_cast<std::uint64_t>(stack.data()));
}

TEST(CrashDumpTest, ADamagedDumpKeepsTheRecordsBeforeTheDamage) {
  testing::TempFolder folder;
  auto bytes = WrittenDump(folder, std::vector<std::uint8_t>(100, 0xAA));
  // 90 of the 100 stack bytes are still there, but a record that is cut short is dropped whole,
  // and Parse still returns 1 for what came before it.
  bytes.resize(bytes.size() - 10);  // the stack record ends early
  CrashDump dump;
  ASSERT_EQ(CrashDumpReader::Parse(bytes, dump), 1);
  EXPECT_TRUE(dump.has_fault);
  EXPECT_EQ(dump.modules.size(), 1u);
  EXPECT_EQ(dump.threads.size(), 1u);
  EXPECT_TRUE(dump.stack.empty());

  // Without the right magic there is nothing to salvage: the result is 0 although the records
  // behind it are intact.
  bytes[0] = 'X';
  EXPECT_EQ(CrashDumpReader::Parse(bytes, dump), 0);
  EXPECT_EQ(CrashDumpReader::Parse({}, dump), 0);
}

TEST(CrashStackSectionTest, ReplacesOnlyTheLinesBetweenTheHeadings) {
  const std::string report = "A\r\n\r\nStack:\r\nold line\r\n\r\nModuleList:\r\nM\r\n";
  // The empty line before "ModuleList:" belongs to the frame and stays; the new lines bring their
  // own line ends. A report without a stack heading comes back unchanged.
  EXPECT_EQ(CrashStackSection::Replace(report, "new 1\r\nnew 2\r\n"),
            "A\r\n\r\nStack:\r\nnew 1\r\nnew 2\r\n\r\nModuleList:\r\nM\r\n");
  EXPECT_EQ(CrashStackSection::Replace("A\r\n\r\nModuleList:\r\n", "x\r\n"), "A\r\n\r\nModuleList:\r\n");
}

// Builds an identifier from given properties instead of the machine's own, so the result is the
// same wherever the test runs. Each property is reduced to one byte, kept in its own place.
std::u16string IdentifierOf(const std::array<std::string, 5>& properties, std::uint8_t purpose) {
  std::array<std::uint8_t, 5> digests{};
  for (std::size_t i = 0; i < properties.size(); ++i) digests[i] = MachineIdentifier::Digest(properties[i]);
  return std::u16string(MachineIdentifier::FromDigests(digests, purpose).view());
}

TEST(ProblemReportMachineIdentifier, FormatNumberPurposeAndCheckByte) {
  const std::u16string id = IdentifierOf({"a", "b", "c", "d", "e"}, 2);
  // Four groups of four hex digits and three dashes; the fixed offsets below rely on this length.
  ASSERT_EQ(id.size(), 19u);
  // Group n is bytes 2n+1 and 2n: the first group ends in the format number 16, the last
  // shows the check byte and then the purpose code.
  EXPECT_EQ(id.substr(2, 2), u"10");
  EXPECT_EQ(id.substr(17, 2), u"02");
  EXPECT_EQ(id[4], u'-');
  unsigned bytes[8];
  const std::string narrow(id.begin(), id.end());
  // Each group shows its high byte first, hence the swapped pairs of targets.
  ASSERT_EQ(std::sscanf(narrow.c_str(), "%2X%2X-%2X%2X-%2X%2X-%2X%2X", &bytes[1], &bytes[0], &bytes[3],
                        &bytes[2], &bytes[5], &bytes[4], &bytes[7], &bytes[6]),
            8);
  unsigned check = 0;
  // The complement is cut to eight bits before it is combined. Byte 0 (0x10) adds 0xEF and byte 6
  // (0x02) adds 0xFD, which together make 0x12.
  for (int i = 0; i < 7; ++i) check ^= ~bytes[i] & 0xFF;
  EXPECT_EQ(bytes[7], check);
  // The same machine gives the same identifier; another purpose changes only the last group.
  EXPECT_EQ(MachineIdentifier::ForThisMachine(2), MachineIdentifier::ForThisMachine(2));
  // 15 characters are the first three groups with their dashes; the purpose and the check byte
  // that depends on it lie behind them.
  EXPECT_EQ(MachineIdentifier::ForThisMachine(2).view().substr(0, 15),
            MachineIdentifier::ForThisMachine(4).view().substr(0, 15));
  EXPECT_NE(IdentifierOf({"a", "b", "c", "d", "x"}, 2), id);
}

}  // namespace
}  // namespace quillmar
