// The built program started the way a user starts it: the demo run reaches its device over
// loopback TCP and nothing leaves 127.0.0.0/8; a command-line fault ends it before any
// window or socket.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/isolated_program.h"

namespace quillmar::testing {
namespace {

using std::chrono::seconds;

bool IsLoopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a namespace of its own the program could search the real network.
    if (!IsolatedProgram::CanIsolate())
      GTEST_SKIP() << "needs root for a network namespace (CI runs as root)";
  }
};

TEST_F(ProgramRun, DemoReachesItsDeviceOverLoopbackAndSendsNowhereElse) {
  IsolatedProgram program;
  ASSERT_TRUE(program.Start({"--demo"}));
  const bool reached = program.WaitForTrace(AcceptedConnection, seconds(40));
  program.Stop();
  const std::string trace = program.Trace();
  EXPECT_TRUE(reached) << "no TCP connection to the demo device\n" << program.Errors() << trace;
  EXPECT_EQ(program.Interfaces(), "lo\n");
  const std::vector<std::string> destinations = DestinationsIn(trace);
  EXPECT_FALSE(destinations.empty()) << trace;
  for (const std::string& address : destinations) {
    EXPECT_TRUE(IsLoopback(address)) << "sent to " << address << "\n" << trace;
  }
  // The search goes to the loopback broadcast address, never the limited one.
  EXPECT_NE(trace.find("inet_addr(\"127.255.255.255\")"), std::string::npos) << trace;
}

TEST_F(ProgramRun, NormalStartSearchesOnlyInsideItsNamespace) {
  IsolatedProgram program;
  ASSERT_TRUE(program.Start({}));
  // The first search goes to the stored address; a fresh home has none, so 255.255.255.255.
  const bool searched = program.WaitForTrace(
      [](const std::string& trace) {
        return trace.find("inet_addr(\"255.255.255.255\")") != std::string::npos;
      },
      seconds(40));
  program.Stop();
  const std::string trace = program.Trace();
  EXPECT_TRUE(searched) << program.Errors() << trace;
  EXPECT_EQ(program.Interfaces(), "lo\n");
  for (const std::string& address : DestinationsIn(trace)) {
    EXPECT_TRUE(IsLoopback(address) || address == "255.255.255.255") << "sent to " << address << "\n"
                                                                     << trace;
  }
  EXPECT_FALSE(AcceptedConnection(trace));  // no simulator without --demo
}

// Without a display or platform: had any of these made a window, the run would fail.
TEST_F(ProgramRun, CommandLineFaultsAndQuestionsEndBeforeAnyWindowOrSocket) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* output_start;
    const char* error_start;
  };
  const Case cases[] = {
      {{"--demox"}, 2, "", "quillmar: unknown option '--demox'"},
      {{"-demo", "extra"}, 2, "", "quillmar: unexpected argument 'extra'"},
      {{"--l"}, 2, "", "quillmar: option '--l' needs a value"},
      {{"@/dev/zero"}, 2, "", "quillmar: the option file '/dev/zero' is larger than 1 MiB"},
      {{"--help"}, 0, "Usage: quillmar [options]", ""},
      {{"--version"}, 0, "Quillmar ", ""},
  };
  for (const Case& c : cases) {
    IsolatedProgram program;
    ASSERT_TRUE(program.Start(c.arguments, false));
    EXPECT_EQ(program.WaitForExit(seconds(30)), c.status) << c.arguments[0] << "\n" << program.Errors();
    EXPECT_EQ(program.Output().rfind(c.output_start, 0), 0u) << c.arguments[0] << "\n" << program.Output();
    EXPECT_EQ(FirstLine(program.Errors()), c.error_start) << c.arguments[0];
    if (c.status == 2) {
      EXPECT_EQ(program.Errors().find("Usage: quillmar [options]\n"), FirstLine(program.Errors()).size() + 1);
    }
    EXPECT_TRUE(DestinationsIn(program.Trace()).empty()) << program.Trace();
  }
}

TEST(TraceReading, DestinationsOfConnectAndSendCalls) {
  const std::string trace =
      "12 connect(5, {sa_family=AF_INET, sin_port=htons(44818), sin_addr=inet_addr(\"127.0.0.1\")}, 16) = 0\n"
      "12 sendto(6, \"\"..., 24, 0, {sa_family=AF_INET, sin_port=htons(44818), "
      "sin_addr=inet_addr(\"10.1.2.3\")}, 16) = 24\n"
      "13 sendmsg(7, {msg_name={sa_family=AF_INET6, sin6_port=htons(1), "
      "sin6_flowinfo=htonl(0), inet_pton(AF_INET6, \"fe80::1\", &sin6_addr), sin6_scope_id=0}}, 0) = 1\n"
      "15 sendmsg(5, {msg_name={sa_family=AF_INET, sin_port=htons(9), sin_addr=inet_addr(\"127.0.0.2\")}, "
      "msg_control=[{cmsg_data={ipi_spec_dst=inet_addr(\"127.0.0.1\"), ipi_addr=inet_addr(\"0.0.0.0\")}}]}, "
      "0) = 5\n"
      "14 accept4(8, {sa_family=AF_INET, sin_port=htons(5), sin_addr=inet_addr(\"127.0.0.9\")}, [16], "
      "SOCK_CLOEXEC) = 9\n";
  EXPECT_EQ(DestinationsIn(trace),
            (std::vector<std::string>{"127.0.0.1", "10.1.2.3", "fe80::1", "127.0.0.2"}));
  EXPECT_TRUE(AcceptedConnection(trace));
  EXPECT_FALSE(AcceptedConnection("14 accept4(8, 0x7ffd, 0x7ffd, SOCK_CLOEXEC) = -1 EAGAIN\n"));
}

}  // namespace
}  // namespace quillmar::testing
