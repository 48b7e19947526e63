// A text a client sent (vendor class, host name) made safe to print: any byte.
#pragma once

#include <string>

namespace quillmar::dhcp {

// Printable ASCII stays; every other byte becomes "\xNN", so that a client cannot move the
// cursor of a terminal or break a line of output.
std::string PrintableClientText(const std::string& sent);

}  // namespace quillmar::dhcp
