// The attributes of the standard CIP objects: name and data type of each, one table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "eip/library/codes/cip_codes.h"

namespace quillmar::cip {

// The data types the standard objects' attributes use: the elementary types, the two
// string forms, paths, and a few shapes that the objects build from them.
enum class AttributeType : std::uint8_t {
  kBool,
  kSint,
  kInt,
  kDint,
  kLint,
  kUsint,
  kUint,
  kUdint,
  kUlint,
  kReal,
  kLreal,
  kByte,
  kWord,
  kDword,
  kLword,
  kShortString,   // USINT length, then that many characters
  kString,        // UINT length, then that many characters (a pad byte may follow an odd length)
  kEpath,         // padded path segments up to the end of the value
  kSizedEpath,    // UINT size in 16-bit words, then a padded path of that size
  kRevision,      // USINT major, USINT minor
  kIpAddress,     // UDINT shown as a dotted address
  kMacAddress,    // 6 bytes
  kStruct,        // the fields in order
  kCountedUints,  // UINT count, then that many UINTs
  kBytes,         // the raw bytes up to the end of the value
};

// One part of a word of flags: a single bit shown by its name when it is set, or a field of
// several bits (mask with more than one bit) shown as "name: value text" always.
struct FlagText {
  std::uint32_t mask;
  std::string_view text;
  std::span<const CodeText> values = {};
};

// One field of a structure.
struct FieldInfo {
  std::string_view name;
  AttributeType type;
  std::string_view unit = {};
};

// One attribute. `count` is the number of elements of an array of `type` (1 for a single
// value, 0 for as many as the answer holds).
struct AttributeInfo {
  std::uint16_t class_id;  // kAnyClass for the class attributes every class shares
  std::uint16_t attribute;
  bool class_level;  // an attribute of the class (instance 0), not of an instance
  std::string_view name;
  AttributeType type;
  std::uint16_t count = 1;
  std::span<const FieldInfo> fields = {};
  std::span<const FlagText> flags = {};
  std::span<const CodeText> values = {};  // the texts of an enumerated value
  std::string_view unit = {};
  bool shown_as_hex = false;  // a number that people read in hexadecimal (serial numbers)
};

inline constexpr std::uint16_t kAnyClass = 0xFFFF;

enum StandardClass : std::uint16_t {
  kMessageRouterClass = 0x02,
  kQosClass = 0x48,
  kPortClass = 0xF4,
  kTcpIpInterfaceClass = 0xF5,
  kEthernetLinkClass = 0xF6,
};

// The names of the standard objects, for texts that say which object an attribute is of.
// clang-format off
inline constexpr CodeText kStandardObjectTexts[] = {
    {kIdentityClass,          "Identity"},
    {kMessageRouterClass,     "Message Router"},
    {kAssemblyClass,          "Assembly"},
    {kConnectionManagerClass, "Connection Manager"},
    {kQosClass,               "QoS"},
    {kPortClass,              "Port"},
    {kTcpIpInterfaceClass,    "TCP/IP Interface"},
    {kEthernetLinkClass,      "Ethernet Link"},
};
// clang-format on

// The row of an attribute: for instance 0 the class's own row, else the shared class
// attributes 1-7; for other instances the instance attribute. Nothing when the table does
// not know the attribute.
const AttributeInfo* findAttribute(std::uint32_t class_id, std::uint32_t instance, std::uint32_t attribute);

// Every row, for tests that check the table as a whole.
std::span<const AttributeInfo> standardAttributes();

}  // namespace quillmar::cip
