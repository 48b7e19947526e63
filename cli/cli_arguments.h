// The command line of quillmar-cli: one command, its target and its options, or a usage error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/epath_byte_order.h"
#include "eip/library/cip_codes.h"

namespace quillmar::cli {

enum class CommandKind { kNone, kDiscover, kRead, kWrite, kPoll };
enum class OutputFormat { kTable, kCsv, kJson };
// The value column a written text is read as, the same three an edited cell offers.
enum class ValueNotation { kHex, kDec, kFloat };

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

  // read, write, poll
  std::string host;
  std::uint16_t port = cip::kEtherNetIpPort;
  std::optional<std::string> service;
  std::optional<std::string> class_text;
  std::optional<std::string> instance;
  std::optional<std::string> attribute;
  std::optional<std::string> tag;
  std::optional<std::string> count;
  std::optional<std::string> value;
  ValueNotation notation = ValueNotation::kDec;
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

  bool tag_form() const { return tag.has_value(); }
};

struct ParsedArguments {
  CliArguments arguments;
  std::string error;  // a usage error: one line, empty when the line was understood
};

// Reads `quillmar-cli COMMAND [TARGET] [OPTIONS]`; options take "--name value" or
// "--name=value". The fields take exactly what the window's fields take (lists, ranges, hex).
ParsedArguments ParseArguments(const std::vector<std::string>& words);

// The usage text of a command (kNone: the overview of all commands).
std::string UsageText(CommandKind command);

}  // namespace quillmar::cli
