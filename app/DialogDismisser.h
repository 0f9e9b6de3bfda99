#pragma once

#include <QObject>

class QWidget;

namespace vz {

// Once started, every modal dialog, open or still to come, is closed as if
// dismissed. After a termination request nobody is left to answer one, and a
// run waiting on a message box would otherwise hold the end off for ever.
class DialogDismisser final : public QObject {
public:
    explicit DialogDismisser(QObject* parent = nullptr);
    void start();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void dismissLater(QWidget* dialog);

    bool m_started = false;
};

} // namespace vz
