#pragma once

#include <QSplashScreen>
#include <QTimer>

#include <functional>

class QPainter;

namespace vz {

// Shown while the database is opened and the parameters are read.
class TfrmSplash : public QSplashScreen {
    Q_OBJECT

public:
    // How long start-up waits for a first paint that may never come (a
    // display that never shows the splash) before it goes on all the same.
    static constexpr int PaintWaitLimitMs = 1000;

    TfrmSplash();
    // The card without its texts: drawing it reads no font.
    static QPixmap card();
    // The two lines and the title, on the card.
    static void drawTexts(QPainter& painter);

    // `then` runs once from the event loop, after the first paint with the
    // texts has reached the screen (or after PaintWaitLimitMs); never after
    // the splash is gone.
    void afterFirstPaint(std::function<void()> then);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void runAfterPaint();

    std::function<void()> m_afterFirstPaint;
    QTimer m_paintWaitLimit;
    bool m_withTexts = false;
};

} // namespace vz
