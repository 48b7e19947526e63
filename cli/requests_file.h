// The devices of a poll with their own request fields, read from a JSON file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli_arguments.h"

namespace quillmar::cli {

// A file larger than this is refused unread: a thousand devices with long field texts fit
// many times over, and nothing from outside is kept in memory unbounded.
constexpr std::uintmax_t kMaxRequestsFileBytes = 1u << 20;

// Reads `path`: a JSON array of objects, one per device, each with "host" ("HOST" or
// "HOST:PORT") and the fields "service", "class", "instance", "attribute" or "tag", "count"
// (text as the options take it, or a whole number). Fills `hosts` and returns empty, or
// returns one line that names the file, the request (counted from 1) and what is wrong.
std::string ReadRequestsFile(const std::string& path, std::vector<HostRequest>& hosts);

}  // namespace quillmar::cli
