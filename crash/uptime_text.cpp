// How long the process has run, as the problem report writes it.
#include "crash/uptime_text.h"

namespace quillmar {

void AppendUptime(SignalSafeText& text, std::uint64_t seconds) {
  const std::uint64_t hours = seconds / 3600;
  const std::uint64_t minutes = seconds / 60 % 60;
  const std::uint64_t rest = seconds % 60;
  if (hours > 0) {
    text.Decimal(hours).Text(":").Decimal(minutes, 2, '0').Text(":").Decimal(rest, 2, '0');
  } else if (minutes > 0) {
    text.Decimal(minutes).Text(":").Decimal(rest, 2, '0');
  } else {
    text.Decimal(rest).Text(" sec");
  }
}

}  // namespace quillmar
