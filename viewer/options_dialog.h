// The options dialog: the broadcast address from the local interfaces, the refresh period, the
// two start-up options and connection reuse. Works on the main window's values; nothing is
// stored before shutdown.
#pragma once

#include "core/viewer_options.h"
#include "net/interface_list.h"
#include "resources/resource_text_source.h"
#include "text/wide_string.h"
#include "ui/dialog.h"
#include "ui/icon_combo_box.h"

namespace quillmar {

class OptionsDialog : public ui::Dialog {
 public:
  static constexpr int kInterfaceIcon = 134;
  static constexpr int kProgramIcon = 101;

  OptionsDialog(ViewerOptionValues& values, ResourceTextSource& texts,
                InterfaceSource interfaces = QuerySystemInterfaces)
      : values_(values), texts_(texts), interfaces_(std::move(interfaces)) {}

  // Runs the dialog over `owner`; the values change only with OK.
  int Run(QWidget* owner);
  ui::IconComboBox& interface_box() { return interface_box_; }

 protected:
  int OnInitDialog() override;
  int OnCommand(int id, int code) override;
  void OnDestroy() override;

 private:
  // False, with the reason shown under the field, while the search range does not read.
  bool Accept();
  // The item whose broadcast address is `address`.
  bool FindBroadcastItem(std::u16string_view address, int* index);

  ViewerOptionValues& values_;
  ResourceTextSource& texts_;
  InterfaceSource interfaces_;
  ui::IconComboBox interface_box_;
};

}  // namespace quillmar
