// The options of `quillmar-cli io`: which class 1 connection to open and how to show its packets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "eip/library/api/ethernetip_io.h"

namespace quillmar {
struct EdsConnection;
}

namespace quillmar::cli {

struct IoArguments {
  std::string host;
  std::int32_t port = 44818;
  std::int32_t connection_type = EtherNetIP_IoExclusiveOwner;
  std::uint16_t t2o_instance = 0;
  std::uint16_t t2o_size = 0;
  std::optional<std::uint16_t> o2t_instance;
  std::uint16_t o2t_size = 0;
  std::uint16_t config_instance = 0;
  std::vector<std::uint8_t> config_data;
  double rpi_milliseconds = 10;
  bool multicast = false;
  std::vector<std::uint8_t> output;
  bool run = false;
  std::string local_address;
  double seconds = 10;
  bool jsonl = false;
  bool help = false;
  // --eds FILE --connection-name NAME: what the options above leave open comes from there.
  std::string eds_file;
  std::string connection_name;
  bool have_t2o = false;
  bool have_connection = false;
  bool have_rpi = false;
};

struct ParsedIoArguments {
  IoArguments arguments;
  std::string error;  // empty when the command line is good
};

// `words` start with "io". The options as given; CompleteIoArguments checks them as a whole.
ParsedIoArguments ParseIoArguments(const std::vector<std::string>& words);
// Fills in from the EDS connection (when not null) what the options left open, then checks
// the whole: an error text, empty when the connection can be opened as asked.
std::string CompleteIoArguments(IoArguments& arguments, const EdsConnection* connection);
std::string IoUsageText();

}  // namespace quillmar::cli
