// Interface enumeration over getifaddrs().
#include "net/interface_list.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace quillmar {

// Groups the entries of getifaddrs(), which come one per address, into one record per interface
// name, and turns addresses into dotted text on request. Enumerate keeps only names, indexes and
// the source; AddressAt asks that source again, so results can change between two calls. A failed
// system query gives an empty list, and Enumerate still returns 1 for it.
std::vector<SystemInterface> QuerySystemInterfaces() {
  std::vector<SystemInterface> interfaces;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return interfaces;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr) continue;
    SystemInterface* target = nullptr;
    for (auto& known : interfaces) {
      if (known.name == entry->ifa_name) target = &known;
    }
    if (target == nullptr) {
      SystemInterface added;
      added.name = entry->ifa_name;
      added.index = static_cast<std::int32_t>(::if_nametoindex(entry->ifa_name));
      interfaces.push_back(std::move(added));
      // Valid only until the next push_back, which may move the elements, so it is looked up anew
      // for each entry.
      target = &interfaces.back();
    }
    // Tested after the record is made, so an interface without an IPv4 address is still listed,
    // with no addresses.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    SystemInterface::Address address;
    address.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    if (entry->ifa_netmask != nullptr) {
      address.mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
    }
    target->addresses.push_back(address);
  }
  ::freeifaddrs(list);
  return interfaces;
}

WideString DottedAddress(std::uint32_t address) {
  WideString text;
  text.Format(u"%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF);
  return text;
}

// On 0 both outputs keep their old values.
int InterfaceRecord::AddressAt(std::size_t i, WideString& address, WideString& mask) const {
  if (!source_) return 0;
  for (const auto& system : source_()) {
    if (system.name != system_name_) continue;
    if (i >= system.addresses.size() || system.addresses[i].address == 0) return 0;
    address = DottedAddress(system.addresses[i].address);
    mask = DottedAddress(system.addresses[i].mask);
    return 1;
  }
  return 0;
}

int InterfaceEnumerator::Enumerate() {
  interfaces_.clear();
  if (!source_) return 0;
  for (const auto& system : source_()) {
    WideString name;
    name.FromNarrow(system.name);
    interfaces_.emplace_front(system.name, std::move(name), system.index, source_);
  }
  return 1;
}

}  // namespace quillmar
