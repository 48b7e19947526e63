// The adapter's side of one TCP connection, free of sockets: each received packet in, the answer out.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "eip/library/wire/encapsulation_header.h"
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
};

// Holds the connection's session; the device model answers the CIP requests. Every byte of
// the packet comes from the client and is read through the bounds-checked reader.
class EncapsulationService {
 public:
  EncapsulationService(DeviceModel& model, std::atomic<std::uint32_t>& nextSessionHandle)
      : model_(model), nextSessionHandle_(nextSessionHandle) {}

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

  DeviceModel& model_;
  std::atomic<std::uint32_t>& nextSessionHandle_;
  std::uint32_t session_ = 0;
  IoAdapter* io_ = nullptr;
  std::uint32_t peerAddress_ = 0;
};

}  // namespace quillmar::simulator
