// Handles of the open I/O connections, and closing one.
#include "eip/library/access/io_connection_table.h"

#include <vector>

namespace quillmar::eip {

IoConnectionTable& IoConnectionTable::shared() {
  static IoConnectionTable table;
  return table;
}

std::int32_t IoConnectionTable::add(Entry entry) {
  std::lock_guard lock(mutex_);
  if (entries_.size() >= ETHERNETIP_IO_MAX_CONNECTIONS) return 0;
  while (next_ <= 0 || entries_.count(next_)) next_ = next_ <= 0 ? 1 : next_ + 1;
  const std::int32_t handle = next_++;
  entries_.emplace(handle, std::move(entry));
  return handle;
}

std::shared_ptr<IoConnection> IoConnectionTable::find(std::int32_t handle) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(handle);
  return found == entries_.end() ? nullptr : found->second.connection;
}

std::optional<IoConnectionTable::Entry> IoConnectionTable::take(std::int32_t handle) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(handle);
  if (found == entries_.end()) return std::nullopt;
  Entry entry = std::move(found->second);
  entries_.erase(found);
  return entry;
}

std::vector<std::int32_t> IoConnectionTable::handles() {
  std::lock_guard lock(mutex_);
  std::vector<std::int32_t> all;
  for (const auto& [handle, entry] : entries_) all.push_back(handle);
  return all;
}

bool closeIoConnection(IoConnectionTable::Entry entry, std::uint64_t timeoutMilliseconds) {
  // The device sees Idle before the connection goes, so its outputs reach their idle state
  // even if the Forward Close does not arrive.
  if (auto idle = entry.connection->finalIdleDatagram()) entry.endpoint->sendNow(*entry.connection, *idle);
  entry.endpoint->remove(entry.connection);
  entry.connection->markClosed();
  const IoConnectionSetup& setup = entry.connection->setup();
  if (setup.multicast) entry.endpoint->leaveGroup(setup.t2oAddress, setup.t2oPort);
  return IoForwardOpenExchange::close(entry.ticket, timeoutMilliseconds);
}

void closeAllIoConnections(std::uint64_t timeoutMilliseconds) noexcept {
  IoConnectionTable& table = IoConnectionTable::shared();
  for (const std::int32_t handle : table.handles()) {
    try {
      if (auto entry = table.take(handle)) closeIoConnection(std::move(*entry), timeoutMilliseconds);
    } catch (...) {
      // Closing the rest matters more than a device that went away.
    }
  }
}

}  // namespace quillmar::eip
