#pragma once

#include "app/MainWindowLayout.h"

#include <functional>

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

class TfrmVazaZezaduz;

namespace test {

// Serves the event loop until the window's run (if one was started) has
// ended and its end reached the window; false after the time-out.
bool waitForRun(TfrmVazaZezaduz& window, int timeoutMs = 120000);

// One event of the window's connectivity timer, served until that tick has
// ended (the timer is on again): a tick with a ping attempt outstanding
// returns at once and ends when the attempt answers. False after the time-out.
bool tickConnectivity(TfrmVazaZezaduz& window, int timeoutMs = 30000);

// Runs `job` on the application's thread and waits for it: what a scripted
// stage does to the window while the run's thread waits. On that thread
// already, it runs at once.
void onWindowThread(const std::function<void()>& job);

} // namespace test

} // namespace vz
