// What the main window watches of the user's keys and clicks: Escape at the window does
// nothing, and any press tells the window that the user has acted.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QWidget;

namespace quillmar {

// Watches every key and mouse press that reaches a widget of `window`. Escape that reaches
// the window itself (no editor took it) is eaten, so the window never closes on it;
// `on_user_action` runs for every other press.
std::unique_ptr<QObject> MakeWindowEventWatch(QWidget* window, std::function<void()> on_user_action);

}  // namespace quillmar
