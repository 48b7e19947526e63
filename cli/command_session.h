// The reads and writes of one device for a command: its request, aliases and meanings, its rows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cli/cli_arguments.h"
#include "cli/command_timeout_device.h"
#include "cli/output_channel.h"
#include "core/alias_store.h"
#include "core/attribute_meaning.h"
#include "core/cross_cycle_batch.h"
#include "core/eds_library_loader.h"
#include "core/epath_byte_order.h"
#include "core/request.h"
#include "core/status_message.h"
#include "core/value_column.h"
#include "eip/access_library.h"
#include "eip/device_identity.h"
#include "resources/resource_text_source.h"
#include "resources/string_table.h"

namespace quillmar::cli {

class CommandSession {
 public:
  // `host_label`: what the rows name the device by; empty for a command of one device in the
  // formats that have always named none.
  CommandSession(const CliArguments& arguments, const HostRequest& target, AccessLibrary& library,
                 OutputChannel& output, std::string host_label);

  // Takes the request and the file of meanings the options name (`meanings`, shared by every
  // device; null: the EDS folder's file for the device, looked up by its first cycle). A usage
  // exit status when the fields give no address, else none.
  // `aliases` and `eds` are read once for the whole command and shared by its devices.
  std::optional<int> Prepare(std::shared_ptr<const MeaningSource> meanings,
                             std::shared_ptr<const AliasStore> aliases, EdsLibraryLoader& eds);

  int ReadOnce();
  int Write();
  // One poll cycle on the calling thread. `keep_across`: the session stays open for the next
  // cycle (CrossCycleBatch), which must then run on this thread too; else with --keep-connection
  // the cycle's reads share one session that ends with the cycle.
  void PollCycle(bool keep_across);
  // After the last cycle, on the thread of the cycles.
  void EndPolling() { kept_.Close(); }
  bool all_ok() const { return all_ok_; }

 private:
  // "HOST:PORT: ", as failure lines name the device.
  std::string Where() const { return target_.host + ":" + std::to_string(target_.port) + ": "; }
  // Without a file of meanings from the options, the EDS folder's file for the device, once.
  void LookUpMeanings();
  // How the written text goes into the cell of one entry: the column that reads it, the text
  // (a BOOL's true/false as 1/0), and the data type the value is read as, where known.
  struct ValueCell {
    ValueColumn column;
    std::u16string text;
    std::optional<std::uint16_t> type_code;
  };
  // The cell of entry `row` for the value, or why the entry takes none (a stated type that is
  // not the tag's, or not as wide as the EPath answer, or a value outside it).
  std::variant<ValueCell, std::string> CellOf(std::uint32_t row, std::u16string_view text);
  // A refused write's reason, naming the data type where it is known.
  std::string RefusalText(const StatusMessage& refused, std::optional<std::uint16_t> type_code);
  // The row's name as the table shows it ("Speed", "0x64 / 1 / 2").
  std::string EntryName(std::uint32_t row);
  // Reads every entry and prints the rows; false when any read failed.
  bool ReadCycle(bool print = true);

  const CliArguments& arguments_;
  const HostRequest& target_;
  DeviceIdentity record_;
  CommandTimeoutDevice device_;
  OutputChannel& output_;
  std::string host_label_;
  Request request_;
  std::shared_ptr<const AliasStore> aliases_;
  EdsLibraryLoader* eds_ = nullptr;
  // Reasons are given in English, as the rest of the command line's output.
  ResourceTextSource texts_{ResourceTable::Program(), kLanguageEnglishUk};
  // What a data sheet adds to the standard objects' meanings (null: the standard ones only).
  std::shared_ptr<const MeaningSource> meanings_;
  bool meanings_looked_up_ = false;
  EPathByteOrder byte_order_;
  CrossCycleBatch kept_;
  bool all_ok_ = true;
};

}  // namespace quillmar::cli
