// The main window's settings under "Software\Brevanta\Quillmar": read at start, written at shutdown.
#pragma once

#include <cstdint>
#include <vector>

#include "core/request_texts.h"
#include "storage/setting_table.h"
#include "storage/settings_store.h"
#include "text/wide_string.h"

namespace quillmar {

// Bits of the main window flags.
constexpr std::uint32_t kFlagEPathForm = 0x1;
constexpr std::uint32_t kFlagCheckUpdates = 0x2;
constexpr std::uint32_t kFlagStartPolling = 0x4;
// Only these bits are stored; higher bits are left to the running program.
constexpr std::uint32_t kStoredFlagsMask = 0xFFFF;

// Each stored value's key, first-start value and bounds are written once, in its row of the
// program's settings table (storage/setting_table.h); the constructor applies them all.
struct MainSettings {
  std::uint32_t flags{};
  std::uint32_t refresh_milliseconds{};
  // "EPathByteOrder": on shows and writes EPath values in CIP order (least significant byte
  // first), off most significant byte first. A value of its own, not a flag bit, so that the
  // stored flags keep their meaning for every version.
  bool epath_cip_order{};
  RequestTexts request;  // stored as "Service", "Class", "Object", "Attribute", "Tag", "Count"
  WideString broadcast_address;
  // "KeepConnection": on when a read cycle keeps one connection open (where the access
  // library offers it). A value of its own, so that the flags keep only their own bits.
  bool keep_connection{};
  // "TracePane": on when the packet trace pane is shown; "TracePaneHeight" its height in pixels.
  bool trace_pane{};
  std::uint32_t trace_pane_height{};
  // "CombineReads": on when a read cycle hands its reads to the device together, so that
  // they travel in as few messages as fit where the device takes it. On unless turned off.
  bool combine_reads{};
  // "SearchRange": the addresses a search asks one by one ("A-B" or CIDR) instead of the
  // broadcast; empty (the default, and what a stored range that does not read becomes): the
  // broadcast search.
  WideString search_range;
  // "AddedDevices": the hosts added by hand, "host:port;host:port" (see ReadAddedDevices);
  // asked at every search. Entries that do not read are dropped when the settings are read.
  // An entry may carry the device's route and messaging: "host:port|route|messaging".
  WideString added_devices;
  // "DeviceReach": the route and messaging chosen for found devices, entries as above.
  WideString device_reach;
  // "Messaging": how a device without a choice of its own is reached (0 automatic, 1 connected,
  // 2 unconnected).
  std::uint32_t messaging{};
  // "OriginatorVendorId", "OriginatorSerial": our originator in Forward Opens; 0: the library's own.
  std::uint32_t originator_vendor_id{};
  std::uint32_t originator_serial{};
  // "DownloadLimit": the largest file an update may fetch, in MiB (1 to 4096; a stored value
  // outside reads as the first-start value, 256).
  std::uint32_t download_limit_mib{};
  WideString placement;                 // "Main"
  std::vector<std::uint8_t> data_view;  // "DataView", empty when none was stored

  // First-start values.
  MainSettings();
  // Missing values keep their defaults. `data_view_size` is the size a stored column
  // layout must have to be used; a layout of `older_data_view_size` (stored before the table
  // gained columns; 0: none) is read too, and the caller widens it.
  void Load(SettingsStore& store, std::size_t data_view_size, std::size_t older_data_view_size = 0);
  // Only the low 16 bits of the flags are written.
  void Save(SettingsStore& store) const;
};

}  // namespace quillmar
