// What a traced encapsulation packet says: a one-line summary, its fields by offset, a hex dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/cip_message_decoding.h"
#include "core/trace_field_reader.h"

namespace quillmar {

struct DecodedTrace {
  std::string command;  // "SendRRData"
  std::uint16_t command_code = 0;
  std::uint32_t session = 0;
  std::uint64_t sender_context = 0;  // the eight bytes, first byte lowest
  // "0x0E Get Attribute Single", with " (reply)" for an answer and, for a combined or routed
  // message, what it carries: "0x0A Multiple Service Packet: 0x0E Get Attribute Single class
  // 0x01, instance 1, attribute 1; ..."; empty without a Message Router message.
  std::string service;
  // "0x00 Success", with the embedded replies' statuses in brackets, or the encapsulation status
  // when it is not 0; empty for a request.
  std::string status;
  CipMessageSummary message;
  std::vector<TraceField> fields;
  bool complete = true;  // false: the packet ended before a field it announced, or did not add up
};

// Reads the encapsulation header, the common packet format items of SendRRData, SendUnitData
// and ListIdentity, and the Message Router request or answer in an unconnected or connected
// data item. `sent` tells a ListIdentity request (no items) from its answer. Never reads past
// the bytes.
DecodedTrace DecodeTracedPacket(std::span<const std::uint8_t> bytes, bool sent);

// "0000  6F 00 2A 00 ...  o.*." lines of 16 bytes.
std::string TraceHexDump(std::span<const std::uint8_t> bytes);
// "6F 00 2A 00 ...", for the clipboard.
std::string TraceHexText(std::span<const std::uint8_t> bytes);

}  // namespace quillmar
