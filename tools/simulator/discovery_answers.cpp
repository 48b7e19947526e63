// Building good and broken ListIdentity answers through the shared wire codec.
#include "tools/simulator/discovery_answers.h"

#include "bytes/byte_writer.h"
#include "eip/library/wire/common_packet_format.h"
#include "eip/library/wire/list_identity_reply.h"

namespace quillmar::simulator {

namespace {

using eip::EncapsulationHeader;

std::vector<std::uint8_t> goodAnswer(const EncapsulationHeader& request, const eip::IdentityItem& identity) {
  eip::ListIdentityReply reply;
  reply.items.push_back(identity);
  return reply.encode(request).value_or(std::vector<std::uint8_t>{});
}

std::vector<std::uint8_t> framed(EncapsulationHeader header, const ByteWriter& data) {
  return eip::EncapsulationPacket::encode(header, data.data()).value_or(std::vector<std::uint8_t>{});
}

void setLength(std::vector<std::uint8_t>& datagram, std::size_t length) {
  datagram[2] = static_cast<std::uint8_t>(length);
  datagram[3] = static_cast<std::uint8_t>(length >> 8);
}

}  // namespace

std::vector<std::uint8_t> malformedAnswer(MalformedAnswerKind kind, const EncapsulationHeader& request,
                                          const eip::IdentityItem& identity) {
  std::vector<std::uint8_t> datagram = goodAnswer(request, identity);
  // Offsets into a good answer: header (24), item count (2), item type (2), item length (2).
  constexpr std::size_t kItemLength = EncapsulationHeader::kSize + 4;
  switch (kind) {
    case MalformedAnswerKind::kCutInHalf:
      datagram.resize(datagram.size() / 2);
      break;
    case MalformedAnswerKind::kOtherCommand:
      datagram[0] = static_cast<std::uint8_t>(eip::EncapsulationCommand::kRegisterSession);
      break;
    case MalformedAnswerKind::kItemPastTheEnd:
      datagram[kItemLength] = static_cast<std::uint8_t>(datagram[kItemLength] + 40);
      break;
    case MalformedAnswerKind::kShortIdentityItem: {
      ByteWriter item;
      identity.encode(item);
      std::vector<std::uint8_t> cut = item.take();
      cut.resize(2 + 16 + 2 + 2 + 2 + 2 + 2 + 4);  // up to and with the serial number
      eip::CommonPacketFormat items;
      items.items.push_back({static_cast<std::uint16_t>(eip::CpfItemType::kListIdentity), cut});
      ByteWriter data;
      items.encode(data);
      EncapsulationHeader header = request;
      header.command = static_cast<std::uint16_t>(eip::EncapsulationCommand::kListIdentity);
      datagram = framed(header, data);
      break;
    }
    case MalformedAnswerKind::kLyingHeaderLength:
      setLength(datagram, datagram.size() - EncapsulationHeader::kSize + 4);
      break;
    case MalformedAnswerKind::kMoreItemsThanSent:
      datagram[EncapsulationHeader::kSize] = 3;
      break;
    case MalformedAnswerKind::kGarbage:
      datagram.assign({0x63, 0x00, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
      break;
    case MalformedAnswerKind::kOversized: {
      const std::size_t padding = 600 - datagram.size();
      datagram.resize(600, 0);
      setLength(datagram, datagram.size() - EncapsulationHeader::kSize);
      // The padding belongs to the Identity item, so the reply is well-formed but too long.
      const std::size_t itemLength = (datagram[kItemLength] | (datagram[kItemLength + 1] << 8)) + padding;
      datagram[kItemLength] = static_cast<std::uint8_t>(itemLength);
      datagram[kItemLength + 1] = static_cast<std::uint8_t>(itemLength >> 8);
      break;
    }
    case MalformedAnswerKind::kCount:
      break;
  }
  return datagram;
}

std::vector<std::vector<std::uint8_t>> discoveryAnswers(const EncapsulationHeader& request,
                                                        const DiscoveryAnswerPlan& plan) {
  std::vector<std::vector<std::uint8_t>> datagrams;
  auto addMalformed = [&](unsigned from, unsigned to) {
    for (unsigned i = from; i < to; ++i) {
      const auto kind =
          static_cast<MalformedAnswerKind>(i % static_cast<unsigned>(MalformedAnswerKind::kCount));
      datagrams.push_back(malformedAnswer(kind, request, plan.identity));
    }
  };
  addMalformed(0, plan.malformed / 2);
  eip::IdentityItem identity = plan.identity;
  for (std::uint32_t i = 0; i < plan.identities; ++i) {
    identity.serialNumber = plan.identity.serialNumber + i;
    datagrams.push_back(goodAnswer(request, identity));
  }
  addMalformed(plan.malformed / 2, plan.malformed);
  return datagrams;
}

}  // namespace quillmar::simulator
