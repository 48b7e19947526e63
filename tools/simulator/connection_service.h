// The simulated controller's Connection Manager: Forward Open (standard and large), Forward Close, connected
// messages, time-outs.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "eip/library/wire/common_packet_format.h"
#include "eip/library/wire/forward_open.h"
#include "eip/library/wire/message_router_request.h"
#include "eip/library/wire/message_router_response.h"
#include "tools/simulator/device_model.h"

namespace quillmar::simulator {

// Shared by all TCP connections of one simulator, as a controller's connection table is: a
// second Forward Open with the same triad is a duplicate whichever session sends it. Every
// connection belongs to the TCP connection (`owner`) that opened it and goes with it.
// Thread-safe.
class ConnectionService {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ConnectionService(DeviceModel& model) : model_(model) {}

  // The answer to a Forward Open, Large Forward Open or Forward Close to the Connection
  // Manager; nullopt for any other request.
  std::optional<eip::MessageRouterResponse> answerConnectionRequest(const eip::MessageRouterRequest& request,
                                                                    int owner, Clock::time_point now);

  // The answers (items of SendUnitData) to a connected message: one, or two with the copy
  // of the last answer first when the controller is set to send stale answers. nullopt when
  // the message is malformed or its connection is not one of the owner's open ones (then the
  // TCP connection is closed, as the connection has gone).
  std::optional<std::vector<eip::CommonPacketFormat>> answerConnected(const eip::CommonPacketFormat& items,
                                                                      int owner, bool takesMultipleService,
                                                                      Clock::time_point now);

  void dropOwner(int owner);
  // Removes the connections whose time-out passed and returns their owners.
  std::vector<int> expire(Clock::time_point now);
  std::size_t openConnections() const;

 private:
  struct Connection {
    eip::ConnectionTriad triad;
    std::uint32_t originatorToTargetId = 0;
    std::uint32_t targetToOriginatorId = 0;
    std::vector<std::uint8_t> connectionPath;
    int owner = 0;
    std::uint16_t size = 0;  // the connection size the Forward Open asked for
    Clock::duration timeout{};
    Clock::time_point lastMessage;
    std::optional<eip::CommonPacketFormat> lastAnswer;
  };

  eip::MessageRouterResponse forwardOpen(const eip::MessageRouterRequest& request, bool large, int owner,
                                         Clock::time_point now);
  eip::MessageRouterResponse forwardClose(const eip::MessageRouterRequest& request);
  std::optional<std::uint16_t> pathRefusal(const std::vector<std::uint8_t>& connectionPath) const;

  DeviceModel& model_;
  mutable std::mutex mutex_;
  std::vector<Connection> connections_;
  std::uint32_t nextConnectionId_ = 0x7E000001;
};

}  // namespace quillmar::simulator
