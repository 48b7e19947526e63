// The state behind "Assign addresses...": the requests seen, the address given to each MAC, and
// for each assigned device what follows once it has its address (found there, BOOTP/DHCP off).
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/commissioning/static_switch.h"
#include "dhcp/address_assignment.h"
#include "dhcp/server_event.h"

namespace quillmar {

// One line of the request list, as shown.
struct AddressRequestRow {
  std::chrono::system_clock::time_point time;
  dhcp::MacAddress mac{};
  bool answer = false;       // the server's answer rather than a device's request
  std::string protocol;      // "BOOTP", "DHCP", or empty for a datagram that could not be read
  std::string message;       // "DISCOVER", "BOOTREPLY", ...
  std::string vendor_class;  // printable: what the device sent, bytes outside ASCII escaped
  std::string host_name;
  std::string address;  // asked for, or given; empty when none
  std::string note;     // why a request gets no answer
};

// Where an assigned device stands after the server gave it its address.
enum class FollowUpState {
  kWaiting,    // no address given yet
  kLooking,    // given; the device is being asked at its new address
  kFound,      // it answers there: "switch off BOOTP/DHCP" is offered
  kNotFound,   // it did not answer there
  kSwitching,  // configuration control is being set
  kSwitched,   // it keeps its address
  kRefused,    // the device refused, or the object could not be read
};

struct AssignedDevice {
  dhcp::AddressAssignment assignment;
  FollowUpState state = FollowUpState::kWaiting;
  std::string product;  // the product name it answered with at its new address
  std::string outcome;  // what the device answered to the switch, and what it read back
  std::optional<std::uint32_t> read_back_address;
};

// A device to ask at its new address.
struct FollowUpLookup {
  dhcp::MacAddress mac{};
  std::uint32_t address = 0;
};

class AddressAssignModel {
 public:
  // The newest this many rows are kept: a busy network cannot grow the list without end.
  static constexpr std::size_t kMaxRows = 2000;

  // Assigns "ADDRESS/PREFIX[,GATEWAY[,DNS]]" to the MAC ("02:00:5e:10:00:01"); a MAC assigned
  // before gets the new settings. Empty, or one line saying why nothing changed.
  std::string Assign(const std::string& mac, const std::string& settings);
  // False when the MAC was not assigned.
  bool Unassign(const dhcp::MacAddress& mac);
  // What a server started now answers.
  dhcp::AssignmentTable Table() const;

  // Takes one event of the server. When it is the answer that gave an assigned device its
  // address (BOOTREPLY or ACK), the device is to be looked for there, once: a renewal of a
  // device already found or switched starts nothing again.
  std::optional<FollowUpLookup> Take(const dhcp::ServerEvent& event);
  // The answer of the lookup: found with its product name, or silent.
  void LookupDone(const dhcp::MacAddress& mac, std::optional<std::string> product);
  // Whether "switch off BOOTP/DHCP" is offered for the device now.
  bool OffersStaticSwitch(const dhcp::MacAddress& mac) const;
  // Marks the switch as under way; false when it is not offered.
  bool BeginStaticSwitch(const dhcp::MacAddress& mac);
  void StaticSwitchDone(const dhcp::MacAddress& mac, const StaticSwitch& result);

  const std::deque<AddressRequestRow>& rows() const { return rows_; }
  const std::vector<AssignedDevice>& devices() const { return devices_; }
  const AssignedDevice* Find(const dhcp::MacAddress& mac) const;

 private:
  AssignedDevice* FindMutable(const dhcp::MacAddress& mac);

  std::deque<AddressRequestRow> rows_;
  std::vector<AssignedDevice> devices_;
};

}  // namespace quillmar
