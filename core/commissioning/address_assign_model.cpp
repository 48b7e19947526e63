// The request list, the assignments and the follow-up of each assigned device.
#include "core/commissioning/address_assign_model.h"

#include <algorithm>
#include <utility>

#include "dhcp/client_text.h"

namespace quillmar {

std::string AddressAssignModel::Assign(const std::string& mac, const std::string& settings) {
  const dhcp::AssignmentParse parsed = dhcp::ParseAssignment(mac + "=" + settings);
  if (!parsed.assignment) return parsed.error;
  // The table checks every clash (the same address twice) against the others, not the MAC's
  // own earlier settings, which the new ones replace.
  dhcp::AssignmentTable others;
  for (const AssignedDevice& device : devices_)
    if (device.assignment.mac != parsed.assignment->mac) others.Add(device.assignment);
  if (std::string clash = others.Add(*parsed.assignment); !clash.empty()) return clash;
  if (AssignedDevice* known = FindMutable(parsed.assignment->mac)) {
    *known = AssignedDevice{};
    known->assignment = *parsed.assignment;
  } else {
    devices_.emplace_back().assignment = *parsed.assignment;
  }
  return {};
}

bool AddressAssignModel::Unassign(const dhcp::MacAddress& mac) {
  const auto gone = std::remove_if(devices_.begin(), devices_.end(), [&](const AssignedDevice& device) {
    return device.assignment.mac == mac;
  });
  const bool found = gone != devices_.end();
  devices_.erase(gone, devices_.end());
  return found;
}

dhcp::AssignmentTable AddressAssignModel::Table() const {
  dhcp::AssignmentTable table;
  for (const AssignedDevice& device : devices_) table.Add(device.assignment);
  return table;
}

std::optional<FollowUpLookup> AddressAssignModel::Take(const dhcp::ServerEvent& event) {
  AddressRequestRow row;
  row.time = event.time;
  row.mac = event.mac;
  row.answer = event.kind == dhcp::ServerEvent::Kind::kAnswer;
  if (event.kind != dhcp::ServerEvent::Kind::kUnreadable) row.protocol = event.dhcp ? "DHCP" : "BOOTP";
  row.message = event.message;
  row.vendor_class = dhcp::PrintableClientText(event.vendor_class);
  row.host_name = dhcp::PrintableClientText(event.host_name);
  if (event.address != 0) row.address = dhcp::Ipv4Text(event.address);
  row.note = event.note;
  rows_.push_back(std::move(row));
  while (rows_.size() > kMaxRows) rows_.pop_front();

  const bool gave_address = event.kind == dhcp::ServerEvent::Kind::kAnswer &&
                            (event.message == "BOOTREPLY" || event.message == "ACK");
  AssignedDevice* device = gave_address ? FindMutable(event.mac) : nullptr;
  if (device == nullptr || device->assignment.address != event.address) return std::nullopt;
  if (device->state != FollowUpState::kWaiting && device->state != FollowUpState::kNotFound)
    return std::nullopt;
  device->state = FollowUpState::kLooking;
  return FollowUpLookup{event.mac, event.address};
}

void AddressAssignModel::LookupDone(const dhcp::MacAddress& mac, std::optional<std::string> product) {
  AssignedDevice* device = FindMutable(mac);
  if (device == nullptr || device->state != FollowUpState::kLooking) return;
  device->state = product ? FollowUpState::kFound : FollowUpState::kNotFound;
  device->product = product.value_or(std::string());
}

bool AddressAssignModel::OffersStaticSwitch(const dhcp::MacAddress& mac) const {
  const AssignedDevice* device = Find(mac);
  return device != nullptr &&
         (device->state == FollowUpState::kFound || device->state == FollowUpState::kRefused);
}

bool AddressAssignModel::BeginStaticSwitch(const dhcp::MacAddress& mac) {
  if (!OffersStaticSwitch(mac)) return false;
  FindMutable(mac)->state = FollowUpState::kSwitching;
  return true;
}

void AddressAssignModel::StaticSwitchDone(const dhcp::MacAddress& mac, const StaticSwitch& result) {
  AssignedDevice* device = FindMutable(mac);
  if (device == nullptr || device->state != FollowUpState::kSwitching) return;
  device->state = result.accepted ? FollowUpState::kSwitched : FollowUpState::kRefused;
  device->outcome = result.answer;
  device->read_back_address.reset();
  if (result.read_back) device->read_back_address = result.read_back->configuration.address;
}

const AssignedDevice* AddressAssignModel::Find(const dhcp::MacAddress& mac) const {
  const auto found = std::find_if(devices_.begin(), devices_.end(),
                                  [&](const AssignedDevice& device) { return device.assignment.mac == mac; });
  return found == devices_.end() ? nullptr : &*found;
}

AssignedDevice* AddressAssignModel::FindMutable(const dhcp::MacAddress& mac) {
  return const_cast<AssignedDevice*>(std::as_const(*this).Find(mac));
}

}  // namespace quillmar
