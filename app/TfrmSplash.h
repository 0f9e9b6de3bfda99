#pragma once

#include <QSplashScreen>
#include <QTimer>

#include <functional>

namespace vz {

// Shown while the database is opened and the parameters are read.
class TfrmSplash : public QSplashScreen {
    Q_OBJECT

public:
    // How long start-up waits for a first paint that may never come (a
    // display that never shows the splash) before it goes on all the same.
    static constexpr int PaintWaitLimitMs = 1000;

    TfrmSplash();
    static QPixmap picture();

    // `then` runs once from the event loop, after the first paint has reached
    // the screen (or after PaintWaitLimitMs); never after the splash is gone.
    void afterFirstPaint(std::function<void()> then);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void runAfterPaint();

    std::function<void()> m_afterFirstPaint;
    QTimer m_paintWaitLimit;
};

} // namespace vz
