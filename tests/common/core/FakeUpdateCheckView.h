#pragma once

#include "discovery/check/UpdateCheckView.h"

#include <QStringList>

#include <functional>

namespace vz::test {

// The update check's window without widgets: it keeps what a window would
// show (error text, Start button, list rows, info image, balloons), records
// every call in order and gives the answers the test scripts (the tray icon).
class FakeUpdateCheckView final : public UpdateCheckView {
public:
    void ShowStageError(bool show, const QString& text) override
    {
        calls << QStringLiteral("ShowStageError %1 %2")
                     .arg(show ? QStringLiteral("true") : QStringLiteral("false"), text);
        errorShown = show;
        errorText = show ? text : QString();
    }
    void setStartEnabled(bool enabled) override
    {
        calls << QStringLiteral("setStartEnabled %1").arg(enabled ? QStringLiteral("true") : QStringLiteral("false"));
        start = enabled;
    }
    bool startEnabled() const override { return start; }
    void addUpdateListRow(const QString& name, const QString& version) override
    {
        calls << QStringLiteral("addUpdateListRow");
        rows << name + QLatin1Char(' ') + version;
    }
    void repaintUpdateList() override { calls << QStringLiteral("repaintUpdateList"); }
    void showInfoImage(const QString& hint, const QString& dialogContent) override
    {
        calls << QStringLiteral("showInfoImage");
        infoHint = hint;
        infoContent = dialogContent;
    }
    bool trayIconVisible() const override { return trayVisible; }
    void showTrayBalloon(const QString& text) override
    {
        calls << QStringLiteral("showTrayBalloon");
        balloons << text;
    }
    void btnStartClick() override
    {
        calls << QStringLiteral("btnStartClick");
        ++startClicks;
        if (onStartClick) {
            onStartClick();
        }
    }

    // Kept apart from `calls`: what the start page would say after each reading.
    void showCheckState(const TCheckState& state) override { checkStates << state; }
    QList<TCheckState> checkStates;

    // Scripted answers.
    bool trayVisible = false;
    std::function<void()> onStartClick;

    // What the window would show now.
    bool errorShown = false;
    QString errorText;
    bool start = false;
    QStringList rows; // "<name> <version>"
    QString infoHint; // empty: the info image was not shown
    QString infoContent;
    QStringList balloons;
    int startClicks = 0;

    QStringList calls;
};

} // namespace vz::test
