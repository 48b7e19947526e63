// Opening and closing a class 1 connection with the target's Connection Manager over an explicit session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "eip/library/access/io_connection.h"
#include "eip/library/api/ethernetip_io.h"
#include "eip/library/wire/io_forward_open.h"

namespace quillmar::eip {

// What is needed later to close the connection again.
struct IoCloseTicket {
  std::string address;
  int port = 0;
  std::uint32_t localAddress = 0;
  IoForwardCloseRequest request;
};

struct IoOpenResult {
  IoConnectionSetup setup;
  IoCloseTicket ticket;
  std::uint32_t interfaceAddress = 0;  // our end of the TCP connection
};

// Raises EipError for network and session failures; a refusal comes back through `refusal`
// (the Message Router answer) with nullopt.
class IoForwardOpenExchange {
 public:
  struct Refusal {
    std::uint8_t generalStatus = 0;
    std::vector<std::uint16_t> extended;
  };

  static std::optional<IoOpenResult> open(const char* address, int port, std::uint64_t timeoutMilliseconds,
                                          const EtherNetIP_IoParameters& parameters,
                                          std::uint32_t localAddress, std::uint16_t localPort,
                                          Refusal& refusal);
  // True when the target confirmed; never raises.
  static bool close(const IoCloseTicket& ticket, std::uint64_t timeoutMilliseconds) noexcept;
};

}  // namespace quillmar::eip
