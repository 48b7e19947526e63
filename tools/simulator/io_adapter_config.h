// What the simulated adapter offers for class 1 I/O: assemblies, connection points, mirrored and moving data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmar::simulator {

struct IoAssembly {
  std::uint16_t instance = 0;
  std::uint16_t size = 0;          // 0: a heartbeat point
  std::vector<std::uint8_t> data;  // size bytes
};

enum class IoPointKind { kExclusiveOwner, kInputOnly, kListenOnly };

// One connection the adapter accepts: consumed (O->T) and produced (T->O) assembly instances,
// and the configuration instance its path names (any when not given).
struct IoConnectionPoint {
  IoPointKind kind = IoPointKind::kExclusiveOwner;
  std::uint16_t o2tInstance = 0;
  std::uint16_t t2oInstance = 0;
  std::optional<std::uint16_t> configInstance;
};

struct IoAdapterConfig {
  std::vector<IoAssembly> assemblies;
  std::vector<IoConnectionPoint> points;
  // An input assembly that shows the outputs applied (zero while Idle) from a byte offset on.
  struct Mirror {
    std::uint16_t output = 0;
    std::uint16_t input = 0;
    std::uint16_t offset = 0;
  };
  std::vector<Mirror> mirrors;
  // Input assemblies whose first four bytes count the packets produced.
  std::vector<std::uint16_t> moving;
  // UDP port for I/O datagrams on the simulator's address; 0: any free port (named to the
  // originator in the Forward Open reply). The standard port is 2222.
  std::uint16_t ioPort = 2222;

  bool enabled() const { return !points.empty(); }
  const IoAssembly* assembly(std::uint16_t instance) const;
};

// nullopt: not an I/O option; an empty text: taken; else the error.
std::optional<std::string> applyIoOption(const std::string& option, const std::string& value,
                                         IoAdapterConfig& config);
std::string ioUsageText();

}  // namespace quillmar::simulator
