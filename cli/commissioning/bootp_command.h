// `quillmar-cli bootp`: the BOOTP/DHCP server on one interface, one row per request and answer.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::cli {

// `words` are the words after "bootp". Exit 0 after serving, 1 when the server could not start
// (or, with --then-static, the access library could not be loaded), 2 for a usage error.
// `library_folder` holds the access library that --then-static sends through.
int RunBootpCommand(const std::vector<std::string>& words, std::u16string_view library_folder,
                    std::ostream& out, std::ostream& err);

std::string BootpUsage();

}  // namespace quillmar::cli
