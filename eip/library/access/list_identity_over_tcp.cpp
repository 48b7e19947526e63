// Asking one device for its identity by a ListIdentity request on a TCP connection.
#include "eip/library/access/list_identity_over_tcp.h"

#include <exception>
#include <string>

#include "eip/library/access/identity_answers.h"
#include "eip/library/access/logger.h"
#include "eip/library/access/packet_trace.h"
#include "eip/library/access/tcp_connection.h"
#include "eip/library/wire/encapsulation_header.h"
#include "endpoint/ipv4_endpoint.h"

namespace quillmar::eip {

std::vector<IdentityItem> ListIdentityOverTcp::ask(std::uint32_t address, std::uint16_t port,
                                                   const Deadline& deadline) {
  try {
    TcpConnection connection(address, port, deadline);
    const PacketTrace::Ends ends{.transport = EtherNetIP_TraceTcp,
                                 .localAddress = connection.localAddress(),
                                 .localPort = connection.localPort(),
                                 .peerAddress = address,
                                 .peerPort = port};
    EncapsulationHeader header;
    header.command = static_cast<std::uint16_t>(EncapsulationCommand::kListIdentity);
    const auto request = EncapsulationPacket::encode(header, {});
    connection.sendAll(*request, deadline);
    if (PacketTrace::active()) PacketTrace::record(EtherNetIP_TraceSent, ends, *request);

    std::vector<std::uint8_t> reply = connection.receiveExact(EncapsulationHeader::kSize, deadline);
    ByteReader reader(reply);
    const auto answered = EncapsulationHeader::decode(reader);
    if (!answered || EncapsulationHeader::kSize + answered->length > kMaxReplySize) {
      Logger::write(LogLevel::kDebug, "EtherNetIP_DiscoverHost: the TCP reply of " +
                                          FormatIpv4Endpoint(address, port) + " is longer than " +
                                          std::to_string(kMaxReplySize) + " bytes");
      return {};
    }
    const std::vector<std::uint8_t> data = connection.receiveExact(answered->length, deadline);
    reply.insert(reply.end(), data.begin(), data.end());
    if (PacketTrace::active()) PacketTrace::record(EtherNetIP_TraceReceived, ends, reply);
    // The same rules as for a datagram: the one asked is the sender.
    IdentityAnswers answers;
    answers.take(reply, address, port);
    return std::move(answers.items());
  } catch (const std::exception& error) {
    Logger::write(LogLevel::kDebug, "EtherNetIP_DiscoverHost: no ListIdentity over TCP from " +
                                        FormatIpv4Endpoint(address, port) + ": " + error.what());
    return {};
  }
}

}  // namespace quillmar::eip
