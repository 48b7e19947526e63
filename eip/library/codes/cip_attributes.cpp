// The standard objects' attribute table and its look-up.
#include "eip/library/codes/cip_attributes.h"

namespace quillmar::cip {
namespace {

using T = AttributeType;

// The tables keep their columns aligned, as a reader scans them.
// clang-format off

inline constexpr CodeText kIdentityExtendedStatus[] = {
    {0, "Self-testing or unknown"},
    {1, "Firmware update in progress"},
    {2, "At least one faulted I/O connection"},
    {3, "No I/O connections established"},
    {4, "Non-volatile configuration bad"},
    {5, "Major fault"},
    {6, "At least one I/O connection in run mode"},
    {7, "At least one I/O connection, all in idle mode"},
};

inline constexpr FlagText kIdentityStatusFlags[] = {
    {0x0001, "Owned"},
    {0x0004, "Configured"},
    {0x00F0, "Extended status", kIdentityExtendedStatus},
    {0x0100, "Minor recoverable fault"},
    {0x0200, "Minor unrecoverable fault"},
    {0x0400, "Major recoverable fault"},
    {0x0800, "Major unrecoverable fault"},
};

inline constexpr CodeText kIdentityStates[] = {
    {0,   "Nonexistent"},
    {1,   "Device self testing"},
    {2,   "Standby"},
    {3,   "Operational"},
    {4,   "Major recoverable fault"},
    {5,   "Major unrecoverable fault"},
    {255, "Default"},
};

inline constexpr CodeText kTcpIpConfigurationStatus[] = {
    {0, "Not configured"},
    {1, "Configured by BOOTP, DHCP or stored value"},
    {2, "Configured by hardware settings"},
};

inline constexpr FlagText kTcpIpStatusFlags[] = {
    {0x0000000F, "Interface configuration", kTcpIpConfigurationStatus},
    {0x00000010, "Multicast pending"},
    {0x00000020, "Interface configuration pending"},
    {0x00000040, "Address conflict detected"},
    {0x00000080, "Address conflict fault"},
};

inline constexpr FlagText kTcpIpCapabilityFlags[] = {
    {0x00000001, "BOOTP client"},
    {0x00000002, "DNS client"},
    {0x00000004, "DHCP client"},
    {0x00000008, "DHCP-DNS update"},
    {0x00000010, "Configuration settable"},
    {0x00000020, "Hardware configurable"},
    {0x00000040, "Change requires reset"},
    {0x00000080, "Address conflict detection"},
};

inline constexpr CodeText kTcpIpConfigurationMethods[] = {
    {0, "Stored value"},
    {1, "BOOTP"},
    {2, "DHCP"},
};

inline constexpr FlagText kTcpIpControlFlags[] = {
    {0x0000000F, "Configuration method", kTcpIpConfigurationMethods},
    {0x00000010, "DNS enabled"},
};

inline constexpr FieldInfo kInterfaceConfigurationFields[] = {
    {"IP address",    T::kIpAddress},
    {"Network mask",  T::kIpAddress},
    {"Gateway",       T::kIpAddress},
    {"Name server",   T::kIpAddress},
    {"Name server 2", T::kIpAddress},
    {"Domain name",   T::kString},
};

inline constexpr FieldInfo kMulticastConfigurationFields[] = {
    {"Allocation control",   T::kUsint},
    {"Reserved",             T::kUsint},
    {"Number of addresses",  T::kUint},
    {"Start address",        T::kIpAddress},
};

inline constexpr FieldInfo kLastConflictFields[] = {
    {"Activity",   T::kUsint},
    {"Remote MAC", T::kMacAddress},
    {"ARP frame",  T::kBytes},
};

inline constexpr FlagText kEthernetLinkFlags[] = {
    {0x00000001, "Link up"},
    {0x00000002, "Full duplex"},
    {0x0000001C, "Negotiation", {}},
    {0x00000020, "Manual setting requires reset"},
    {0x00000040, "Local hardware fault"},
};

inline constexpr FieldInfo kInterfaceCounterFields[] = {
    {"In octets",          T::kUdint},
    {"In unicast packets", T::kUdint},
    {"In non-unicast packets", T::kUdint},
    {"In discards",        T::kUdint},
    {"In errors",          T::kUdint},
    {"In unknown protocols", T::kUdint},
    {"Out octets",         T::kUdint},
    {"Out unicast packets", T::kUdint},
    {"Out non-unicast packets", T::kUdint},
    {"Out discards",       T::kUdint},
    {"Out errors",         T::kUdint},
};

inline constexpr FieldInfo kMediaCounterFields[] = {
    {"Alignment errors",       T::kUdint},
    {"FCS errors",             T::kUdint},
    {"Single collisions",      T::kUdint},
    {"Multiple collisions",    T::kUdint},
    {"SQE test errors",        T::kUdint},
    {"Deferred transmissions", T::kUdint},
    {"Late collisions",        T::kUdint},
    {"Excessive collisions",   T::kUdint},
    {"MAC transmit errors",    T::kUdint},
    {"Carrier sense errors",   T::kUdint},
    {"Frame too long",         T::kUdint},
    {"MAC receive errors",     T::kUdint},
};

inline constexpr FieldInfo kInterfaceControlFields[] = {
    {"Control bits",         T::kWord},
    {"Forced speed",         T::kUint, "Mbit/s"},
};

inline constexpr CodeText kInterfaceTypes[] = {
    {0, "Unknown"},
    {1, "Internal"},
    {2, "Twisted pair"},
    {3, "Optical fiber"},
};

inline constexpr CodeText kInterfaceStates[] = {
    {0, "Unknown"},
    {1, "Enabled"},
    {2, "Disabled"},
    {3, "Testing"},
};

inline constexpr CodeText kAdminStates[] = {
    {1, "Enabled"},
    {2, "Disabled"},
};

inline constexpr FieldInfo kPortNodeRangeFields[] = {
    {"Minimum", T::kUint},
    {"Maximum", T::kUint},
};

inline constexpr FieldInfo kActiveLanguageFields[] = {
    {"Language 1", T::kUsint},
    {"Language 2", T::kUsint},
    {"Language 3", T::kUsint},
};

inline constexpr AttributeInfo kAttributes[] = {
    // The class attributes every class shares (instance 0).
    {.class_id = kAnyClass, .attribute = 1, .class_level = true, .name = "Revision",                       .type = T::kUint},
    {.class_id = kAnyClass, .attribute = 2, .class_level = true, .name = "Max Instance",                   .type = T::kUint},
    {.class_id = kAnyClass, .attribute = 3, .class_level = true, .name = "Number of Instances",            .type = T::kUint},
    {.class_id = kAnyClass, .attribute = 4, .class_level = true, .name = "Optional Attribute List",        .type = T::kCountedUints},
    {.class_id = kAnyClass, .attribute = 5, .class_level = true, .name = "Optional Service List",          .type = T::kCountedUints},
    {.class_id = kAnyClass, .attribute = 6, .class_level = true, .name = "Max ID of Class Attributes",     .type = T::kUint},
    {.class_id = kAnyClass, .attribute = 7, .class_level = true, .name = "Max ID of Instance Attributes",  .type = T::kUint},

    // Identity
    {.class_id = kIdentityClass, .attribute = 1,  .class_level = false, .name = "Vendor ID",       .type = T::kUint},
    {.class_id = kIdentityClass, .attribute = 2,  .class_level = false, .name = "Device Type",     .type = T::kUint},
    {.class_id = kIdentityClass, .attribute = 3,  .class_level = false, .name = "Product Code",    .type = T::kUint},
    {.class_id = kIdentityClass, .attribute = 4,  .class_level = false, .name = "Revision",        .type = T::kRevision},
    {.class_id = kIdentityClass, .attribute = 5,  .class_level = false, .name = "Status",          .type = T::kWord, .flags = kIdentityStatusFlags},
    {.class_id = kIdentityClass, .attribute = 6,  .class_level = false, .name = "Serial Number",   .type = T::kUdint, .shown_as_hex = true},
    {.class_id = kIdentityClass, .attribute = 7,  .class_level = false, .name = "Product Name",    .type = T::kShortString},
    {.class_id = kIdentityClass, .attribute = 8,  .class_level = false, .name = "State",           .type = T::kUsint, .values = kIdentityStates},
    {.class_id = kIdentityClass, .attribute = 9,  .class_level = false, .name = "Configuration Consistency Value", .type = T::kUint},
    {.class_id = kIdentityClass, .attribute = 10, .class_level = false, .name = "Heartbeat Interval", .type = T::kUsint, .unit = "s"},
    {.class_id = kIdentityClass, .attribute = 11, .class_level = false, .name = "Active Language", .type = T::kStruct, .fields = kActiveLanguageFields},

    // Message Router
    {.class_id = kMessageRouterClass, .attribute = 1, .class_level = false, .name = "Object List",        .type = T::kCountedUints},
    {.class_id = kMessageRouterClass, .attribute = 2, .class_level = false, .name = "Number Available",   .type = T::kUint},
    {.class_id = kMessageRouterClass, .attribute = 3, .class_level = false, .name = "Number Active",      .type = T::kUint},
    {.class_id = kMessageRouterClass, .attribute = 4, .class_level = false, .name = "Active Connections", .type = T::kUint, .count = 0},

    // Assembly
    {.class_id = kAssemblyClass, .attribute = 3, .class_level = false, .name = "Data", .type = T::kBytes},
    {.class_id = kAssemblyClass, .attribute = 4, .class_level = false, .name = "Size", .type = T::kUint, .unit = "bytes"},

    // Connection Manager
    {.class_id = kConnectionManagerClass, .attribute = 1,  .class_level = false, .name = "Open Requests",          .type = T::kUint},
    {.class_id = kConnectionManagerClass, .attribute = 2,  .class_level = false, .name = "Open Format Rejects",    .type = T::kUint},
    {.class_id = kConnectionManagerClass, .attribute = 3,  .class_level = false, .name = "Open Resource Rejects",  .type = T::kUint},
    {.class_id = kConnectionManagerClass, .attribute = 4,  .class_level = false, .name = "Open Other Rejects",     .type = T::kUint},
    {.class_id = kConnectionManagerClass, .attribute = 5,  .class_level = false, .name = "Close Requests",         .type = T::kUint},
    {.class_id = kConnectionManagerClass, .attribute = 6,  .class_level = false, .name = "Close Format Requests",  .type = T::kUint},
    {.class_id = kConnectionManagerClass, .attribute = 7,  .class_level = false, .name = "Close Other Requests",   .type = T::kUint},
    {.class_id = kConnectionManagerClass, .attribute = 8,  .class_level = false, .name = "Connection Timeouts",    .type = T::kUint},
    {.class_id = kConnectionManagerClass, .attribute = 11, .class_level = false, .name = "CPU Utilization",        .type = T::kUint},
    {.class_id = kConnectionManagerClass, .attribute = 12, .class_level = false, .name = "Max Buffer Size",        .type = T::kUdint, .unit = "bytes"},
    {.class_id = kConnectionManagerClass, .attribute = 13, .class_level = false, .name = "Buffer Size Remaining",  .type = T::kUdint, .unit = "bytes"},

    // QoS
    {.class_id = kQosClass, .attribute = 1, .class_level = false, .name = "802.1Q Tag Enable", .type = T::kUsint},
    {.class_id = kQosClass, .attribute = 2, .class_level = false, .name = "DSCP PTP Event",    .type = T::kUsint},
    {.class_id = kQosClass, .attribute = 3, .class_level = false, .name = "DSCP PTP General",  .type = T::kUsint},
    {.class_id = kQosClass, .attribute = 4, .class_level = false, .name = "DSCP Urgent",       .type = T::kUsint},
    {.class_id = kQosClass, .attribute = 5, .class_level = false, .name = "DSCP Scheduled",    .type = T::kUsint},
    {.class_id = kQosClass, .attribute = 6, .class_level = false, .name = "DSCP High",         .type = T::kUsint},
    {.class_id = kQosClass, .attribute = 7, .class_level = false, .name = "DSCP Low",          .type = T::kUsint},
    {.class_id = kQosClass, .attribute = 8, .class_level = false, .name = "DSCP Explicit",     .type = T::kUsint},

    // Port
    {.class_id = kPortClass, .attribute = 1, .class_level = false, .name = "Port Type",        .type = T::kUint},
    {.class_id = kPortClass, .attribute = 2, .class_level = false, .name = "Port Number",      .type = T::kUint},
    {.class_id = kPortClass, .attribute = 3, .class_level = false, .name = "Link Object",      .type = T::kSizedEpath},
    {.class_id = kPortClass, .attribute = 4, .class_level = false, .name = "Port Name",        .type = T::kShortString},
    {.class_id = kPortClass, .attribute = 5, .class_level = false, .name = "Port Type Name",   .type = T::kShortString},
    {.class_id = kPortClass, .attribute = 6, .class_level = false, .name = "Port Description", .type = T::kShortString},
    {.class_id = kPortClass, .attribute = 7, .class_level = false, .name = "Node Address",     .type = T::kEpath},
    {.class_id = kPortClass, .attribute = 8, .class_level = false, .name = "Port Node Range",  .type = T::kStruct, .fields = kPortNodeRangeFields},

    // TCP/IP Interface
    {.class_id = kTcpIpInterfaceClass, .attribute = 1,  .class_level = false, .name = "Status",                   .type = T::kDword, .flags = kTcpIpStatusFlags},
    {.class_id = kTcpIpInterfaceClass, .attribute = 2,  .class_level = false, .name = "Configuration Capability", .type = T::kDword, .flags = kTcpIpCapabilityFlags},
    {.class_id = kTcpIpInterfaceClass, .attribute = 3,  .class_level = false, .name = "Configuration Control",    .type = T::kDword, .flags = kTcpIpControlFlags},
    {.class_id = kTcpIpInterfaceClass, .attribute = 4,  .class_level = false, .name = "Physical Link Object",     .type = T::kSizedEpath},
    {.class_id = kTcpIpInterfaceClass, .attribute = 5,  .class_level = false, .name = "Interface Configuration",  .type = T::kStruct, .fields = kInterfaceConfigurationFields},
    {.class_id = kTcpIpInterfaceClass, .attribute = 6,  .class_level = false, .name = "Host Name",                .type = T::kString},
    {.class_id = kTcpIpInterfaceClass, .attribute = 7,  .class_level = false, .name = "Safety Network Number",    .type = T::kByte, .count = 6},
    {.class_id = kTcpIpInterfaceClass, .attribute = 8,  .class_level = false, .name = "TTL Value",                .type = T::kUsint},
    {.class_id = kTcpIpInterfaceClass, .attribute = 9,  .class_level = false, .name = "Multicast Configuration",  .type = T::kStruct, .fields = kMulticastConfigurationFields},
    {.class_id = kTcpIpInterfaceClass, .attribute = 10, .class_level = false, .name = "Select ACD",               .type = T::kBool},
    {.class_id = kTcpIpInterfaceClass, .attribute = 11, .class_level = false, .name = "Last Conflict Detected",   .type = T::kStruct, .fields = kLastConflictFields},
    {.class_id = kTcpIpInterfaceClass, .attribute = 12, .class_level = false, .name = "Quick Connect",            .type = T::kBool},
    {.class_id = kTcpIpInterfaceClass, .attribute = 13, .class_level = false, .name = "Encapsulation Inactivity Timeout", .type = T::kUint, .unit = "s"},

    // Ethernet Link
    {.class_id = kEthernetLinkClass, .attribute = 1,  .class_level = false, .name = "Interface Speed",    .type = T::kUdint, .unit = "Mbit/s"},
    {.class_id = kEthernetLinkClass, .attribute = 2,  .class_level = false, .name = "Interface Flags",    .type = T::kDword, .flags = kEthernetLinkFlags},
    {.class_id = kEthernetLinkClass, .attribute = 3,  .class_level = false, .name = "Physical Address",   .type = T::kMacAddress},
    {.class_id = kEthernetLinkClass, .attribute = 4,  .class_level = false, .name = "Interface Counters", .type = T::kStruct, .fields = kInterfaceCounterFields},
    {.class_id = kEthernetLinkClass, .attribute = 5,  .class_level = false, .name = "Media Counters",     .type = T::kStruct, .fields = kMediaCounterFields},
    {.class_id = kEthernetLinkClass, .attribute = 6,  .class_level = false, .name = "Interface Control",  .type = T::kStruct, .fields = kInterfaceControlFields},
    {.class_id = kEthernetLinkClass, .attribute = 7,  .class_level = false, .name = "Interface Type",     .type = T::kUsint, .values = kInterfaceTypes},
    {.class_id = kEthernetLinkClass, .attribute = 8,  .class_level = false, .name = "Interface State",    .type = T::kUsint, .values = kInterfaceStates},
    {.class_id = kEthernetLinkClass, .attribute = 9,  .class_level = false, .name = "Admin State",        .type = T::kUsint, .values = kAdminStates},
    {.class_id = kEthernetLinkClass, .attribute = 10, .class_level = false, .name = "Interface Label",    .type = T::kShortString},
};

// clang-format on

}  // namespace

const AttributeInfo* findAttribute(std::uint32_t class_id, std::uint32_t instance, std::uint32_t attribute) {
  const bool class_level = instance == 0;
  for (const AttributeInfo& row : kAttributes) {
    if (row.class_level != class_level || row.attribute != attribute) continue;
    if (row.class_id == class_id || (class_level && row.class_id == kAnyClass)) return &row;
  }
  return nullptr;
}

std::span<const AttributeInfo> standardAttributes() {
  return kAttributes;
}

}  // namespace quillmar::cip
