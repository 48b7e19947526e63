// The tag browser of one controller: its tags and programs as a tree, read off the window thread, chosen into
// the tag field.
#include "viewer/tag_browser_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/viewer_session.h"
#include "eip/access_library.h"
#include "resources/string_table.h"
#include "text/qt_text.h"

namespace quillmar {
namespace {

// The item's full name as the tag field takes it; scope headings have none.
constexpr int kNameRole = Qt::UserRole;
// A structure's template id, while its members have not been put under it.
constexpr int kTemplateRole = Qt::UserRole + 1;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::u16string Utf16(const std::string& text) {
  return FromUtf8(text).toStdU16String();
}

}  // namespace

TagBrowserDialog::TagBrowserDialog(QWidget* owner, const DeviceIdentity& device, ResourceTextSource& texts,
                                   UseTags use)
    : QDialog(owner), device_(device), texts_(texts), use_tags_(std::move(use)) {
  setObjectName(QStringLiteral("tagBrowserDialog"));
  const auto text = [this](unsigned id) { return ToQString(texts_.FormatText(id)); };
  setWindowTitle(ToQString(texts_.FormatText(kTextTagsTitle, device_.product_name.view())) +
                 QStringLiteral(" - ") + ToQString(device_.address.view()));

  filter_ = new QLineEdit;
  filter_->setClearButtonEnabled(true);
  auto* filter_label = new QLabel(text(kTextTagsFilter));
  filter_label->setBuddy(filter_);
  tree_ = new QTreeWidget;
  tree_->setUniformRowHeights(true);
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree_->setHeaderLabels({text(kTextTagsName), text(kTextTagsType), text(kTextTagsDims)});
  tree_->setColumnWidth(kNameColumn, 320);
  tree_->setColumnWidth(kTypeColumn, 160);
  state_ = new QLabel;
  state_->setWordWrap(true);
  stop_ = new QPushButton(text(kTextTagsStop));
  use_ = new QPushButton(text(kTextTagsUse));
  use_->setDefault(true);
  use_->setEnabled(false);
  auto* close = new QDialogButtonBox;
  close->addButton(text(kTextTagsClose), QDialogButtonBox::RejectRole);

  auto* filter_row = new QHBoxLayout;
  filter_row->addWidget(filter_label);
  filter_row->addWidget(filter_, 1);
  auto* controls = new QHBoxLayout;
  controls->addWidget(stop_);
  controls->addStretch(1);
  controls->addWidget(use_);
  controls->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filter_row);
  layout->addWidget(tree_, 1);
  layout->addWidget(state_);
  layout->addLayout(controls);
  resize(640, 560);

  QObject::connect(filter_, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
  QObject::connect(tree_, &QTreeWidget::itemExpanded, this,
                   [this](QTreeWidgetItem* item) { OpenStructure(item); });
  QObject::connect(tree_, &QTreeWidget::itemSelectionChanged, this,
                   [this] { use_->setEnabled(!loading_ && !tree_->selectedItems().isEmpty()); });
  QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (!item->data(kNameColumn, kNameRole).toString().isEmpty() && item->childCount() == 0) UseChosen();
  });
  QObject::connect(use_, &QPushButton::clicked, this, [this] { UseChosen(); });
  QObject::connect(stop_, &QPushButton::clicked, this, [this] { stop_requested_ = true; });
  QObject::connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  progress_ = new QTimer(this);
  progress_->setInterval(kProgressMilliseconds);
  QObject::connect(progress_, &QTimer::timeout, this, [this] {
    state_->setText(ToQString(texts_.FormatText(kTextTagsLoading, static_cast<unsigned>(listed_.load()))));
  });
  jobs_ = std::make_unique<BackgroundJobs>(this);
  Start();
}

TagBrowserDialog::~TagBrowserDialog() {
  // The listing ends at its next entry; the jobs are waited for before anything else goes.
  stop_requested_ = true;
  jobs_.reset();
}

void TagBrowserDialog::Start() {
  loading_ = true;
  stop_->setEnabled(true);
  state_->setText(ToQString(texts_.FormatText(kTextTagsLoading, 0u)));
  progress_->start();
  // Templates are read on the listing's thread only; afterwards the window finds them kept.
  auto reading = std::make_shared<std::atomic<bool>>(true);
  DeviceIdentity* device = &device_;
  catalog_ = std::make_unique<StructureCatalog>(
      [device, reading](std::uint16_t id) -> std::optional<TemplateRecord> {
        if (!*reading) return std::nullopt;
        return device->ReadTemplate(kTimeoutSeconds, id);
      });
  StructureCatalog* catalog = catalog_.get();
  jobs_->Run([this, device, catalog, reading]() -> std::function<void()> {
    TagBrowserListing listing = ListTagsForBrowser(*device, kTimeoutSeconds, *catalog, stop_requested_,
                                                   [this](std::size_t count) { listed_ = count; });
    for (const TagScopeListing& scope : listing.scopes) {
      for (const TagListEntry& entry : scope.entries) {
        if (stop_requested_) break;
        if (entry.template_id) catalog->GetWithNested(*entry.template_id);
      }
    }
    *reading = false;
    return [this, listing = std::move(listing)]() mutable { Show(std::move(listing)); };
  });
}

void TagBrowserDialog::Show(TagBrowserListing listing) {
  loading_ = false;
  progress_->stop();
  stop_->setEnabled(false);
  if (listing.no_tag_list) {
    state_->setText(ToQString(texts_.FormatText(kTextTagsNoList)));
    return;
  }
  tree_->setUpdatesEnabled(false);
  for (const TagScopeListing& scope : listing.scopes) {
    auto* heading = new QTreeWidgetItem(tree_);
    heading->setText(kNameColumn, scope.program.empty()
                                      ? ToQString(texts_.FormatText(kTextTagsController))
                                      : ToQString(texts_.FormatText(
                                            kTextTagsProgram, std::u16string_view(Utf16(scope.program)))));
    heading->setFlags(Qt::ItemIsEnabled);
    AddEntries(heading, scope.entries);
    heading->setExpanded(true);
  }
  tree_->setUpdatesEnabled(true);
  const auto count = static_cast<unsigned>(listing.entry_count);
  if (listing.stopped) {
    state_->setText(ToQString(texts_.FormatText(kTextTagsStoppedAt, count)));
  } else if (!listing.stop_reason.empty()) {
    state_->setText(ToQString(
        texts_.FormatText(kTextTagsBrokeOff, count, std::u16string_view(Utf16(listing.stop_reason)))));
  } else {
    state_->setText(ToQString(texts_.FormatText(kTextTagsLoaded, count)));
  }
  ApplyFilter();
}

void TagBrowserDialog::AddEntries(QTreeWidgetItem* parent, const std::vector<TagListEntry>& entries) {
  for (const TagListEntry& entry : entries) {
    auto* item = new QTreeWidgetItem(parent);
    // A program's tag shows its own name under the program's heading.
    const std::string shown =
        entry.scope == "controller" ? entry.name : entry.name.substr(entry.name.rfind('.') + 1);
    item->setText(kNameColumn, FromUtf8(shown));
    item->setText(kTypeColumn, FromUtf8(entry.type));
    item->setText(kDimsColumn, FromUtf8(entry.dims));
    item->setData(kNameColumn, kNameRole, FromUtf8(entry.name));
    const StructureDefinition* definition = entry.template_id ? catalog_->Get(*entry.template_id) : nullptr;
    if (definition && !definition->is_string && entry.dims.empty()) {
      item->setData(kNameColumn, kTemplateRole, static_cast<int>(*entry.template_id));
      item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
  }
}

void TagBrowserDialog::OpenStructure(QTreeWidgetItem* item) {
  const QVariant id = item->data(kNameColumn, kTemplateRole);
  if (!id.isValid() || item->childCount() > 0) return;
  const std::string prefix = item->data(kNameColumn, kNameRole).toString().toStdString();
  for (const TagMemberLine& line : MemberLinesOf(*catalog_, static_cast<std::uint16_t>(id.toInt()), prefix)) {
    auto* member = new QTreeWidgetItem(item);
    member->setText(kNameColumn, FromUtf8(line.name.substr(prefix.size() + 1)));
    member->setText(kTypeColumn, FromUtf8(line.type));
    member->setText(kDimsColumn, FromUtf8(line.dims));
    member->setData(kNameColumn, kNameRole, FromUtf8(line.name));
    if (line.template_id) {
      member->setData(kNameColumn, kTemplateRole, static_cast<int>(*line.template_id));
      member->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
  }
  item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TagBrowserDialog::ApplyFilter() {
  const std::string filter = filter_->text().trimmed().toStdString();
  for (int s = 0; s < tree_->topLevelItemCount(); ++s) {
    QTreeWidgetItem* heading = tree_->topLevelItem(s);
    for (int i = 0; i < heading->childCount(); ++i) {
      QTreeWidgetItem* item = heading->child(i);
      item->setHidden(!TagNameMatches(item->data(kNameColumn, kNameRole).toString().toStdString(), filter));
    }
  }
}

void TagBrowserDialog::UseChosen() {
  std::vector<std::string> names;
  for (const QTreeWidgetItem* item : tree_->selectedItems()) {
    const QString name = item->data(kNameColumn, kNameRole).toString();
    if (!name.isEmpty() && !item->isHidden()) names.push_back(name.toStdString());
  }
  if (names.empty() || !use_tags_) return;
  use_tags_(TagFieldText(names));
  accept();
}

bool OpenTagBrowser(QWidget* owner, ViewerSession& session, std::uint64_t key,
                    TagBrowserDialog::UseTags use) {
  std::unique_ptr<DeviceIdentity> copy;
  {
    std::lock_guard lock(session.library().devices().mutex());
    if (const DeviceIdentity* record = key ? session.library().devices().Find(key) : nullptr)
      copy = std::make_unique<DeviceIdentity>(*record);
  }
  if (!copy) return false;
  auto* dialog = new TagBrowserDialog(owner, *copy, session.texts(), std::move(use));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  return true;
}

}  // namespace quillmar
