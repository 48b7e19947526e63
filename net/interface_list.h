// The local network interfaces with their IPv4 addresses and masks, for picking a broadcast address.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "text/wide_string.h"

namespace quillmar {

// One interface as the system reports it, with its IPv4 addresses in the system's order.
struct SystemInterface {
  std::string name;
  std::int32_t index = 0;
  struct Address {
    std::uint32_t address = 0;  // host byte order
    std::uint32_t mask = 0;
  };
  std::vector<Address> addresses;
};

// Where the interfaces come from: the system's query by default.
using InterfaceSource = std::function<std::vector<SystemInterface>()>;
std::vector<SystemInterface> QuerySystemInterfaces();

// "%u.%u.%u.%u" of an address in host byte order.
WideString DottedAddress(std::uint32_t address);

class InterfaceRecord {
 public:
  // `system_name` is the name the system reports ("eth0", or "eth0:1" for a labelled
  // address); the record's addresses are found again by it.
  InterfaceRecord(std::string system_name, WideString name, std::int32_t index, InterfaceSource source)
      : system_name_(std::move(system_name)),
        name_(std::move(name)),
        index_(index),
        source_(std::move(source)) {}

  const WideString& name() const { return name_; }
  std::int32_t index() const { return index_; }
  // 1 and the i-th IPv4 address and mask of the interface as dotted text, or 0 when it
  // has no i-th address. The system is asked again on every call, so an interface that
  // went away in between simply has no address. The unspecified address 0.0.0.0 ends the list.
  // Addresses are looked up by the interface's name, not its index: a labelled interface
  // ("eth0:1") shares the index of its base interface but has addresses of its own.
  int AddressAt(std::size_t i, WideString& address, WideString& mask) const;

 private:
  std::string system_name_;
  WideString name_;
  std::int32_t index_;
  InterfaceSource source_;
};

class InterfaceEnumerator {
 public:
  explicit InterfaceEnumerator(InterfaceSource source = QuerySystemInterfaces) : source_(std::move(source)) {}

  // Empties the list and fills it in the reverse of the system's order. 1 on success.
  int Enumerate();
  const std::list<InterfaceRecord>& interfaces() const { return interfaces_; }

 private:
  InterfaceSource source_;
  std::list<InterfaceRecord> interfaces_;
};

}  // namespace quillmar
