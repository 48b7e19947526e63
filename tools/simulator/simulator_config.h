// Everything a simulated device is made of: where it listens, who it says it is, its data and faults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "eip/library/api/cip_data_types.h"
#include "eip/library/wire/route_path.h"
#include "tools/simulator/commissioning_objects.h"
#include "tools/simulator/io_adapter_config.h"
#include "tools/simulator/tag_directory_config.h"

namespace quillmar::simulator {

struct DeviceIdentity {
  std::uint16_t vendorId = 1;
  std::uint16_t deviceType = 12;  // communications adapter
  std::uint16_t productCode = 1;
  std::uint8_t revisionMajor = 1;
  std::uint8_t revisionMinor = 1;
  std::uint16_t status = 0;
  std::uint32_t serialNumber = 1;
  std::string productName = "Quillmar Simulated Adapter";  // any bytes, up to 255
  std::uint8_t state = 3;  // operational
};

struct TagDefinition {
  std::string name;
  CipDataTypeCode type = CIP_TYPE_DINT;
  std::uint16_t elementCount = 1;
  std::vector<std::uint8_t> values;  // elementCount * size bytes, little-endian; zero-filled if short
  // Sizes of the dimensions of an array addressed by more than one index ("Grid[1,2]"); their
  // product is elementCount. Empty: one dimension of elementCount elements.
  std::vector<std::uint32_t> dimensions = {};
  // A structure when structureSize is not 0: each element is that many bytes, and answers
  // carry 0xA0 0x02 and the handle in place of a type code (type is then not used).
  std::uint16_t structureHandle = 0;
  std::size_t structureSize = 0;
};

struct AttributeDefinition {
  std::uint16_t classId = 0;
  std::uint16_t instanceId = 0;
  std::uint16_t attributeId = 0;
  std::vector<std::uint8_t> value;
  bool settable = true;
};

// How the answers to SendRRData (and, where it applies, ListIdentity) are spoiled on purpose.
enum class ReplyCorruption {
  kNone,
  kTruncated,              // half the reply, then the connection is closed
  kLyingLength,            // the encapsulation length field is 4 short of the data sent
  kMalformedCpf,           // the data item's length runs past the end of the packet
  kShortResponse,          // a Message Router response of three bytes
  kLyingAdditionalStatus,  // says 10 additional status words, sends none
  kMissingDataItem,        // only the null address item
  kWrongSessionHandle,     // the answer carries another session handle
  kEncapsulationStatus,    // SendRRData is refused in the encapsulation header (Incorrect data)
  kWrongService,           // the answer is the reply to another service (Set Attribute Single's,
                           // or Get Attribute Single's to a Set)
  kRepeatedAnswer,         // every answer is sent once more a few milliseconds later, as by an
                           // adapter that repeats itself
};

std::optional<ReplyCorruption> replyCorruptionFromName(const std::string& name);

struct Faults {
  bool silent = false;              // read requests, never answer (TCP and UDP)
  // ListIdentity datagrams are read and dropped, as behind a filter that passes only TCP;
  // ListIdentity on a TCP connection is still answered.
  bool silentOnUdp = false;
  unsigned delayMilliseconds = 0;   // before every answer (TCP and UDP)
  ReplyCorruption corruption = ReplyCorruption::kNone;
  std::uint8_t forcedGeneralStatus = 0;  // when not 0, every CIP answer carries it (data kept)
  // After UnRegisterSession the connection stays open until the client closes it, as some
  // adapters do, instead of being closed by the device first.
  bool keepOpenAfterUnregister = false;
  // After answering a CIP request with a general status other than 0 the connection is
  // closed, as some adapters do after any fault.
  bool closeAfterErrorStatus = false;
  // The Multiple Service Packet is answered with "Service not supported", as by an adapter
  // that does not know it.
  bool refuseMultipleService = false;
  // Datagrams of assorted broken kinds sent with every discovery answer, the good answer
  // among them (see MalformedAnswerKind).
  unsigned malformedAnswers = 0;
};

// How the simulated device behaves as a controller: the route its Unconnected Send and
// Forward Open must carry, whether it serves tags without a connection, its connection limits.
struct ControllerConfig {
  // The route to our CPU: 1,0 by default (slot 0 of the backplane), `none` for a device
  // without a backplane that takes no Unconnected Send at all (only direct requests).
  eip::RoutePath route = eip::RoutePath::backplaneSlotZero();
  // Tag requests that do not come on a connection are answered "Service not supported".
  bool connectedTagsOnly = false;
  bool refuseLargeForwardOpen = false;     // 0x5B answered "Service not supported"
  std::uint16_t maxConnectionSize = 4002;  // a larger Forward Open gets 0x01/0x0109 naming it
  std::size_t maxConnections = 8;          // one more gets 0x01/0x0113
  // 0: each connection times out after its RPI times its multiplier without a message.
  unsigned connectionTimeoutMilliseconds = 0;
  // Every connected answer is preceded by a copy of the one before it (a late duplicate).
  bool staleConnectedAnswers = false;
};

struct SimulatorConfig {
  std::string bindAddress = "127.0.0.1";  // TCP listens here; must be a loopback address
  std::uint16_t tcpPort = 0;              // 0: any free port
  // UDP port for ListIdentity, bound on all addresses so that loopback broadcasts arrive;
  // answers go to loopback senders only. nullopt: no discovery. 0: any free port.
  std::optional<std::uint16_t> udpPort;
  std::string advertisedAddress;          // empty: bindAddress
  std::uint16_t advertisedPort = 0;       // 0: the TCP port actually bound
  DeviceIdentity identity;
  // Each search is answered as if by this many devices: one datagram each, all advertising
  // this simulator, serial numbers counting up from identity.serialNumber.
  std::uint32_t identitiesPerSearch = 1;
  // How many of the newest received packets are kept for receivedPackets() and the like. 0,
  // the default, keeps none: a simulator serving a long full-speed poll (the demo device,
  // the simulator program) must not grow with every packet. Tests ask for a record.
  std::size_t recordedPacketLimit = 0;
  std::vector<TagDefinition> tags;
  std::vector<AttributeDefinition> attributes;
  Faults faults;
  // The commissioning objects; none: the device has none of them.
  std::optional<CommissioningConfig> commissioning;
  ControllerConfig controller;
  // The controller's tag directory (Symbol and Template objects) beside the tag table.
  TagDirectoryConfig directory;
  IoAdapterConfig io;  // class 1 I/O: only when it has connection points
};

// Reads command-line options (also used, without the leading dashes, one per line, by
// --config files). Returns an error text, empty on success.
std::string applyOptions(const std::vector<std::string>& arguments, SimulatorConfig& config);
std::string applyConfigFile(const std::string& path, SimulatorConfig& config);

// "Speed:DINT[4]=1,2,3", "Grid:INT[2,3]", "Text:STRING=some text", "Blob:STRUCT(1234)=0A0B0C"
// (a structure of handle 0x1234 and the hex bytes of one element), and "100/1/3=0A0B" (":ro" after the
// attribute id makes it read-only).
std::optional<TagDefinition> parseTagDescription(const std::string& description);
std::optional<AttributeDefinition> parseAttributeDescription(const std::string& description);

// Bytes of one element of a tag; 1 for a type code the data type table does not hold, so
// that a tag made in code with such a type still keeps and answers its bytes.
std::size_t tagElementSize(CipDataTypeCode type);
// Bytes of one element of this tag: a structure's size, else its type's.
std::size_t tagElementSize(const TagDefinition& tag);

std::string usageText();

}  // namespace quillmar::simulator
