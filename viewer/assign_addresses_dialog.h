// "Assign addresses...": a BOOTP/DHCP server on one chosen interface, the requests it sees, an
// address per MAC, and for each device that got its address the switch to static configuration.
#pragma once

#include <QDialog>
#include <memory>

#include "core/commissioning/address_assign_model.h"
#include "net/interface_list.h"
#include "resources/resource_text_source.h"
#include "viewer/background_jobs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace quillmar {

class AccessLibrary;
namespace dhcp {
class DhcpServer;
}

struct AssignAddressesSetup {
  InterfaceSource interfaces = QuerySystemInterfaces;
  std::int32_t discovery_port = 44818;
  // How long a device that got its address is looked for there, one ListIdentity a second.
  int lookup_seconds = 15;
};

class AssignAddressesDialog : public QDialog {
 public:
  enum RequestColumn {
    kTime,
    kMac,
    kProtocol,
    kMessage,
    kVendorClass,
    kHostName,
    kAddress,
    kNote,
    kRequestColumns
  };
  enum DeviceColumn { kDeviceMac, kDeviceAssigned, kDeviceState, kDeviceColumns };

  AssignAddressesDialog(QWidget* owner, AccessLibrary& library, ResourceTextSource& texts,
                        AssignAddressesSetup setup = {});
  ~AssignAddressesDialog() override;

  // Starts the server on the chosen interface (the assignments as they are), or says why not.
  void StartServer();
  void StopServer();
  // Assigns the typed settings to the typed MAC; a running server answers them at once.
  void AssignTyped();
  void RemoveSelected();
  // "Switch off BOOTP/DHCP" for the device selected in the list of assignments.
  void SwitchSelectedToStatic();
  // Takes one event of the server as if it came from the network (the server thread's path).
  void TakeEvent(const dhcp::ServerEvent& event);

  const AddressAssignModel& model() const { return model_; }
  QComboBox* interface_box() const { return interface_box_; }
  QLineEdit* mac_field() const { return mac_; }
  QLineEdit* settings_field() const { return settings_; }
  QTreeWidget* requests() const { return requests_; }
  QTreeWidget* devices() const { return devices_; }
  QLabel* state() const { return state_; }
  QPushButton* switch_button() const { return switch_static_; }
  bool serving() const { return static_cast<bool>(server_); }

 private:
  void ServerEnded();
  void Lookup(const FollowUpLookup& lookup);
  void ShowDevices();
  void ShowSelectionActions();
  QString DeviceStateText(const AssignedDevice& device);
  QString Text(unsigned id);

  AccessLibrary& library_;
  ResourceTextSource& texts_;
  AssignAddressesSetup setup_;
  AddressAssignModel model_;
  std::vector<SystemInterface> interfaces_;
  std::shared_ptr<dhcp::DhcpServer> server_;  // shared with the job that serves
  bool restart_ = false;  // the assignments changed while serving: start again once it ended
  QComboBox* interface_box_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QLabel* state_ = nullptr;
  QLineEdit* mac_ = nullptr;
  QLineEdit* settings_ = nullptr;
  QLabel* refusal_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* switch_static_ = nullptr;
  QTreeWidget* devices_ = nullptr;
  QTreeWidget* requests_ = nullptr;
  std::unique_ptr<BackgroundJobs> jobs_;
};

}  // namespace quillmar
