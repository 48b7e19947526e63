// The packet trace pane: the newest exchanges with the device, each decoded and shown as bytes.
#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "core/traced_packet.h"
#include "resources/resource_text_source.h"
#include "ui/file_dialog.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTreeWidget;

namespace quillmar {

// Shows what the ring holds: a list of packets (time, direction, peer, encapsulation command,
// CIP service and status, length) and, for the selected one, its fields and a hex dump. The
// list follows the ring while the pane is shown; a hidden pane costs nothing but the ring.
class TracePane : public QWidget {
 public:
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

  QTreeWidget* list() const { return list_; }
  QPlainTextEdit* details() const { return details_; }
  QSplitter* splitter() const { return splitter_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void ShowSelected();

  PacketTraceRing& ring_;
  ResourceTextSource& texts_;
  ui::FileDialogRunner file_dialog_;
  QTreeWidget* list_ = nullptr;
  QPlainTextEdit* details_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QLabel* kept_ = nullptr;
  QTimer refresh_timer_;
  std::vector<TracedPacket> shown_;  // the packets the list shows, in its order
  std::uint64_t shown_up_to_ = 0;    // the ring's count of added packets at the last look
};

}  // namespace quillmar
