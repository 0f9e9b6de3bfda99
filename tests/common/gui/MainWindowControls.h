#pragma once

#include "app/MainWindowLayout.h"

class QTimer;
class QWidget;

namespace vz {

// The main window's controls and timers, reached from outside the way a test
// tool would: by object name.
struct MainWindowControls : MainWindowWidgets {
    QTimer* sleepTimer = nullptr;
    QTimer* checkNetTimer = nullptr;
    QTimer* StartTimer = nullptr;
};

// Throws std::logic_error when a name is missing or not unique, so a renamed
// control fails the test that needs it instead of giving a null pointer.
MainWindowControls controlsOf(const QWidget& window);

} // namespace vz
