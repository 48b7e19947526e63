// A device stand-in for the core tests that records the calls it gets and answers with set bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/write_sink.h"
#include "eip/device_operations.h"

namespace quillmar::testing {

// Lets core tests run without a device. RecordingDevice logs each attribute or tag call as a
// DeviceCall and answers from preset values, while RecordingWriteSink keeps the writes and
// refusals handed to it. A test sets result and answer first, runs the code, then compares the
// logs, which stay in call order. Fields a call has no value for stay zero or empty, so a tag call
// shows class 0 and an attribute call an empty tag name.
struct DeviceCall {
  std::string operation;
  std::uint32_t timeout = 0;
  std::uint32_t service = 0, class_id = 0, instance = 0, attribute = 0, element_count = 0;
  std::string tag_name;
  ByteBuffer data;
};

class RecordingDevice : public DeviceOperations {
 public:
  int ReadAttribute(std::uint32_t timeout, std::uint8_t service, std::uint16_t class_id, std::uint16_t instance,
                    std::uint16_t attribute, ByteBuffer& response) override {
    calls.push_back({"ReadAttribute", timeout, service, class_id, instance, attribute, 0, {}, {}});
    return Answer(response);
  }
  int WriteAttribute(std::uint32_t timeout, std::uint8_t service, std::uint16_t class_id, std::uint16_t instance,
                     std::uint16_t attribute, std::span<const std::uint8_t> data) override {
    // The span only borrows the caller's bytes, so the record takes a copy that outlives the call.
    calls.push_back({"WriteAttribute", timeout, service, class_id, instance, attribute, 0, {},
                     ByteBuffer(data.begin(), data.end())});
    return result;
  }
  int ReadTag(std::uint32_t timeout, std::string_view tag_name, std::uint16_t element_count,
              ByteBuffer& response) override {
    calls.push_back({"ReadTag", timeout, 0, 0, 0, 0, element_count, std::string(tag_name), {}});
    return Answer(response);
  }
  int WriteTag(std::uint32_t timeout, std::string_view tag_name, std::span<const std::uint8_t> data) override {
    calls.push_back({"WriteTag", timeout, 0, 0, 0, 0, 0, std::string(tag_name), ByteBuffer(data.begin(), data.end())});
    return result;
  }

  // Zero makes calls fail. Writes return this value as it is, but a successful read returns 1 for
  // any nonzero value.
  int result = 1;
  ByteBuffer answer;
  std::vector<DeviceCall> calls;

 private:
  // Behaves like the access library wrapper: a failed read leaves 5000 zero bytes.
  int Answer(ByteBuffer& response) {
    response.assign(5000, 0);
    if (!result) return 0;
    // Replaces the zero bytes, size included: a 2-byte answer leaves a response of 2 bytes, not
    // 5000.
    response = answer;
    return 1;
  }
};

class RecordingWriteSink : public WriteSink {
 public:
  int PostWrite(PendingWrite write) override {
    writes.push_back(std::move(write));
    // Reports success each time, so this sink cannot play a failing post.
    return 1;
  }
  void RefuseWrite(const StatusMessage& why) override { refusals.push_back(why); }
  std::vector<PendingWrite> writes;
  std::vector<StatusMessage> refusals;
};

}  // namespace quillmar::testing
