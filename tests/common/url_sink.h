// Collects what the desktop's URL handler is asked to open, for tests of links and buttons.
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace quillmar::testing {

// Register it with QDesktopServices::setUrlHandler(scheme, &sink, "Open").
class UrlSink : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void Open(const QUrl& url) { opened.push_back(url); }
};

}  // namespace quillmar::testing
