// The table of registered message names.
#include "ui/registered_messages.h"

#include <map>
#include <mutex>
#include <string>

namespace quillmar::ui {

// Looks a name up under a lock in a table kept for the whole run; a new name gets 0xC000 plus the
// table's size, so the third gets 0xC002.
unsigned RegisterMessage(std::u16string_view name) {
  static std::mutex mutex;
  static std::map<std::u16string, unsigned, std::less<>> numbers;
  std::lock_guard lock(mutex);
  const auto found = numbers.find(name);
  if (found != numbers.end()) return found->second;
  const unsigned number = 0xC000u + static_cast<unsigned>(numbers.size());
  numbers.emplace(std::u16string(name), number);
  return number;
}

}  // namespace quillmar::ui
