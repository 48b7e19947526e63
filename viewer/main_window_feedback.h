// What the main window watches of the user's keys: Escape at the window does nothing.
#pragma once

#include <QObject>
#include <memory>

class QWidget;

namespace quillmar {

// Watches every key press that reaches a widget of `window`. Escape that reaches the window
// itself (no editor took it) is eaten, so the window never closes on it.
std::unique_ptr<QObject> MakeWindowEventWatch(QWidget* window);

}  // namespace quillmar
