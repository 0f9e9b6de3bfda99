#pragma once

#include <QTimer>
#include <QWidget>

namespace vz {

// A circular busy indicator: a ring of dots with a bright one going round,
// one step every 100 ms while it runs. Hidden while stopped.
class CircularProgress : public QWidget {
    Q_OBJECT

public:
    static constexpr int StepMs = 100;
    static constexpr int Dots = 12;

    explicit CircularProgress(QWidget* parent = nullptr);

    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }
    int position() const { return m_position; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step();

    QTimer m_timer;
    int m_position = 0;
};

} // namespace vz
