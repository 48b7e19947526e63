// Switching a device's BOOTP/DHCP request off once it has its address, so that the address stays.
#pragma once

#include <optional>
#include <string>

#include "core/commissioning/service_answer.h"
#include "core/commissioning/tcpip_configuration.h"

namespace quillmar {

struct StaticSwitch {
  bool accepted = false;                    // configuration control now reads static
  bool already_static = false;              // nothing was sent: the device asked for no address any more
  bool needs_reset = false;                 // the device takes the change only after a reset
  std::string answer;                       // what the device answered, or why nothing was sent
  std::optional<TcpIpInterface> read_back;  // the interface as read after the change
};

// Reads the TCP/IP Interface object, sets configuration control (attribute 3) to the stored
// configuration when it asks by BOOTP or DHCP, keeping its other bits, and reads the object
// again, so that the caller can show the address the device now keeps.
StaticSwitch SwitchToStaticConfiguration(const ServiceSender& send);

}  // namespace quillmar
