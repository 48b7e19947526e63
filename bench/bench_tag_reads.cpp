// Tag reads against the simulator: a cycle of 20 tags as one routed packet of bare Read Tags
// against the earlier layout (one Unconnected Send per tag inside a packet to the Message
// Router), both on one kept connection of a plain socket client, and through the library; and
// a 1000-element DINT array read whole in fragments.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/api/ethernetip_api.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/wire/message_router_request.h"
#include "eip/library/wire/multiple_service_packet.h"
#include "eip/library/wire/tag_request.h"
#include "tools/simulator/device_simulator.h"

namespace {

using namespace quillmar;

const EtherNetIP_Functions* library() {
  static const EtherNetIP_Functions* functions = []() -> const EtherNetIP_Functions* {
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    void* handle = dlopen((folder / "libEtherNetIP.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    static EtherNetIP_Functions bound{};
    if (handle == nullptr || !EtherNetIP_BindFunctions(dlsym, handle, &bound)) return nullptr;
    bound.init();
    return &bound;
  }();
  return functions;
}

std::string tagName(int i) {
  return "Line_" + std::to_string(100 + i) + "_Level";
}

std::unique_ptr<simulator::DeviceSimulator> startDevice() {
  simulator::SimulatorConfig config;
  for (int i = 0; i < 20; ++i) {
    config.tags.push_back(*simulator::parseTagDescription(tagName(i) + ":DINT=" + std::to_string(i)));
  }
  config.tags.push_back(*simulator::parseTagDescription("Big:DINT[1000]"));
  auto device = std::make_unique<simulator::DeviceSimulator>(config);
  if (!device->start().empty()) return nullptr;
  return device;
}

// A kept connection with a registered session, one SendRRData at a time.
class PlainClient {
 public:
  PlainClient(const std::string& address, std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &target.sin_addr);
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) return;
    ByteWriter hello;
    hello.u16le(0x65);
    hello.u16le(4);
    for (int i = 0; i < 20; ++i) hello.u8(0);
    hello.u16le(1);
    hello.u16le(0);
    const auto reply = exchange(hello.take());
    if (reply.size() >= 4) session_ = lastSession_;
  }
  ~PlainClient() { ::close(fd_); }
  bool ok() const { return session_ != 0; }

  // The Message Router request's answer bytes (after the encapsulation and item headers).
  std::vector<std::uint8_t> send(const std::vector<std::uint8_t>& request) {
    ByteWriter packet;
    packet.u16le(0x6F);
    packet.u16le(static_cast<std::uint16_t>(16 + request.size()));
    packet.u32le(session_);
    for (int i = 0; i < 16; ++i) packet.u8(0);
    packet.u32le(0);  // interface handle
    packet.u16le(0);  // time-out
    packet.u16le(2);  // items: null address, unconnected data
    packet.u16le(0);
    packet.u16le(0);
    packet.u16le(0xB2);
    packet.u16le(static_cast<std::uint16_t>(request.size()));
    packet.bytes(request);
    const auto reply = exchange(packet.take());
    return reply.size() > 16 ? std::vector<std::uint8_t>(reply.begin() + 16, reply.end()) : reply;
  }

 private:
  // One packet out, the whole answer's data (without its 24-byte header) back.
  std::vector<std::uint8_t> exchange(const std::vector<std::uint8_t>& packet) {
    if (::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(packet.size()))
      return {};
    std::vector<std::uint8_t> header(24);
    if (!receive(header)) return {};
    lastSession_ = ByteReader(std::span(header).subspan(4, 4)).u32le();
    std::vector<std::uint8_t> body(header[2] | header[3] << 8);
    if (!receive(body)) return {};
    return body;
  }
  bool receive(std::vector<std::uint8_t>& into) {
    std::size_t got = 0;
    while (got < into.size()) {
      const ssize_t n = ::recv(fd_, into.data() + got, into.size() - got, 0);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  std::uint32_t session_ = 0;
  std::uint32_t lastSession_ = 0;
};

// The messages of one cycle of the 20 tags in the layout chosen, each within 504 bytes.
std::vector<std::vector<std::uint8_t>> cycleMessages(bool routedPacket) {
  std::vector<std::vector<std::uint8_t>> services;
  for (int i = 0; i < 20; ++i) {
    auto read = *eip::buildReadTagRequest(tagName(i), 1);
    if (!routedPacket) {
      read = *eip::MessageRouterRequest{cip::kUnconnectedSend,
                                        eip::kConnectionManagerPath.pack(eip::EPathPacking::kLogical8),
                                        eip::buildUnconnectedSendData(read)}
                  .encode();
    }
    services.push_back(std::move(read));
  }
  std::vector<std::vector<std::uint8_t>> messages;
  const std::size_t overhead = routedPacket ? 23 : 8;
  std::size_t first = 0;
  while (first < services.size()) {
    std::size_t end = first;
    std::size_t size = overhead;
    while (end < services.size() && size + 2 + services[end].size() <= 504)
      size += 2 + services[end++].size();
    const auto data = eip::encodeMultipleServiceData(std::span(services).subspan(first, end - first));
    auto packet =
        *eip::MessageRouterRequest{cip::kMultipleServicePacket,
                                   eip::kMessageRouterPath.pack(eip::EPathPacking::kLogical8), *data}
             .encode();
    if (routedPacket) {
      packet = *eip::MessageRouterRequest{cip::kUnconnectedSend,
                                          eip::kConnectionManagerPath.pack(eip::EPathPacking::kLogical8),
                                          eip::buildUnconnectedSendData(packet)}
                    .encode();
    }
    messages.push_back(std::move(packet));
    first = end;
  }
  return messages;
}

// Argument 0: the earlier layout; 1: one routed packet of bare Read Tags.
void BM_CycleOf20TagsOnAPlainClient(benchmark::State& state) {
  auto device = startDevice();
  if (!device) return state.SkipWithError("no simulator");
  PlainClient client(device->address(), device->tcpPort());
  if (!client.ok()) return state.SkipWithError("no session");
  const auto messages = cycleMessages(state.range(0) != 0);
  for (auto _ : state) {
    for (const auto& message : messages) {
      const auto answer = client.send(message);
      if (answer.size() < 4 || answer[2] != 0) return state.SkipWithError("a packet failed");
    }
  }
  state.counters["messages_per_cycle"] = static_cast<double>(messages.size());
  state.counters["cycles_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CycleOf20TagsOnAPlainClient)->Arg(0)->Arg(1)->UseRealTime();

// The library's combined call for the 20 tags, in a batch (one kept session) as the program
// polls them.
void BM_CycleOf20TagsThroughTheLibrary(benchmark::State& state) {
  const EtherNetIP_Functions* lib = library();
  auto device = startDevice();
  if (lib == nullptr || !device) return state.SkipWithError("no library or simulator");
  const std::string address = device->address();
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back(tagName(i));
  std::vector<std::vector<std::uint8_t>> buffers(20, std::vector<std::uint8_t>(64));
  std::vector<EtherNetIP_ReadItem> items(20);
  lib->beginBatch(address.c_str(), device->tcpPort());
  std::uint32_t messages = 0;
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) {
      items[i] = EtherNetIP_ReadItem{names[i].c_str(), 1, 0, 0, 0, 0, buffers[i].data(), 64, 0, 0};
    }
    lib->readMultiple(address.c_str(), device->tcpPort(), 2, items.data(), 20, &messages);
    if (items[19].result != 1) return state.SkipWithError("a read failed");
  }
  lib->endBatch(address.c_str(), device->tcpPort());
  state.counters["messages_per_cycle"] = messages;
  state.counters["cycles_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CycleOf20TagsThroughTheLibrary)->UseRealTime();

// A 1000-element DINT array read whole: Read Tag, then Read Tag Fragmented pieces. Argument
// 0: a session per read (the single call's default); 1: in a batch.
void BM_Read1000DintArray(benchmark::State& state) {
  const EtherNetIP_Functions* lib = library();
  auto device = startDevice();
  if (lib == nullptr || !device) return state.SkipWithError("no library or simulator");
  const std::string address = device->address();
  const bool batch = state.range(0) != 0;
  if (batch) lib->beginBatch(address.c_str(), device->tcpPort());
  std::vector<std::uint8_t> buffer(8192);
  for (auto _ : state) {
    std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
    if (!lib->readByTag(address.c_str(), device->tcpPort(), 2, "Big", 1000, buffer.data(), &size) ||
        size != 4002) {
      return state.SkipWithError("the read failed");
    }
  }
  if (batch) lib->endBatch(address.c_str(), device->tcpPort());
  state.counters["reads_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Read1000DintArray)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
