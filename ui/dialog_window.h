// The Qt window of a dialog object: turns Qt's events into the object's operations.
#pragma once

#include <QDialog>

namespace quillmar::ui {

class Dialog;

class DialogWindow : public QDialog {
 public:
  DialogWindow(Dialog* owner, QWidget* parent);
  ~DialogWindow() override;

  Dialog* owner() const { return owner_; }
  // Ends the modal loop; only the dialog object's Close calls this.
  void EndModal(int result);
  // The first show request is swallowed once (the dialog starts hidden).
  void SuppressNextShow() { suppress_show_ = true; }

  void reject() override;  // Escape
  void accept() override;
  void setVisible(bool visible) override;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void WatchScreen();

  Dialog* owner_;
  bool suppress_show_ = false;
  bool watching_screen_ = false;
};

}  // namespace quillmar::ui
