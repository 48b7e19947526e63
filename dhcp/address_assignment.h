// What the user assigned to one device: its hardware address and the IPv4 settings it is given.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::dhcp {

using MacAddress = std::array<std::uint8_t, 6>;

// "02:00:5e:10:00:01" (lower case, colons).
std::string MacText(const MacAddress& mac);
// "a.b.c.d" of an address in host byte order.
std::string Ipv4Text(std::uint32_t address);
// Mask of a prefix length 0..32, in host byte order.
std::uint32_t PrefixMask(std::uint8_t prefix);

struct AddressAssignment {
  MacAddress mac{};
  std::uint32_t address = 0;  // host byte order, as every address of this room
  std::uint8_t prefix = 24;
  std::optional<std::uint32_t> gateway;
  std::optional<std::uint32_t> dns;

  std::uint32_t mask() const { return PrefixMask(prefix); }
};

struct AssignmentParse {
  std::optional<AddressAssignment> assignment;
  std::string error;  // one line when the text was refused
};

// Reads "MAC=ADDRESS/PREFIX[,GATEWAY[,DNS]]"; the MAC takes ':' or '-' between its six bytes.
// The address must be one a device can hold in its subnet (not the subnet's own or its
// broadcast address, no loopback or multicast), and the gateway must lie in that subnet.
AssignmentParse ParseAssignment(const std::string& text);

// The assignments of one server: each MAC at most once, each address at most once.
class AssignmentTable {
 public:
  // Empty, or one line saying why the assignment clashes with one already held.
  std::string Add(const AddressAssignment& assignment);
  const AddressAssignment* Find(const MacAddress& mac) const;
  const std::vector<AddressAssignment>& all() const { return assignments_; }

 private:
  std::vector<AddressAssignment> assignments_;
};

}  // namespace quillmar::dhcp
