// The I/O connections an EDS file offers in its [Connection Manager] section, ready to open by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar {

enum class EdsConnectionKind { kExclusiveOwner, kInputOnly, kListenOnly, kOther };

// One "ConnectionN = ..." entry with its references to [Params] and [Assembly] resolved.
struct EdsConnection {
  std::uint32_t number = 0;
  std::string name;
  std::uint32_t trigger_transport = 0;
  std::uint32_t parameters = 0;
  EdsConnectionKind kind = EdsConnectionKind::kOther;
  std::optional<std::uint32_t> o2t_rpi_microseconds;
  std::optional<std::uint32_t> t2o_rpi_microseconds;
  std::optional<std::uint32_t> o2t_size;  // data bytes, without run/idle header or sequence count
  std::optional<std::uint32_t> t2o_size;
  // From the path: the configuration instance, the consumed (O->T) and produced (T->O) points.
  std::optional<std::uint16_t> config_instance;
  std::optional<std::uint16_t> o2t_instance;
  std::optional<std::uint16_t> t2o_instance;
  bool t2o_multicast_only = false;  // the T->O type allows multicast but not point-to-point
};

// The connections of an EDS text in file order; entries that cannot be used (a path of
// symbols, a missing size) are left out with a line in `problems`.
std::vector<EdsConnection> ReadEdsConnections(std::string_view text,
                                              std::vector<std::string>* problems = nullptr);

// The first connection named exactly `name`.
const EdsConnection* FindEdsConnection(const std::vector<EdsConnection>& connections, std::string_view name);

}  // namespace quillmar
