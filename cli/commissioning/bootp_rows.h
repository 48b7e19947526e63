// The rows `quillmar-cli bootp` prints: one per request seen and one per answer sent.
#pragma once

#include <string>

#include "core/commissioning/static_follow_up.h"
#include "dhcp/server_event.h"

namespace quillmar::cli {

// The header line of the table format.
std::string BootpTableHeader();
// One event as a table line, or as one JSON object on a line (jsonl); both end in a newline.
std::string BootpTableRow(const dhcp::ServerEvent& event);
std::string BootpJsonRow(const dhcp::ServerEvent& event);
// One step of the follow-up of an assigned device (--then-static), in the same two formats.
std::string BootpFollowUpTableRow(std::chrono::system_clock::time_point time, const dhcp::MacAddress& mac,
                                  const FollowUpStep& step);
std::string BootpFollowUpJsonRow(std::chrono::system_clock::time_point time, const dhcp::MacAddress& mac,
                                 const FollowUpStep& step);

}  // namespace quillmar::cli
