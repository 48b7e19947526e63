// quillmar-cli bootp as it is started, in a network namespace of its own, answering a real DHCP
// client (busybox udhcpc) and a plain BOOTP request sent from a second namespace over a veth pair.
// The addresses are documentation addresses that exist only inside the two namespaces.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/temp_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

bool RunTool(const QStringList& command) {
  QProcess process;
  process.start(command.front(), command.mid(1));
  return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

// Runs `job` on a thread that has joined the namespace; sockets it opens stay in that namespace.
template <typename Job>
auto InNamespace(const std::string& name, Job job) {
  decltype(job()) result{};
  std::thread([&] {
    const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) return;
    ::close(fd);
    result = job();
  }).join();
  return result;
}

// A UDP socket on port `port` of the namespace, bound to `device` when one is named.
int UdpSocket(const std::string& ns, std::uint16_t port, const std::string& device) {
  return InNamespace(ns, [&] {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (!device.empty()) ::setsockopt(s, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(), device.size());
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(s);
      return -1;
    }
    return s;
  });
}

// A plain BOOTP request (no DHCP message type), written out field by field.
Bytes BootRequest(std::uint8_t mac_last, std::uint8_t xid_last) {
  Bytes bytes = {0x01, 0x01, 0x06, 0x00, 0x39, 0x39, 0x00, xid_last, 0x00, 0x00, 0x80, 0x00};
  bytes.insert(bytes.end(), 16, 0x00);  // ciaddr, yiaddr, siaddr, giaddr
  const Bytes mac = {0x02, 0x00, 0x00, 0x00, 0x39, mac_last};
  bytes.insert(bytes.end(), mac.begin(), mac.end());
  bytes.insert(bytes.end(), 10 + 64 + 128, 0x00);
  const Bytes vendor = {0x63, 0x82, 0x53, 0x63, 0xFF};
  bytes.insert(bytes.end(), vendor.begin(), vendor.end());
  bytes.resize(300, 0x00);
  return bytes;
}

// The first datagram on `s` whose transaction ends in `xid_last` within `milliseconds`.
Bytes AwaitReply(int s, std::uint8_t xid_last, int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::vector<std::uint8_t> buffer(1500);
  while (std::chrono::steady_clock::now() < until) {
    pollfd waiting{s, POLLIN, 0};
    if (::poll(&waiting, 1, 100) <= 0) continue;
    const ssize_t got = ::recv(s, buffer.data(), buffer.size(), 0);
    if (got >= 8 && buffer[7] == xid_last && buffer[0] == 0x02)
      return Bytes(buffer.begin(), buffer.begin() + got);
  }
  return {};
}

void SendBroadcast(int s, const Bytes& bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(67);
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  ::sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

class BootpInNamespaces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root to make network namespaces (ip netns); not permitted here";
    if (std::system("busybox udhcpc --help >/dev/null 2>&1") != 0 &&
        std::system("busybox 2>/dev/null | grep -q udhcpc") != 0) {
      GTEST_SKIP() << "busybox with udhcpc is not installed (scripts/install-deps.sh installs it)";
    }
    const QString id = QString::number(::getpid());
    server_ns_ = "qm39s" + id.toStdString();
    client_ns_ = "qm39c" + id.toStdString();
    const QString s = QString::fromStdString(server_ns_), c = QString::fromStdString(client_ns_);
    if (!RunTool({"ip", "netns", "add", s})) GTEST_SKIP() << "network namespaces are not permitted here";
    made_ = true;
    ASSERT_TRUE(RunTool({"ip", "netns", "add", c}));
    ASSERT_TRUE(
        RunTool({"ip", "-n", s, "link", "add", "vs", "type", "veth", "peer", "name", "vc", "netns", c}));
    ASSERT_TRUE(RunTool({"ip", "-n", s, "addr", "add", "192.0.2.1/24", "dev", "vs"}));
    ASSERT_TRUE(RunTool({"ip", "-n", s, "link", "set", "vs", "up"}));
    ASSERT_TRUE(RunTool({"ip", "-n", c, "link", "set", "vc", "address", "02:00:00:00:39:01"}));
    ASSERT_TRUE(RunTool({"ip", "-n", c, "link", "set", "vc", "up"}));
  }
  void TearDown() override {
    if (server_.state() != QProcess::NotRunning) {
      server_.kill();
      server_.waitForFinished(5000);
    }
    if (made_) {
      RunTool({"ip", "netns", "del", QString::fromStdString(server_ns_)});
      RunTool({"ip", "netns", "del", QString::fromStdString(client_ns_)});
    }
  }

  void StartServer(const QStringList& arguments) {
    server_.start("ip", QStringList{"netns", "exec", QString::fromStdString(server_ns_), QUILLMAR_CLI_PATH} +
                            arguments);
    ASSERT_TRUE(server_.waitForStarted(5000));
  }
  // Stops the server as Ctrl+C would and returns its JSON lines.
  std::vector<QJsonObject> StopServer() {
    server_.terminate();
    EXPECT_TRUE(server_.waitForFinished(10000));
    EXPECT_EQ(server_.exitCode(), 0) << server_.readAllStandardError().toStdString();
    std::vector<QJsonObject> rows;
    for (const QByteArray& line : server_.readAllStandardOutput().split('\n')) {
      if (!line.isEmpty()) rows.push_back(QJsonDocument::fromJson(line).object());
    }
    return rows;
  }

  std::string server_ns_, client_ns_;
  bool made_ = false;
  QProcess server_;
};

bool HasRow(const std::vector<QJsonObject>& rows, const QString& event, const QString& mac,
            const QString& message, const QString& address = {}) {
  for (const QJsonObject& row : rows) {
    if (row["event"].toString() == event && row["mac"].toString() == mac &&
        row["message"].toString() == message && (address.isEmpty() || row["address"].toString() == address)) {
      return true;
    }
  }
  return false;
}

TEST_F(BootpInNamespaces, ARealDhcpClientAndAPlainBootpRequestGetTheirAddressesAndAStrangerNothing) {
  StartServer({"bootp", "--interface", "vs", "--assign",
               "02:00:00:00:39:01=192.0.2.10/24,192.0.2.1,192.0.2.53", "--assign",
               "02:00:00:00:39:02=192.0.2.11/24", "--lease", "600", "--format", "jsonl"});
  QThread::msleep(500);

  quillmar::testing::TempFolder folder;
  const std::string script = (folder / "lease.sh").string();
  const std::string lease = (folder / "lease.txt").string();
  std::ofstream(script)
      << "#!/bin/sh\n[ \"$1\" = bound ] && echo \"ip=$ip subnet=$subnet router=$router dns=$dns "
         "lease=$lease\" > '"
      << lease << "'\nexit 0\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  EXPECT_TRUE(RunTool({"ip",
                       "netns",
                       "exec",
                       QString::fromStdString(client_ns_),
                       "busybox",
                       "udhcpc",
                       "-i",
                       "vc",
                       "-f",
                       "-q",
                       "-n",
                       "-t",
                       "5",
                       "-T",
                       "1",
                       "-V",
                       "quillmar-test",
                       "-x",
                       "hostname:probe39",
                       "-s",
                       QString::fromStdString(script)}));
  std::string bound;
  std::getline(std::ifstream(lease), bound);
  EXPECT_EQ(bound, "ip=192.0.2.10 subnet=255.255.255.0 router=192.0.2.1 dns=192.0.2.53 lease=600");

  const int client = UdpSocket(client_ns_, 68, "vc");
  ASSERT_GE(client, 0);
  SendBroadcast(client, BootRequest(0x02, 0x21));
  const Bytes reply = AwaitReply(client, 0x21, 3000);
  ASSERT_GE(reply.size(), 300u);
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4), (Bytes{0x02, 0x01, 0x06, 0x00}));
  EXPECT_EQ(Bytes(reply.begin() + 16, reply.begin() + 20),
            (Bytes{0xC0, 0x00, 0x02, 0x0B}));  // yiaddr 192.0.2.11
  EXPECT_EQ(Bytes(reply.begin() + 28, reply.begin() + 34), (Bytes{0x02, 0x00, 0x00, 0x00, 0x39, 0x02}));
  EXPECT_EQ(Bytes(reply.begin() + 236, reply.begin() + 246),
            (Bytes{0x63, 0x82, 0x53, 0x63, 0x01, 0x04, 0xFF, 0xFF, 0xFF, 0x00}));

  SendBroadcast(client, BootRequest(0x03, 0x22));
  EXPECT_TRUE(AwaitReply(client, 0x22, 1500).empty()) << "an unassigned MAC was answered";
  ::close(client);

  const std::vector<QJsonObject> rows = StopServer();
  EXPECT_TRUE(HasRow(rows, "request", "02:00:00:00:39:01", "DISCOVER"));
  EXPECT_TRUE(HasRow(rows, "answer", "02:00:00:00:39:01", "OFFER", "192.0.2.10"));
  EXPECT_TRUE(HasRow(rows, "request", "02:00:00:00:39:01", "REQUEST", "192.0.2.10"));
  EXPECT_TRUE(HasRow(rows, "answer", "02:00:00:00:39:01", "ACK", "192.0.2.10"));
  EXPECT_TRUE(HasRow(rows, "answer", "02:00:00:00:39:02", "BOOTREPLY", "192.0.2.11"));
  EXPECT_TRUE(HasRow(rows, "request", "02:00:00:00:39:03", "BOOTREQUEST"));
  EXPECT_FALSE(HasRow(rows, "answer", "02:00:00:00:39:03", "BOOTREPLY"));
  bool saw_client_texts = false;
  for (const QJsonObject& row : rows) {
    if (row["mac"].toString() == "02:00:00:00:39:01" && row["message"].toString() == "DISCOVER") {
      saw_client_texts = row["vendor_class"].toString() == "quillmar-test" &&
                         row["host_name"].toString() == "probe39" && row["protocol"].toString() == "DHCP" &&
                         row["answered"].toBool();
    }
    if (row["mac"].toString() == "02:00:00:00:39:03") {
      EXPECT_FALSE(row["answered"].toBool());
      EXPECT_EQ(row["note"].toString(), "no address is assigned to 02:00:00:00:39:03");
    }
  }
  EXPECT_TRUE(saw_client_texts);
}

TEST_F(BootpInNamespaces, RefusesToStartWhenThePortIsTakenOrMayNotBeBound) {
  const int other_server = UdpSocket(server_ns_, 67, "");
  ASSERT_GE(other_server, 0);
  QProcess taken;
  taken.start("ip", {"netns", "exec", QString::fromStdString(server_ns_), QUILLMAR_CLI_PATH, "bootp",
                     "--interface", "vs", "--seconds", "5"});
  ASSERT_TRUE(taken.waitForFinished(10000));
  EXPECT_EQ(taken.exitCode(), 1);
  EXPECT_TRUE(taken.readAllStandardError().contains("UDP port 67 on vs is taken"));
  ::close(other_server);

  // Without the right to bind a port under 1024 (an unprivileged user), it says how to grant it.
  QProcess unprivileged;
  unprivileged.start(
      "ip", {"netns", "exec", QString::fromStdString(server_ns_), "setpriv", "--reuid=65534", "--regid=65534",
             "--clear-groups", QUILLMAR_CLI_PATH, "bootp", "--interface", "vs", "--seconds", "5"});
  ASSERT_TRUE(unprivileged.waitForFinished(10000));
  EXPECT_EQ(unprivileged.exitCode(), 1);
  const QByteArray said = unprivileged.readAllStandardError();
  EXPECT_TRUE(said.contains("sudo setcap cap_net") && said.contains("=+ep")) << said.toStdString();
  EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
}

}  // namespace
