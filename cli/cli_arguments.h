// The command line of quillmar-cli: one command, its target and its options, or a usage error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/epath_byte_order.h"
#include "eip/library/codes/cip_codes.h"

namespace quillmar::cli {

enum class CommandKind { kNone, kDiscover, kRead, kWrite, kPoll };
// kJsonLines: one JSON object per row; kInflux: the line protocol of time series databases.
enum class OutputFormat { kTable, kCsv, kJson, kJsonLines, kInflux };
// How a written text is read: as a number of the row's type (the type its answer names, or the
// one --as states), or as one of the three value columns an edited cell offers.
enum class ValueNotation { kTyped, kHex, kDec, kFloat };

// The request fields as they were given; none: not given.
struct FieldOptions {
  std::optional<std::string> service;
  std::optional<std::string> class_text;
  std::optional<std::string> instance;
  std::optional<std::string> attribute;
  std::optional<std::string> tag;
  std::optional<std::string> count;

  bool tag_form() const { return tag.has_value(); }
  bool any() const { return service || class_text || instance || attribute || tag || count; }
};

// One device of a command and the request read from it.
struct HostRequest {
  std::string host;
  std::uint16_t port = cip::kEtherNetIpPort;
  FieldOptions fields;

  // How output names the device: "HOST", or "HOST:PORT" when the port is not the standard one.
  std::string Label() const;
};

// A poll of more devices than this is refused: each costs a connection and, up to the worker
// bound, a thread.
constexpr std::size_t kMaxHosts = 1024;
// Devices polled side by side unless --workers says otherwise, and the most it may say.
constexpr std::uint32_t kDefaultWorkers = 32;
constexpr std::uint32_t kMaxWorkers = 256;

struct CliArguments {
  CommandKind command = CommandKind::kNone;
  bool help = false;
  bool version = false;
  OutputFormat format = OutputFormat::kTable;
  std::uint32_t timeout_seconds = 0;  // 0: the command's own default
  // Every packet of the command saved to this pcapng file; none: no trace.
  std::optional<std::string> trace_file;

  // discover
  std::string broadcast = "255.255.255.255";
  std::uint16_t discovery_port = cip::kEtherNetIpPort;
  // Hosts asked one by one by unicast ("HOST" or "HOST:PORT", port default discovery_port),
  // and an address range ("A-B" or CIDR) asked address by address; either replaces the
  // broadcast.
  std::vector<std::string> discover_hosts;
  std::optional<std::string> discover_range;

  // read, write, poll: the devices in the order given (read and write take one), each with the
  // fields of the command line, or with its own fields from --requests once that is read.
  std::vector<HostRequest> hosts;
  FieldOptions fields;
  // poll: a JSON file of devices with their own fields, in place of HOST arguments and fields.
  std::optional<std::string> requests_file;
  // poll: how many devices are read at the same time (0: up to kDefaultWorkers).
  std::uint32_t workers = 0;
  std::optional<std::string> value;
  ValueNotation notation = ValueNotation::kTyped;
  // write: the CIP data type --as states (BOOL, SINT, INT, DINT or REAL); none: the answer's.
  std::optional<std::uint16_t> value_type;
  std::uint32_t period_milliseconds = 1000;
  std::optional<std::uint32_t> cycles;  // poll: none means until interrupted
  bool keep_connection = false;
  // An EDS file whose parameter names and assemblies name the rows; without it the file of
  // the EDS folder that matches the device's identity, if any.
  std::optional<std::string> eds_file;
  // How EPath values of 1, 2 or 4 bytes are read and written; none: the user's setting.
  std::optional<EPathByteOrder> byte_order;
  // read, write, poll: each cycle's reads travel together where the device takes it.
  bool combine_reads = true;
  // read, write, poll: the devices' route ("1,3", "2,10.1.2.3,1,0", "none"; none given: the
  // default) and how their requests travel (ETHERNETIP_MESSAGING_*: 0 automatic, 1 connected,
  // 2 unconnected).
  std::optional<std::string> route;
  std::int32_t messaging = 0;
};

struct ParsedArguments {
  CliArguments arguments;
  std::string error;  // a usage error: one line, empty when the line was understood
};

// Reads `quillmar-cli COMMAND [TARGET] [OPTIONS]`; options take "--name value" or
// "--name=value". The fields take exactly what the window's fields take (lists, ranges, hex).
ParsedArguments ParseArguments(const std::vector<std::string>& words);

// "HOST" or "HOST:PORT" into `request`; a usage error, or empty.
std::string ParseTarget(const std::string& target, HostRequest& request);

// Whether the fields make a request: one form, every field a number or range read whole. A
// usage error naming the field as `field_prefix` + its name ("--class"), or empty.
std::string CheckFields(const FieldOptions& fields, const std::string& field_prefix);

// The devices of a poll: at least one, at most kMaxHosts, none named twice. A usage error, or empty.
std::string CheckHosts(const std::vector<HostRequest>& hosts);

// The usage text of a command (kNone: the overview of all commands).
std::string UsageText(CommandKind command);

}  // namespace quillmar::cli
