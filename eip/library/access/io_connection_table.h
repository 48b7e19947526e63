// The process's open I/O connections by handle, with their endpoints and what closing each needs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "eip/library/access/io_connection.h"
#include "eip/library/access/io_endpoint.h"
#include "eip/library/access/io_forward_open_exchange.h"

namespace quillmar::eip {

class IoConnectionTable {
 public:
  struct Entry {
    std::shared_ptr<IoConnection> connection;
    std::shared_ptr<IoEndpoint> endpoint;
    IoCloseTicket ticket;
  };

  static IoConnectionTable& shared();

  // 0 when the table is full (ETHERNETIP_IO_MAX_CONNECTIONS).
  std::int32_t add(Entry entry);
  std::shared_ptr<IoConnection> find(std::int32_t handle);
  // Removes and returns the entry; nullopt for an unknown handle.
  std::optional<Entry> take(std::int32_t handle);
  std::vector<std::int32_t> handles();

 private:
  std::mutex mutex_;
  std::map<std::int32_t, Entry> entries_;
  std::int32_t next_ = 1;
};

// Idle, Forward Close and release; used by EtherNetIP_IoClose and on unload.
bool closeIoConnection(IoConnectionTable::Entry entry, std::uint64_t timeoutMilliseconds);
void closeAllIoConnections(std::uint64_t timeoutMilliseconds) noexcept;

}  // namespace quillmar::eip
