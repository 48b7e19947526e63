// The byte order of EPath values for a command: its option, or else the user's setting.
#include "cli/byte_order_choice.h"

#include "storage/setting_table.h"
#include "storage/settings_store.h"

namespace quillmar::cli {

EPathByteOrder ChosenByteOrder(std::optional<EPathByteOrder> option) {
  if (option) return *option;
  SettingsStore store;
  bool cip = setting::kEPathByteOrder.Row().number_default != 0;
  if (OpenProgramSettings(store)) {
    cip = ReadSetting(store, setting::kEPathByteOrder);
    store.Close();
  }
  return cip ? EPathByteOrder::kCip : EPathByteOrder::kMostSignificantFirst;
}

}  // namespace quillmar::cli
