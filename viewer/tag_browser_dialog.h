// The tag browser of one controller: its tags and programs as a tree, read off the window thread, chosen into
// the tag field.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/structure_catalog.h"
#include "core/tag_browser_listing.h"
#include "eip/device_identity.h"
#include "resources/resource_text_source.h"
#include "viewer/background_jobs.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillmar {

class TagBrowserDialog : public QDialog {
 public:
  enum Column { kNameColumn, kTypeColumn, kDimsColumn, kColumnCount };
  static constexpr std::uint32_t kTimeoutSeconds = 10;
  // The listing tells the window its count this often at most.
  static constexpr int kProgressMilliseconds = 200;
  // Each chosen name goes to `use` as the tag field's text.
  using UseTags = std::function<void(const std::string&)>;

  // `device` is a copy of the device's record, so that a new search does not take it away.
  TagBrowserDialog(QWidget* owner, const DeviceIdentity& device, ResourceTextSource& texts, UseTags use);
  ~TagBrowserDialog() override;

  QTreeWidget* tree() const { return tree_; }
  QLineEdit* filter() const { return filter_; }
  QLabel* state() const { return state_; }
  QPushButton* use() const { return use_; }
  QPushButton* stop() const { return stop_; }
  bool loading() const { return loading_; }

 private:
  void Start();
  void Show(TagBrowserListing listing);
  void AddEntries(QTreeWidgetItem* parent, const std::vector<TagListEntry>& entries);
  void OpenStructure(QTreeWidgetItem* item);
  void ApplyFilter();
  void UseChosen();

  DeviceIdentity device_;
  ResourceTextSource& texts_;
  UseTags use_tags_;
  // Read on the listing's thread, then handed to the window thread with the listing.
  std::unique_ptr<StructureCatalog> catalog_;
  std::atomic<bool> stop_requested_ = false;
  std::atomic<std::size_t> listed_ = 0;
  bool loading_ = false;
  QTreeWidget* tree_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QLabel* state_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* use_ = nullptr;
  class QTimer* progress_ = nullptr;
  // Last: destroyed first, so that no job outlives what it uses.
  std::unique_ptr<BackgroundJobs> jobs_;
};

// Opens the browser of the device `key` of the session's list; false when none is selected.
class ViewerSession;
bool OpenTagBrowser(QWidget* owner, ViewerSession& session, std::uint64_t key, TagBrowserDialog::UseTags use);

}  // namespace quillmar
