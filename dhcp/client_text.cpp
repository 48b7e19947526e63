// Escaping the texts clients send before they are shown.
#include "dhcp/client_text.h"

#include <cstdio>

namespace quillmar::dhcp {

std::string PrintableClientText(const std::string& sent) {
  std::string shown;
  for (const char c : sent) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      shown += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    }
  }
  return shown;
}

}  // namespace quillmar::dhcp
