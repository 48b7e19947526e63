// The three commands of the worker thread (read every entry, write one, discover devices) and
// the completion messages they post to the main window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/address_range.h"
#include "core/cross_cycle_batch.h"
#include "core/request.h"
#include "core/viewer_options.h"
#include "eip/access_library.h"
#include "eip/library/codes/cip_codes.h"

namespace quillmar {

// kCloseConnection ends the session kept across read cycles (polling stopped).
// kAddDevice asks one host by unicast and adds its answer to the device list.
enum class CommandKind : std::int32_t {
  kRead = 0,
  kWrite = 1,
  kDiscover = 2,
  kCloseConnection = 3,
  kAddDevice = 4
};

// Completion messages posted to the main window, numbered from the first message number
// that the window layer leaves free for the program (the window checks that it agrees).
constexpr unsigned kWorkerMessageBase = 0x8000;
constexpr unsigned kMsgDiscoveryDone = kWorkerMessageBase + 1;
constexpr unsigned kMsgReadDone = kWorkerMessageBase + 2;
constexpr unsigned kMsgWriteDone = kWorkerMessageBase + 3;  // wParam: the entry index; lParam: a WriteOutcome
// A read cycle still under way: wParam entries of lParam are read. Sent only once a cycle has
// taken longer than kProgressAfterMilliseconds, then at most every kProgressEveryMilliseconds.
constexpr unsigned kMsgReadProgress = kWorkerMessageBase + 4;
constexpr std::uint32_t kProgressAfterMilliseconds = 500;
constexpr std::uint32_t kProgressEveryMilliseconds = 250;
// A range search under way: wParam addresses of lParam are asked (every
// kProgressEveryMilliseconds at most).
constexpr unsigned kMsgSearchProgress = kWorkerMessageBase + 5;
// An added host asked: wParam the key of its record in the device list (0: none), lParam an
// AddDeviceOutcome.
constexpr unsigned kMsgAddDeviceDone = kWorkerMessageBase + 6;
// The EDS folder has been read (off the window thread, see EdsLibraryLoader).
constexpr unsigned kMsgEdsLibraryRead = kWorkerMessageBase + 7;
enum class AddDeviceOutcome : std::int32_t { kAdded = 0, kSilent = 1, kUnknownHost = 2, kNotOffered = 3 };

constexpr std::uint32_t kDiscoveryTimeoutSeconds = 2;
// Entries handed to the device at once in a combined read cycle: a stop request is looked at
// between such runs, so it waits for at most a few packets' answers.
constexpr std::uint32_t kCombinedReadRun = 128;

// What the worker needs from the rest of the program. The functions are called on the
// worker thread and never wait for the window's.
struct WorkerContext {
  AccessLibrary* library = nullptr;
  Request* request = nullptr;
  // The request fields the window handed over last (it hands them whenever they change and
  // whenever it queues a read cycle); none: the entries stay as they are.
  std::function<std::optional<RequestFields>()> read_fields;
  // The options at the start of a command, all taken at one moment; none: the defaults.
  // A read cycle goes by keep_connection and combine_reads; a search asks search_range
  // address by address, or else broadcasts to broadcast_address.
  std::function<ViewerOptionValues()> options;
  // Whether polling runs: with keep_connection, the session then stays open from one read cycle
  // to the next at a period that CrossCycleBatch::KeepsAcross, held in cross_cycle_batch.
  std::function<bool()> polling;
  std::function<void(unsigned message, std::uintptr_t wparam, std::intptr_t lparam)> post;
  // True once the worker is asked to stop: a read cycle ends after the entry it is reading,
  // so closing the window waits for at most one time-out, not one per entry.
  std::function<bool()> stop_requested;
  CrossCycleBatch* cross_cycle_batch = nullptr;
  std::int32_t discovery_port = cip::kEtherNetIpPort;
  // The hosts added by hand: asked at every search and added to its devices when they answer.
  std::function<std::vector<HostAndPort>()> added_devices;
  // True once the user stops the search under way (a range search ends after its current
  // request; the answers gathered so far are kept).
  std::function<bool()> search_stop_requested;
};

// Runs one command (worker thread). A read or write copies the device's record while the
// device list is locked and talks to the device without the lock, so the window, which
// locks the list to show device information, never waits for a slow device.
// `write` is the write of a write command, made when the cell edit was committed.
// `host` is the host of an add-device command.
void RunCommand(const WorkerContext& context, CommandKind kind, const PendingWrite* write = nullptr,
                const HostAndPort* host = nullptr);

}  // namespace quillmar
