// Formatting the BOOTP/DHCP server's events as table lines and JSON lines.
#include "cli/commissioning/bootp_rows.h"

#include <cstdio>
#include <ctime>

#include "cli/row_output.h"
#include "dhcp/client_text.h"

namespace quillmar::cli {
namespace {

using dhcp::ServerEvent;

const char* KindName(ServerEvent::Kind kind) {
  switch (kind) {
    case ServerEvent::Kind::kRequest:
      return "request";
    case ServerEvent::Kind::kAnswer:
      return "answer";
    case ServerEvent::Kind::kUnreadable:
      return "unreadable";
  }
  return "?";
}

// Local time with milliseconds; `iso`: the date and the offset from UTC as well.
std::string TimeText(std::chrono::system_clock::time_point time, bool iso) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[64];
  std::strftime(text, sizeof text, iso ? "%Y-%m-%dT%H:%M:%S" : "%H:%M:%S", &local);
  char out[96];
  if (iso) {
    char zone[8];
    std::strftime(zone, sizeof zone, "%z", &local);
    std::snprintf(out, sizeof out, "%s.%03d%s", text, static_cast<int>(milliseconds), zone);
  } else {
    std::snprintf(out, sizeof out, "%s.%03d", text, static_cast<int>(milliseconds));
  }
  return out;
}

std::string Protocol(const ServerEvent& event) {
  if (event.kind == ServerEvent::Kind::kUnreadable) return "";
  return event.dhcp ? "DHCP" : "BOOTP";
}

std::string AddressText(std::uint32_t address) {
  return address == 0 ? "" : dhcp::Ipv4Text(address);
}

std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

}  // namespace

std::string BootpTableHeader() {
  return Padded("Time", 13) + Padded("Event", 11) + Padded("MAC", 18) + Padded("Protocol", 9) +
         Padded("Message", 12) + Padded("Address", 16) + Padded("Vendor class", 24) +
         Padded("Host name", 20) + "Note\n";
}

std::string BootpTableRow(const ServerEvent& event) {
  const bool has_mac = event.kind != ServerEvent::Kind::kUnreadable;
  return Padded(TimeText(event.time, false), 13) + Padded(KindName(event.kind), 11) +
         Padded(has_mac ? dhcp::MacText(event.mac) : "", 18) + Padded(Protocol(event), 9) +
         Padded(event.message, 12) + Padded(AddressText(event.address), 16) +
         Padded(dhcp::PrintableClientText(event.vendor_class), 24) +
         Padded(dhcp::PrintableClientText(event.host_name), 20) + event.note + "\n";
}

std::string BootpJsonRow(const ServerEvent& event) {
  std::string row = "{\"time\":" + JsonString(TimeText(event.time, true)) +
                    ",\"event\":" + JsonString(KindName(event.kind));
  if (event.kind != ServerEvent::Kind::kUnreadable) {
    row += ",\"mac\":" + JsonString(dhcp::MacText(event.mac)) +
           ",\"protocol\":" + JsonString(Protocol(event)) + ",\"message\":" + JsonString(event.message);
    if (event.kind == ServerEvent::Kind::kRequest)
      row += event.note.empty() ? ",\"answered\":true" : ",\"answered\":false";
    if (event.address != 0) row += ",\"address\":" + JsonString(dhcp::Ipv4Text(event.address));
    if (!event.vendor_class.empty()) {
      row += ",\"vendor_class\":" + JsonString(dhcp::PrintableClientText(event.vendor_class));
    }
    if (!event.host_name.empty())
      row += ",\"host_name\":" + JsonString(dhcp::PrintableClientText(event.host_name));
  }
  if (event.peer != 0) row += ",\"peer\":" + JsonString(dhcp::Ipv4Text(event.peer));
  if (!event.note.empty()) row += ",\"note\":" + JsonString(event.note);
  return row + "}\n";
}

std::string BootpFollowUpTableRow(std::chrono::system_clock::time_point time, const dhcp::MacAddress& mac,
                                  const FollowUpStep& step) {
  return Padded(TimeText(time, false), 13) + Padded("follow-up", 11) + Padded(dhcp::MacText(mac), 18) +
         Padded("", 9) + Padded(FollowUpStepName(step.kind), 12) + Padded(step.address, 16) + Padded("", 24) +
         Padded("", 20) + step.note + "\n";
}

std::string BootpFollowUpJsonRow(std::chrono::system_clock::time_point time, const dhcp::MacAddress& mac,
                                 const FollowUpStep& step) {
  return "{\"time\":" + JsonString(TimeText(time, true)) +
         ",\"event\":\"follow-up\",\"mac\":" + JsonString(dhcp::MacText(mac)) +
         ",\"step\":" + JsonString(FollowUpStepName(step.kind)) + ",\"ok\":" + (step.ok ? "true" : "false") +
         ",\"address\":" + JsonString(step.address) + ",\"note\":" + JsonString(step.note) + "}\n";
}

}  // namespace quillmar::cli
