// `quillmar-cli io`: one class 1 connection opened, its input packets printed, closed again.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::cli {

// `words` start with "io". Returns the exit status.
int RunIoCommand(const std::vector<std::string>& words, std::u16string_view library_folder, std::ostream& out,
                 std::ostream& err);

}  // namespace quillmar::cli
