// What a traced encapsulation packet says: a one-line summary, its fields by offset, a hex dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillmar {

struct TraceField {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::string name;   // "Encapsulation command", "CIP general status", ...
  std::string value;  // "0x006F SendRRData"
};

struct DecodedTrace {
  std::string command;  // "SendRRData"
  std::string service;  // "0x0E Get Attribute Single", with " (reply)" for an answer; empty
  std::string status;   // "0x00 Success", or the encapsulation status when not 0; empty
  std::vector<TraceField> fields;
  bool complete = true;  // false: the packet ended before a field it announced
};

// Reads the encapsulation header, the common packet format items of SendRRData and
// ListIdentity, and the Message Router request or answer in an unconnected data item.
// `sent` tells a request from an answer. Never reads past the bytes.
DecodedTrace DecodeTracedPacket(std::span<const std::uint8_t> bytes, bool sent);

// "0000  6F 00 2A 00 ...  o.*." lines of 16 bytes.
std::string TraceHexDump(std::span<const std::uint8_t> bytes);
// "6F 00 2A 00 ...", for the clipboard.
std::string TraceHexText(std::span<const std::uint8_t> bytes);

}  // namespace quillmar
