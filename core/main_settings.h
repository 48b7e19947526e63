// The main window's settings under "Software\Brevanta\Quillmar": read at start, written at shutdown.
#pragma once

#include <cstdint>
#include <vector>

#include "core/request_texts.h"
#include "storage/settings_store.h"
#include "text/wide_string.h"

namespace quillmar {

// Bits of the main window flags.
constexpr std::uint32_t kFlagEPathForm = 0x1;
constexpr std::uint32_t kFlagCheckUpdates = 0x2;
constexpr std::uint32_t kFlagStartPolling = 0x4;
// Only these bits are stored; higher bits are left to the running program.
constexpr std::uint32_t kStoredFlagsMask = 0xFFFF;

constexpr std::u16string_view kSettingsKey = u"Software\\Brevanta\\Quillmar";

// Each stored value's first-start value is written once, in its row of the settings table
// (main_settings.cpp); the constructor applies them all.
struct MainSettings {
  std::uint32_t flags{};
  std::uint32_t refresh_milliseconds{};
  // "EPathByteOrder": 1 shows and writes EPath values in CIP order (least significant byte
  // first), 0 most significant byte first. A value of its own, not a flag bit, so that the
  // stored flags keep their meaning for every version.
  std::uint32_t epath_cip_order{};
  RequestTexts request;  // stored as "Service", "Class", "Object", "Attribute", "Tag", "Count"
  WideString broadcast_address;
  // "KeepConnection": 1 when a read cycle keeps one connection open (where the access
  // library offers it). A value of its own, so that the flags keep only their own bits.
  std::uint32_t keep_connection{};
  // "TracePane": 1 when the packet trace pane is shown; "TracePaneHeight" its height in pixels.
  std::uint32_t trace_pane{};
  std::uint32_t trace_pane_height{};
  // "CombineReads": 1 when a read cycle hands its reads to the device together, so that
  // they travel in as few messages as fit where the device takes it. On unless turned off.
  std::uint32_t combine_reads{};
  // "SearchRange": the addresses a search asks one by one ("A-B" or CIDR) instead of the
  // broadcast; empty (the default, and what a stored range that does not read becomes): the
  // broadcast search.
  WideString search_range;
  // "AddedDevices": the hosts added by hand, "host:port;host:port" (see ReadAddedDevices);
  // asked at every search. Entries that do not read are dropped when the settings are read.
  WideString added_devices;
  // "DownloadLimit": the largest file an update may fetch, in MiB (1 to 4096; a stored value
  // outside is taken as the nearest bound).
  std::uint32_t download_limit_mib{};
  static constexpr std::uint32_t kMaxDownloadLimitMib = 4096;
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
