// The adapter's side of one TCP connection, free of sockets: each received packet in, the answer out.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "eip/library/wire/encapsulation_header.h"
#include "eip/library/wire/identity_item.h"
#include "tools/simulator/connection_service.h"
#include "tools/simulator/device_model.h"
#include "tools/simulator/io_adapter.h"
#include "tools/simulator/simulator_config.h"

namespace quillmar::simulator {

struct ServiceStep {
  enum class Then {
    kContinue,            // keep reading packets
    kClose,               // close the connection (after sending the reply, if any)
    kWaitForClientClose,  // send nothing more, but leave closing to the client
  };
  std::vector<std::uint8_t> reply;  // empty: nothing to send
  Then then = Then::kContinue;
  unsigned repeatAfterMilliseconds = 0;  // not 0: the reply is sent again after this wait
};

// Holds the connection's session; the device model answers the CIP requests. Every byte of
// the packet comes from the client and is read through the bounds-checked reader.
class EncapsulationService {
 public:
  // `owner` names this TCP connection to the connection table: its connections go with it.
  EncapsulationService(DeviceModel& model, std::atomic<std::uint32_t>& nextSessionHandle,
                       ConnectionService* connections = nullptr, int owner = 0)
      : model_(model), nextSessionHandle_(nextSessionHandle), connections_(connections), owner_(owner) {}

  // Where ListIdentity on this connection takes its Identity item; without it the command is
  // refused as an invalid command.
  void answerListIdentityWith(std::function<eip::IdentityItem()> identity) {
    identity_ = std::move(identity);
  }

  // Forward Opens for class 1 and their Forward Closes go to the adapter's I/O side first;
  // peerAddress (host order) is the originator, where point-to-point T->O goes.
  void setIoAdapter(IoAdapter* io, std::uint32_t peerAddress) {
    io_ = io;
    peerAddress_ = peerAddress;
  }

  // `data` is the packet's command data: exactly header.length bytes.
  ServiceStep answer(const eip::EncapsulationHeader& header, std::span<const std::uint8_t> data,
                     const Faults& faults);

 private:
  // `errorStatus` tells whether the Message Router answer carries a general status other than 0.
  std::vector<std::uint8_t> answerSendRRData(std::span<const std::uint8_t> data, const Faults& faults,
                                             eip::EncapsulationHeader& replyHeader, bool& errorStatus);

  // The answers to a SendUnitData; empty when its connection is unknown.
  std::vector<std::uint8_t> answerSendUnitData(const eip::EncapsulationHeader& header,
                                               std::span<const std::uint8_t> data, const Faults& faults);

  DeviceModel& model_;
  std::atomic<std::uint32_t>& nextSessionHandle_;
  ConnectionService* connections_;
  int owner_;
  std::uint32_t session_ = 0;
  std::function<eip::IdentityItem()> identity_;
  IoAdapter* io_ = nullptr;
  std::uint32_t peerAddress_ = 0;
};

}  // namespace quillmar::simulator
