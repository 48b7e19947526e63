// The remembered refusals of the Multiple Service Packet, bounded in size and age.
#include "eip/library/access/multiple_service_refusals.h"

namespace quillmar::eip {

MultipleServiceRefusals& MultipleServiceRefusals::shared() {
  static MultipleServiceRefusals refusals;
  return refusals;
}

bool MultipleServiceRefusals::refuses(std::uint32_t address, std::uint16_t port,
                                      Clock::time_point now) const {
  return refusals_.recall(address, port, now).has_value();
}

void MultipleServiceRefusals::rememberRefusal(std::uint32_t address, std::uint16_t port,
                                              Clock::time_point now) {
  refusals_.remember(address, port, true, now);
}

}  // namespace quillmar::eip
