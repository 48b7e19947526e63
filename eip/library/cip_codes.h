// CIP code sets (services, classes, segment types, general statuses) with their texts, one table each.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmar::cip {

// The port registered for EtherNet/IP: TCP for explicit messages, UDP for ListIdentity.
inline constexpr std::uint16_t kEtherNetIpPort = 44818;

// A reply carries the request's service code with this bit set.
inline constexpr std::uint8_t kReplyFlag = 0x80;

enum Service : std::uint8_t {
  kGetAttributeAll = 0x01,
  kGetAttributeList = 0x03,
  kGetAttributeSingle = 0x0E,
  kSetAttributeSingle = 0x10,
  kReadTag = 0x4C,
  kWriteTag = 0x4D,
  kUnconnectedSend = 0x52,
};

enum ClassId : std::uint16_t {
  kIdentityClass = 0x01,
  kAssemblyClass = 0x04,
  kConnectionManagerClass = 0x06,
};

// The 8-bit logical forms are followed by their value byte; setting kLogical16BitFormat turns
// them into the 16-bit forms, whose value follows a pad byte so that it starts on a word.
enum SegmentType : std::uint8_t {
  kLogicalClass8 = 0x20,
  kLogicalClass16 = 0x21,
  kLogicalInstance8 = 0x24,
  kLogicalInstance16 = 0x25,
  kLogicalAttribute8 = 0x30,
  kLogicalAttribute16 = 0x31,
  kAnsiExtendedSymbol = 0x91,  // length byte, the name, a pad byte when the length is odd
};
inline constexpr std::uint8_t kLogical16BitFormat = 0x01;

enum GeneralStatus : std::uint8_t {
  kSuccess = 0x00,
  kConnectionFailure = 0x01,
  kResourceUnavailable = 0x02,
  kInvalidParameterValue = 0x03,
  kPathSegmentError = 0x04,
  kPathDestinationUnknown = 0x05,
  kPartialTransfer = 0x06,
  kConnectionLost = 0x07,
  kServiceNotSupported = 0x08,
  kInvalidAttributeValue = 0x09,
  kAttributeListError = 0x0A,
  kAlreadyInRequestedState = 0x0B,
  kObjectStateConflict = 0x0C,
  kObjectAlreadyExists = 0x0D,
  kAttributeNotSettable = 0x0E,
  kPrivilegeViolation = 0x0F,
  kDeviceStateConflict = 0x10,
  kReplyDataTooLarge = 0x11,
  kFragmentationOfPrimitive = 0x12,
  kNotEnoughData = 0x13,
  kAttributeNotSupported = 0x14,
  kTooMuchData = 0x15,
  kObjectDoesNotExist = 0x16,
  kGeneralError = 0xFF,  // the device says more in its additional status words
};

struct CodeText {
  std::uint32_t code;
  std::string_view text;
};

// The tables keep their columns aligned, as a reader scans them.
// clang-format off

// The viewer shows these texts after the code ("0x0E Get Attribute Single", "0x01 Identity
// Object"), so changing one changes what the user sees and saves.
inline constexpr CodeText kServiceTexts[] = {
    {kGetAttributeAll,    "Get Attribute All"},
    {kGetAttributeList,   "Get Attribute List"},
    {kGetAttributeSingle, "Get Attribute Single"},
    {kSetAttributeSingle, "Set Attribute Single"},
    {kReadTag,            "Read Tag"},
    {kWriteTag,           "Write Tag"},
    {kUnconnectedSend,    "Unconnected Send"},
};

inline constexpr CodeText kClassTexts[] = {
    {kIdentityClass,          "Identity Object"},
    {kAssemblyClass,          "Assembly Object"},
    {kConnectionManagerClass, "Connection Manager Service"},
};

inline constexpr CodeText kSegmentTypeTexts[] = {
    {kLogicalClass8,      "Logical Class (8-bit)"},
    {kLogicalClass16,     "Logical Class (16-bit)"},
    {kLogicalInstance8,   "Logical Instance (8-bit)"},
    {kLogicalInstance16,  "Logical Instance (16-bit)"},
    {kLogicalAttribute8,  "Logical Attribute (8-bit)"},
    {kLogicalAttribute16, "Logical Attribute (16-bit)"},
    {kAnsiExtendedSymbol, "ANSI Extended Symbol"},
};

inline constexpr CodeText kGeneralStatusTexts[] = {
    {kSuccess,                  "Success"},
    {kConnectionFailure,        "Connection failure"},
    {kResourceUnavailable,      "Resource unavailable"},
    {kInvalidParameterValue,    "Invalid parameter value"},
    {kPathSegmentError,         "Path segment error"},
    {kPathDestinationUnknown,   "Path destination unknown"},
    {kPartialTransfer,          "Partial transfer"},
    {kConnectionLost,           "Connection lost"},
    {kServiceNotSupported,      "Service not supported"},
    {kInvalidAttributeValue,    "Invalid attribute value"},
    {kAttributeListError,       "Attribute list error"},
    {kAlreadyInRequestedState,  "Already in requested mode or state"},
    {kObjectStateConflict,      "Object state conflict"},
    {kObjectAlreadyExists,      "Object already exists"},
    {kAttributeNotSettable,     "Attribute not settable"},
    {kPrivilegeViolation,       "Privilege violation"},
    {kDeviceStateConflict,      "Device state conflict"},
    {kReplyDataTooLarge,        "Reply data too large"},
    {kFragmentationOfPrimitive, "Fragmentation of a primitive value"},
    {kNotEnoughData,            "Not enough data"},
    {kAttributeNotSupported,    "Attribute not supported"},
    {kTooMuchData,              "Too much data"},
    {kObjectDoesNotExist,       "Object does not exist"},
    {kGeneralError,             "General error"},
};

// clang-format on

// The text of a code; nullopt when the table does not hold it.
std::optional<std::string_view> findCodeText(std::span<const CodeText> table, std::uint32_t code);

// The text of a code, or its raw value ("0x%02X", as many digits as a larger code needs)
// when the table does not hold it.
std::string codeText(std::span<const CodeText> table, std::uint32_t code);

// The text of a general status, "Unknown (0x%02X)" for one the table does not hold.
std::string generalStatusText(std::uint8_t status);

}  // namespace quillmar::cip
