// A Message Router request or reply in a traced packet, with what a combined or routed one carries.
#pragma once

#include <string>
#include <vector>

#include "core/trace_field_reader.h"

namespace quillmar {

// One request or reply inside a Multiple Service Packet or an Unconnected Send.
struct EmbeddedCipMessage {
  std::string service;  // "0x0E Get Attribute Single"
  std::string path;     // a request's path; empty in a reply
  std::string status;   // a reply's general status, "0x14 Attribute not supported"
};

struct CipMessageSummary {
  std::string service;  // "0x0A Multiple Service Packet", with " (reply)" for a reply
  std::string path;     // a request's path
  std::string status;   // a reply's general status
  std::string route;    // an Unconnected Send's route path, "port 1 address 0"
  std::vector<EmbeddedCipMessage> embedded;
};

// Reads the message filling all of `in`. The reply bit of the service code tells a reply from
// a request; Multiple Service Packets, Unconnected Sends, Forward Open and Forward Close are
// read down to their fields. Whatever does not add up is left as a "Malformed" field.
CipMessageSummary ReadCipMessage(TraceFieldReader& in);

// "0x54 Forward Open": the code and its name, from the shared table or the connection services.
std::string CipServiceName(std::uint8_t code);

}  // namespace quillmar
