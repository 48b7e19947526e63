// The table of class 3 connections: opening, reuse, one re-open after a drop, idle and final close.
#include "eip/library/access/connection_manager.h"

#include <random>
#include <vector>

#include "eip/library/access/eip_error.h"
#include "eip/library/codes/cip_codes.h"

namespace quillmar::eip {

namespace {

// The Message Router of the device at the end of the route: what a class 3 connection reaches.
const std::vector<std::uint8_t> kMessageRouter{cip::kLogicalClass8, 0x02, cip::kLogicalInstance8, 0x01};

std::uint64_t keyOf(std::uint32_t address, std::uint16_t port) {
  return (static_cast<std::uint64_t>(address) << 16) | port;
}

std::vector<std::uint8_t> connectionPath(const RoutePath& route) {
  auto segments = route.encode();
  if (!segments) throw EipError("route cannot be encoded", FailureKind::kBadArguments);
  segments->insert(segments->end(), kMessageRouter.begin(), kMessageRouter.end());
  return *segments;
}

}  // namespace

ConnectionManager& ConnectionManager::shared() {
  static ConnectionManager manager;
  return manager;
}

void ConnectionManager::setOriginator(std::uint16_t vendorId, std::uint32_t serialNumber) {
  std::lock_guard lock(mutex_);
  vendorId_ = vendorId;
  originatorSerial_ = serialNumber;
  seeded_ = true;
}

ConnectionIdentity ConnectionManager::nextIdentity() {
  std::lock_guard lock(mutex_);
  if (!seeded_ || nextConnectionId_ == 0) {
    std::random_device random;
    if (!seeded_) originatorSerial_ = random();
    nextSerial_ = static_cast<std::uint16_t>(random());
    nextConnectionId_ = random() | 1u;
    seeded_ = true;
  }
  // Every connection gets a serial number and an id of its own, also after a re-open: a
  // target that still holds the dropped one must not take the new one for a duplicate.
  ConnectionIdentity identity;
  identity.triad = {.connectionSerial = nextSerial_++,
                    .originatorVendorId = vendorId_,
                    .originatorSerial = originatorSerial_};
  identity.targetToOriginatorId = nextConnectionId_++;
  if (nextConnectionId_ == 0) nextConnectionId_ = 1;
  return identity;
}

std::shared_ptr<ConnectionManager::Device> ConnectionManager::device(std::uint32_t address,
                                                                     std::uint16_t port, bool create) {
  std::lock_guard lock(mutex_);
  auto& slot = devices_[keyOf(address, port)];
  if (!slot && create) slot = std::make_shared<Device>();
  if (!slot) devices_.erase(keyOf(address, port));
  return slot;
}

MessageRouterResponse ConnectionManager::send(const RoutedTarget& target, std::uint32_t address,
                                              std::uint16_t port, const RoutePath& route,
                                              std::span<const std::uint8_t> request, RequestEffect effect) {
  closeIdle(Clock::now());
  const std::shared_ptr<Device> entry = device(address, port, true);
  std::lock_guard lock(entry->mutex);
  if (entry->connection && entry->routeText != route.text()) entry->connection.reset();
  bool reopened = false;
  if (entry->connection && !entry->connection->usable()) {
    entry->connection.reset();
    reopened = true;
  }
  auto openConnection = [&]() -> std::optional<MessageRouterResponse> {
    auto opening = ConnectedSession::open(target.address, target.port, target.timeoutMilliseconds,
                                          connectionPath(route), nextIdentity());
    if (opening.refusal) return opening.refusal;
    entry->connection = std::move(opening.connection);
    entry->routeText = route.text();
    startIdleCloser();
    return std::nullopt;
  };
  const bool fresh = !entry->connection;
  if (fresh) {
    if (auto refusal = openConnection()) return *refusal;
  }
  try {
    return entry->connection->send(request, target.timeoutMilliseconds);
  } catch (const EipError& error) {
    entry->connection.reset();
    const bool mayRepeat = effect == RequestEffect::kReads && !fresh && !reopened &&
                           error.kind() == FailureKind::kConnectionClosed;
    if (!mayRepeat) throw;
  }
  if (auto refusal = openConnection()) return *refusal;
  try {
    return entry->connection->send(request, target.timeoutMilliseconds);
  } catch (...) {
    entry->connection.reset();
    throw;
  }
}

std::optional<std::uint16_t> ConnectionManager::connectionSize(std::uint32_t address, std::uint16_t port) {
  const std::shared_ptr<Device> entry = device(address, port, false);
  if (!entry) return std::nullopt;
  std::lock_guard lock(entry->mutex);
  if (!entry->connection) return std::nullopt;
  return entry->connection->connectionSize();
}

void ConnectionManager::close(std::uint32_t address, std::uint16_t port) {
  const std::shared_ptr<Device> entry = device(address, port, false);
  if (!entry) return;
  std::lock_guard lock(entry->mutex);
  entry->connection.reset();
}

void ConnectionManager::closeAll() {
  std::vector<std::shared_ptr<Device>> all;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, entry] : devices_) all.push_back(entry);
  }
  for (const auto& entry : all) {
    std::lock_guard lock(entry->mutex);
    entry->connection.reset();
  }
}

void ConnectionManager::startIdleCloser() {
  std::lock_guard lock(closerMutex_);
  if (closer_.joinable() || closerStopping_) return;
  closer_ = std::thread([this] { closeWhileIdle(); });
}

void ConnectionManager::closeWhileIdle() {
  std::unique_lock lock(closerMutex_);
  while (!closerStopping_) {
    closerWake_.wait_for(lock, std::chrono::seconds(1));
    if (closerStopping_) break;
    lock.unlock();
    closeIdle(Clock::now());
    lock.lock();
  }
}

void ConnectionManager::stopIdleCloser() {
  std::thread closer;
  {
    std::lock_guard lock(closerMutex_);
    closerStopping_ = true;
    closer = std::move(closer_);
  }
  closerWake_.notify_all();
  if (closer.joinable()) closer.join();
}

void ConnectionManager::shutDown() {
  stopIdleCloser();
  closeAll();
  std::lock_guard lock(closerMutex_);
  closerStopping_ = false;
}

ConnectionManager::~ConnectionManager() {
  stopIdleCloser();
  for (auto& [key, entry] : devices_) {
    std::lock_guard lock(entry->mutex);
    static_cast<void>(entry->connection.release());
  }
}

void ConnectionManager::closeIdle(Clock::time_point now) {
  std::vector<std::shared_ptr<Device>> all;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, entry] : devices_) all.push_back(entry);
  }
  for (const auto& entry : all) {
    // A device busy with a call is in use, not idle.
    std::unique_lock lock(entry->mutex, std::try_to_lock);
    if (lock.owns_lock() && entry->connection && now - entry->connection->lastUsed() >= kIdleClose)
      entry->connection.reset();
  }
}

}  // namespace quillmar::eip
