// CIP and encapsulation code sets (services, classes, segments, statuses, commands, items), each beside its
// text table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace quillmar::cip {

// The port registered for EtherNet/IP: TCP for explicit messages, UDP for ListIdentity.
inline constexpr std::uint16_t kEtherNetIpPort = 44818;

// A reply carries the request's service code with this bit set.
inline constexpr std::uint8_t kReplyFlag = 0x80;

enum Service : std::uint8_t {
  kGetAttributeAll = 0x01,
  kGetAttributeList = 0x03,
  kMultipleServicePacket = 0x0A,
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
  kFragmentationSequence = 0x17,
  kNoStoredAttributeData = 0x18,
  kStoreOperationFailure = 0x19,
  kRequestPacketTooLarge = 0x1A,
  kResponsePacketTooLarge = 0x1B,
  kMissingListEntryData = 0x1C,
  kInvalidAttributeValueList = 0x1D,
  kEmbeddedServiceError = 0x1E,
  kVendorSpecificError = 0x1F,
  kInvalidParameter = 0x20,
  kWriteOnceAlreadyWritten = 0x21,
  kInvalidReplyReceived = 0x22,
  kBufferOverflow = 0x23,
  kInvalidMessageFormat = 0x24,
  kKeyFailureInPath = 0x25,
  kPathSizeInvalid = 0x26,
  kUnexpectedAttributeInList = 0x27,
  kInvalidMemberId = 0x28,
  kMemberNotSettable = 0x29,
  kGeneralError = 0xFF,  // the device says more in its additional status words
};

// The encapsulation layer's code sets. Scoped, as several names recur between them.
enum class EncapsulationCommand : std::uint16_t {
  kNop = 0x0000,
  kListServices = 0x0004,
  kListIdentity = 0x0063,
  kListInterfaces = 0x0064,
  kRegisterSession = 0x0065,
  kUnRegisterSession = 0x0066,
  kSendRRData = 0x006F,
  kSendUnitData = 0x0070,
};

enum class CpfItemType : std::uint16_t {
  kNullAddress = 0x0000,
  kListIdentity = 0x000C,
  kConnectedAddress = 0x00A1,
  kConnectedData = 0x00B1,
  kUnconnectedData = 0x00B2,
  kSocketAddressInfoOToT = 0x8000,
  kSocketAddressInfoTToO = 0x8001,
  kSequencedAddress = 0x8002,
};

enum class EncapsulationStatus : std::uint32_t {
  kSuccess = 0x0000,
  kInvalidCommand = 0x0001,
  kInsufficientMemory = 0x0002,
  kIncorrectData = 0x0003,
  kInvalidSessionHandle = 0x0064,
  kInvalidLength = 0x0065,
  kUnsupportedProtocolRevision = 0x0069,
};

// One row of a code table, keyed by the code's name where its set has one.
struct CodeText {
  template <typename Code>
  requires std::is_enum_v<Code>
  constexpr CodeText(Code named, std::string_view name)
      : code(static_cast<std::uint32_t>(named)), text(name) {}
  constexpr CodeText(std::uint32_t number, std::string_view name) : code(number), text(name) {}

  std::uint32_t code;
  std::string_view text;
};

// The tables keep their columns aligned, as a reader scans them.
// clang-format off

// The viewer shows these texts after the code ("0x0E Get Attribute Single", "0x01 Identity
// Object"), so changing one changes what the user sees and saves.
inline constexpr CodeText kServiceTexts[] = {
    {kGetAttributeAll,       "Get Attribute All"},
    {kGetAttributeList,      "Get Attribute List"},
    {kMultipleServicePacket, "Multiple Service Packet"},
    {kGetAttributeSingle,    "Get Attribute Single"},
    {kSetAttributeSingle,    "Set Attribute Single"},
    {kReadTag,               "Read Tag"},
    {kWriteTag,              "Write Tag"},
    {kUnconnectedSend,       "Unconnected Send"},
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
    {kSuccess,                   "Success"},
    {kConnectionFailure,         "Connection failure"},
    {kResourceUnavailable,       "Resource unavailable"},
    {kInvalidParameterValue,     "Invalid parameter value"},
    {kPathSegmentError,          "Path segment error"},
    {kPathDestinationUnknown,    "Path destination unknown"},
    {kPartialTransfer,           "Partial transfer"},
    {kConnectionLost,            "Connection lost"},
    {kServiceNotSupported,       "Service not supported"},
    {kInvalidAttributeValue,     "Invalid attribute value"},
    {kAttributeListError,        "Attribute list error"},
    {kAlreadyInRequestedState,   "Already in requested mode or state"},
    {kObjectStateConflict,       "Object state conflict"},
    {kObjectAlreadyExists,       "Object already exists"},
    {kAttributeNotSettable,      "Attribute not settable"},
    {kPrivilegeViolation,        "Privilege violation"},
    {kDeviceStateConflict,       "Device state conflict"},
    {kReplyDataTooLarge,         "Reply data too large"},
    {kFragmentationOfPrimitive,  "Fragmentation of a primitive value"},
    {kNotEnoughData,             "Not enough data"},
    {kAttributeNotSupported,     "Attribute not supported"},
    {kTooMuchData,               "Too much data"},
    {kObjectDoesNotExist,        "Object does not exist"},
    {kFragmentationSequence,     "Service fragmentation sequence not in progress"},
    {kNoStoredAttributeData,     "No stored attribute data"},
    {kStoreOperationFailure,     "Store operation failure"},
    {kRequestPacketTooLarge,     "Routing failure, request packet too large"},
    {kResponsePacketTooLarge,    "Routing failure, response packet too large"},
    {kMissingListEntryData,      "Missing attribute list entry data"},
    {kInvalidAttributeValueList, "Invalid attribute value list"},
    {kEmbeddedServiceError,      "Embedded service error"},
    {kVendorSpecificError,       "Vendor specific error"},
    {kInvalidParameter,          "Invalid parameter"},
    {kWriteOnceAlreadyWritten,   "Write-once value or medium already written"},
    {kInvalidReplyReceived,      "Invalid reply received"},
    {kBufferOverflow,            "Buffer overflow"},
    {kInvalidMessageFormat,      "Invalid message format"},
    {kKeyFailureInPath,          "Key failure in path"},
    {kPathSizeInvalid,           "Path size invalid"},
    {kUnexpectedAttributeInList, "Unexpected attribute in list"},
    {kInvalidMemberId,           "Invalid member ID"},
    {kMemberNotSettable,         "Member not settable"},
    {kGeneralError,              "General error"},
};

// Extended status words of the Connection Manager, which come with general status 0x01
// (also from an Unconnected Send that could not be routed).
inline constexpr CodeText kConnectionManagerExtendedTexts[] = {
    {0x0100, "Connection in use or duplicate Forward Open"},
    {0x0103, "Transport class and trigger combination not supported"},
    {0x0106, "Ownership conflict"},
    {0x0107, "Target connection not found"},
    {0x0108, "Invalid network connection parameter"},
    {0x0109, "Invalid connection size"},
    {0x0110, "Target for connection not configured"},
    {0x0111, "RPI not supported"},
    {0x0113, "Out of connections"},
    {0x0114, "Vendor ID or product code mismatch"},
    {0x0115, "Device type mismatch"},
    {0x0116, "Revision mismatch"},
    {0x0117, "Invalid produced or consumed application path"},
    {0x0118, "Invalid or inconsistent configuration application path"},
    {0x0119, "Non-listen only connection not opened"},
    {0x011A, "Target object out of connections"},
    {0x0203, "Connection timed out"},
    {0x0204, "Unconnected request timed out"},
    {0x0205, "Parameter error in unconnected request"},
    {0x0206, "Message too large for Unconnected Send"},
    {0x0207, "Unconnected acknowledge without reply"},
    {0x0301, "No buffer memory available"},
    {0x0302, "Network bandwidth not available for data"},
    {0x0303, "No consumed connection ID filter available"},
    {0x0311, "Port not available"},
    {0x0312, "Link address not valid"},
    {0x0315, "Invalid segment in connection path"},
    {0x0316, "Error in Forward Close service connection path"},
};

// Extended status words that controllers give with general status 0xFF to a tag service.
inline constexpr CodeText kTagServiceExtendedTexts[] = {
    {0x2101, "Keyswitch position prevents the service"},
    {0x2104, "Offset beyond the end of the tag"},
    {0x2105, "Access beyond the end of the tag"},
    {0x2107, "Data type does not match the tag"},
};

// Encapsulation commands, as a trace names them.
inline constexpr CodeText kEncapsulationCommandTexts[] = {
    {EncapsulationCommand::kNop,                "NOP"},
    {EncapsulationCommand::kListServices,       "ListServices"},
    {EncapsulationCommand::kListIdentity,       "ListIdentity"},
    {EncapsulationCommand::kListInterfaces,     "ListInterfaces"},
    {EncapsulationCommand::kRegisterSession,    "RegisterSession"},
    {EncapsulationCommand::kUnRegisterSession,  "UnRegisterSession"},
    {EncapsulationCommand::kSendRRData,         "SendRRData"},
    {EncapsulationCommand::kSendUnitData,       "SendUnitData"},
};

// Common packet format item types.
inline constexpr CodeText kCpfItemTexts[] = {
    {CpfItemType::kNullAddress,            "Null Address"},
    {CpfItemType::kListIdentity,           "CIP Identity"},
    {CpfItemType::kConnectedAddress,       "Connected Address"},
    {CpfItemType::kConnectedData,          "Connected Data"},
    {CpfItemType::kUnconnectedData,        "Unconnected Data"},
    {CpfItemType::kSocketAddressInfoOToT,  "Socket Address Info O->T"},
    {CpfItemType::kSocketAddressInfoTToO,  "Socket Address Info T->O"},
    {CpfItemType::kSequencedAddress,       "Sequenced Address"},
};

// Status of an encapsulation header (the answer of the adapter itself, before any CIP).
inline constexpr CodeText kEncapsulationStatusTexts[] = {
    {EncapsulationStatus::kSuccess,                      "Success"},
    {EncapsulationStatus::kInvalidCommand,               "Invalid or unsupported command"},
    {EncapsulationStatus::kInsufficientMemory,           "Insufficient memory"},
    {EncapsulationStatus::kIncorrectData,                "Incorrect data"},
    {EncapsulationStatus::kInvalidSessionHandle,         "Invalid session handle"},
    {EncapsulationStatus::kInvalidLength,                "Invalid length"},
    {EncapsulationStatus::kUnsupportedProtocolRevision,  "Unsupported protocol revision"},
};

// clang-format on

// The text of a code; nullopt when the table does not hold it.
std::optional<std::string_view> findCodeText(std::span<const CodeText> table, std::uint32_t code);

// The text of a code, or its raw value ("0x%02X", as many digits as a larger code needs)
// when the table does not hold it.
std::string codeText(std::span<const CodeText> table, std::uint32_t code);

// The text of a general status, "Unknown (0x%02X)" for one the table does not hold.
std::string generalStatusText(std::uint8_t status);

// The text of an extended status word as the general status it came with explains it.
std::optional<std::string_view> extendedStatusText(std::uint8_t generalStatus, std::uint16_t word);

// The text of an encapsulation status, "Unknown (0x%04X)" for one the table does not hold.
std::string encapsulationStatusText(std::uint32_t status);

}  // namespace quillmar::cip
