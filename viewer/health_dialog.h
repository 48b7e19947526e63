// The health view of one device: what its standard objects say about its state, read off the
// window thread on demand and at a slow period, with the counters that grew marked.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "core/commissioning/health_readings.h"
#include "eip/device_identity.h"
#include "resources/resource_text_source.h"
#include "viewer/background_jobs.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace quillmar {

class AccessLibrary;

class HealthDialog : public QDialog {
 public:
  // The slow period: often enough to see a counter move, seldom enough not to load the device.
  static constexpr int kPeriodSeconds = 5;
  static constexpr std::uint32_t kTimeoutSeconds = 3;
  enum Column { kObjectColumn, kNameColumn, kValueColumn, kChangeColumn, kColumnCount };

  // `device` is a copy of the device's record, so that a new search does not take it away.
  HealthDialog(QWidget* owner, AccessLibrary& library, const DeviceIdentity& device,
               ResourceTextSource& texts);

  // Reads the values again unless a reading is under way.
  void Refresh();
  QTreeWidget* values() const { return values_; }
  QLabel* state() const { return state_; }
  QCheckBox* periodic() const { return periodic_; }
  const HealthReadings& readings() const { return readings_; }

 private:
  void Show(std::vector<HealthValue> reading);

  AccessLibrary& library_;
  DeviceIdentity device_;
  ResourceTextSource& texts_;
  HealthReadings readings_;
  bool reading_ = false;
  QTreeWidget* values_ = nullptr;
  QLabel* state_ = nullptr;
  QCheckBox* periodic_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QTimer* timer_ = nullptr;
  // Last: destroyed first, so that no job outlives what it uses.
  std::unique_ptr<BackgroundJobs> jobs_;
};

}  // namespace quillmar
