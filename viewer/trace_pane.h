// The packet trace pane: the newest exchanges with the device, each decoded and shown as bytes.
#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/trace_exchange_pairing.h"
#include "core/traced_packet.h"
#include "resources/resource_text_source.h"
#include "ui/file_dialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillmar {

// Shows what the ring holds: a list of packets (number, time, time since the one before,
// direction, peer, encapsulation command, CIP service and status, the paired packet, the
// response time, length) and, for the selected one, its fields and a hex dump. The list takes
// new packets while the pane is shown (a hidden pane costs nothing but the ring) and scrolls
// to them until the user selects a packet other than the last; selecting the last row or
// pressing End follows again. Ctrl+C in the list or the details copies the details (the
// selected text where there is one).
class TracePane : public QWidget {
 public:
  // The list's columns by their logical index; the header shows them in another order.
  enum Column {
    kColumnTime = 0,
    kColumnDirection,
    kColumnDevice,
    kColumnCommand,
    kColumnService,
    kColumnStatus,
    kColumnLength,
    kColumnNumber,
    kColumnSincePrevious,
    kColumnPair,
    kColumnResponseTime,
    kColumnCount,
  };

  TracePane(QWidget* parent, PacketTraceRing& ring, ResourceTextSource& texts,
            ui::FileDialogRunner file_dialog);

  // Takes the packets that came since the last look (the list is rebuilt when the ring has
  // let packets go that the list still shows).
  void Refresh();
  // The selected packet's bytes as "6F 00 ..." on the clipboard.
  void CopySelectedAsHex();
  // Every packet of the ring to a pcapng file the user picks; false when nothing was written.
  bool SaveAsPcapng();
  // Writes the ring's packets to `path`; false when the file could not be written.
  bool SavePcapng(const QString& path) const;

  // Shows only the rows whose device, service or status hold every word of `text`.
  void SetFilter(const QString& text);
  bool following() const { return following_; }

  QTreeWidget* list() const { return list_; }
  QLineEdit* filter() const { return filter_; }
  QLabel* follow_hint() const { return follow_hint_; }
  QPlainTextEdit* details() const { return details_; }
  QSplitter* splitter() const { return splitter_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowSelected();
  void OnCurrentChanged();
  void SetFollowing(bool following);
  void Rebuild(const std::vector<TracedPacket>& packets);
  void Append(const TracedPacket& packet);
  void ApplyFilter(QTreeWidgetItem* item) const;
  void FitColumns();
  int RowOf(std::uint64_t number) const;
  QString DetailsText(const TracedPacket& packet) const;

  PacketTraceRing& ring_;
  ResourceTextSource& texts_;
  ui::FileDialogRunner file_dialog_;
  QTreeWidget* list_ = nullptr;
  QPlainTextEdit* details_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QLabel* follow_hint_ = nullptr;
  QLabel* kept_ = nullptr;
  QTimer refresh_timer_;
  std::deque<TracedPacket> shown_;  // the packets the list shows, in its order (by number)
  std::uint64_t shown_up_to_ = 0;   // the ring's count of added packets at the last look
  TraceExchangePairing pairing_;
  bool following_ = true;
  bool updating_ = false;  // the list changes by itself, not by the user
};

}  // namespace quillmar
