// The "I/O connection..." window: one class 1 connection of a device, its inputs live, its timing, Run and
// Idle.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/io_input_rows.h"
#include "eip/library/api/ethernetip_io.h"
#include "resources/resource_text_source.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace quillmar {

// Opening runs on a thread of its own (the Forward Open may wait for a slow device); the window
// thread only takes what arrived, at every tick of its timer, and never waits. Outputs start in
// Idle; Run asks first, naming the device and the assembly. Closing the window, Close and a lost
// connection all end in Idle (the library sends the Idle packet before the Forward Close).
class IoConnectionView : public QDialog {
 public:
  // Asked before Run with the question's text; true goes ahead.
  using Confirm = std::function<bool(const QString& question)>;

  IoConnectionView(QWidget* parent, const EtherNetIP_IoFunctions& io, ResourceTextSource& texts, QString host,
                   int port);
  ~IoConnectionView() override;

  void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
  // Presets for a device whose connection points are known (the demo device).
  void preset(std::int32_t type, const QString& inputs, const QString& outputs, double rpiMilliseconds);

  void open();
  void closeConnection();
  void askForRun();
  void setIdle();

  // For tests and for the toolbar's state.
  bool isOpen() const { return handle_ != 0; }
  QTableWidget* inputTable() const { return inputs_table_; }
  QLabel* stateLabel() const { return state_; }
  QLabel* messageLabel() const { return message_; }
  QLabel* runIdleLabel() const { return run_idle_; }
  QPushButton* runButton() const { return run_button_; }
  QLineEdit* outputEdit() const { return output_data_; }

 private:
  QString text(unsigned id) const;
  void refresh();
  void showStatistics(const EtherNetIP_IoStatistics& figures);
  void opened(std::int32_t handle, EtherNetIP_Outcome outcome);
  void applyOutput();
  void updateButtons();

  const EtherNetIP_IoFunctions& io_;
  ResourceTextSource& texts_;
  QString host_;
  int port_;
  Confirm confirm_;
  std::int32_t handle_ = 0;
  bool opening_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  IoInputRows rows_;
  QTimer timer_;

  QComboBox* type_ = nullptr;
  QLineEdit* inputs_ = nullptr;
  QLineEdit* outputs_ = nullptr;
  QDoubleSpinBox* rpi_ = nullptr;
  QCheckBox* multicast_ = nullptr;
  QLineEdit* local_address_ = nullptr;
  QLineEdit* output_data_ = nullptr;
  QPushButton* open_button_ = nullptr;
  QPushButton* close_button_ = nullptr;
  QPushButton* run_button_ = nullptr;
  QPushButton* idle_button_ = nullptr;
  QTableWidget* inputs_table_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* rpi_asked_ = nullptr;
  QLabel* rpi_given_ = nullptr;
  QLabel* packets_ = nullptr;
  QLabel* interval_ = nullptr;
  QLabel* deviation_ = nullptr;
  QLabel* lost_ = nullptr;
  QLabel* duplicated_ = nullptr;
  QLabel* out_of_order_ = nullptr;
  QLabel* run_idle_ = nullptr;
  QLabel* state_ = nullptr;
};

}  // namespace quillmar
