// Gathering the ListIdentity answers of a search, one per sender.
#include "eip/library/access/identity_answers.h"

#include <string>

#include "eip/library/access/logger.h"
#include "eip/library/wire/list_identity_reply.h"
#include "endpoint/ipv4_endpoint.h"

namespace quillmar::eip {

namespace {

// An advertised address that names no single host (0.0.0.0 from a device that never filled
// it in, a multicast or broadcast address) would send every later read and write to this
// machine or to many devices. The datagram's sender is the device that answered, so it
// stands in. Without a host address on either, the item is dropped: false.
bool useSenderForUnusableAddress(IdentityItem& item, std::uint32_t sender) {
  if (IsUnicastHostAddress(item.address)) return true;
  if (!IsUnicastHostAddress(sender)) return false;
  Logger::write(LogLevel::kDebug, "EtherNetIP_Discover: advertised address " + FormatIpv4(item.address) +
                                      " replaced by the sender's " + FormatIpv4(sender));
  item.address = sender;
  return true;
}

}  // namespace

bool IdentityAnswers::take(std::span<const std::uint8_t> datagram, std::uint32_t senderAddress,
                           std::uint16_t senderPort) {
  const std::uint64_t senderKey = static_cast<std::uint64_t>(senderAddress) << 16 | senderPort;
  if (senders_.contains(senderKey)) return false;
  auto reply = ListIdentityReply::decode(datagram);
  if (!reply) {
    // One broken device or a stray datagram must not hide every device that answered well.
    Logger::write(LogLevel::kDebug, "EtherNetIP_Discover: skipped " + std::to_string(datagram.size()) +
                                        " bytes from " + FormatIpv4(senderAddress) +
                                        " that are not a ListIdentity reply");
    return false;
  }
  const bool keep = found_.size() < kMaxItems;
  if (!keep && senders_.size() >= kMaxItems + kMaxLeftOutSenders) return false;
  senders_.insert(senderKey);
  for (IdentityItem& item : reply->items) {
    if (!useSenderForUnusableAddress(item, senderAddress)) continue;
    if (keep) {
      found_.push_back(std::move(item));
    } else {
      ++notKept_;
    }
  }
  return true;
}

}  // namespace quillmar::eip
