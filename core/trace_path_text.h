// The segments of a CIP path (logical, port, symbolic, data) as the trace shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/trace_field_reader.h"

namespace quillmar {

struct TracePath {
  std::string text;
  std::optional<std::uint32_t> class_id;  // the first class segment's value
  std::optional<std::uint32_t> instance_id;
};

// Reads `size` bytes of path, one field per segment under `name`, and returns the path as one
// text ("class 0x02, instance 1", "port 1 address 0", "\"EngineSpeed\""). A segment this
// does not know or that runs past the path ends the path as malformed.
TracePath ReadTracePath(TraceFieldReader& in, std::size_t size, const char* name);

}  // namespace quillmar
