// A moment as the rows' time stamp: ISO 8601 local time with milliseconds and the offset from UTC.
#pragma once

#include <chrono>
#include <string>

namespace quillmar::cli {

// "2024-05-01T13:45:07.123+02:00".
std::string IsoTime(std::chrono::system_clock::time_point moment);

}  // namespace quillmar::cli
