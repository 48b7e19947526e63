// `quillmar-cli bootp`: the BOOTP/DHCP server on one interface, one row per request and answer.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quillmar::cli {

// `words` are the words after "bootp". Exit 0 after serving, 1 when the server could not start,
// 2 for a usage error.
int RunBootpCommand(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

std::string BootpUsage();

}  // namespace quillmar::cli
