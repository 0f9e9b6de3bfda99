/*
 * Stands in for the run window in controller tests. Each call that would change the window is
 * first added to a list of texts and then applied to public fields, so a test can check both the
 * order of calls and the final state. Questions from the controller are answered from fields and
 * callbacks the test fills in beforehand, and these answers come at once, inside the call.
 */
#pragma once

#include "run/controller/RunView.h"

#include <QStringList>

#include <functional>

namespace vz::test {

// The run controller's window without widgets: it keeps what a window would
// show, records every call in order ("setCurrentPage Download",
// "setActionPointer 2", "setBusy true", ...) and gives the answers the test
// scripts (the start dialog's choice, the shutdown check box).
class FakeRunView final : public RunView {
public:
    struct ErrorText {
        // While shown is false the text is empty, so a hidden error compares equal to one never
        // shown.
        bool shown = false;
        QString text;
    };

    Page currentPage() const override { return page; }
    void setCurrentPage(Page to) override
    {
        record(QStringLiteral("setCurrentPage ") + pageName(to));
        page = to;
    }
    void askStartChoice(std::function<void(std::optional<TStartChoice>)> answered) override
    {
        record(QStringLiteral("askStartChoice"));
        ++startDialogShown;
        // The answer arrives before this call returns, so the controller's continuation runs
        // nested in it; the call and the counter are already recorded by then.
        answered(startAnswer);
    }

    void setActionPointer(int stage) override
    {
        record(QStringLiteral("setActionPointer %1").arg(stage));
        // Only stages 1 to 5 move the pointer, though each call is recorded: with the pointer at
        // 2, stage 6 adds "setActionPointer 6" and the pointer stays at 2.
        if (stage >= 1 && stage <= 5) {
            actionPointer = stage;
        }
    }
    void showStartError(bool show, const QString& text) override
    {
        // Both values go into one arg() call, so a "%1" inside the error text is kept as it is.
        record(QStringLiteral("showStartError %1 %2").arg(flag(show), text));
        startError = {show, show ? text : QString()};
    }
    void showDownloadError(bool show, const QString& text) override
    {
        record(QStringLiteral("showDownloadError %1 %2").arg(flag(show), text));
        downloadError = {show, show ? text : QString()};
    }
    void updateMinimizeImage() override { record(QStringLiteral("updateMinimizeImage")); }

    void setExitEnabled(bool enabled) override { set(QStringLiteral("setExitEnabled"), exitEnabled, enabled); }
    void setStartEnabled(bool enabled) override { set(QStringLiteral("setStartEnabled"), startEnabled, enabled); }
    void setBusy(bool on) override { set(QStringLiteral("setBusy"), busy, on); }
    void setCursorBusy(bool on) override { set(QStringLiteral("setCursorBusy"), cursorBusy, on); }
    void ShowLogNavigation(bool show) override { set(QStringLiteral("ShowLogNavigation"), logNavigation, show); }
    void ClearUpdateList() override { record(QStringLiteral("ClearUpdateList")); }
    void hideNoDataLabel() override { record(QStringLiteral("hideNoDataLabel")); }
    void clearInfoImage() override { record(QStringLiteral("clearInfoImage")); }
    void showCountdown(const TCountdownView& shown) override
    {
        record(QStringLiteral("showCountdown %1 %2").arg(flag(shown.visible), shown.text));
        countdown = shown;
    }
    void startCountdownTimer() override
    {
        record(QStringLiteral("startCountdownTimer"));
        countdownRunning = true;
    }
    bool shutdownRequested() const override { return shutdown; }

    void btnIzlazClick() override { record(QStringLiteral("btnIzlazClick")); }
    void closeWindow() override
    {
        record(QStringLiteral("closeWindow"));
        // Runs after the call is recorded, so a callback that looks at the list already finds
        // "closeWindow" there.
        if (onClose) {
            onClose();
        }
    }
    void terminateApplication() override { record(QStringLiteral("terminateApplication")); }

    // How often a call was made.
    qsizetype count(const QString& call) const { return calls.filter(call).size(); }

    // Scripted answers.
    std::optional<TStartChoice> startAnswer; // nothing: the dialog is cancelled
    bool shutdown = false;
    std::function<void()> onClose;

    // What the window would show now.
    Page page = Page::Start;
    int actionPointer = 0;
    ErrorText startError;
    ErrorText downloadError;
    bool exitEnabled = true;
    bool startEnabled = false;
    bool busy = false;
    bool cursorBusy = false;
    bool logNavigation = false;
    TCountdownView countdown;
    bool countdownRunning = false;
    int startDialogShown = 0;

    // count() filters this list by substring: "setBusy" counts both "setBusy true" and "setBusy
    // false", while "setBusy true" counts only the first kind.
    QStringList calls;

private:
    static QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString pageName(Page p)
    {
        switch (p) {
        case Page::Start:
            return QStringLiteral("Start");
        case Page::Download:
            return QStringLiteral("Download");
        case Page::End:
            return QStringLiteral("End");
        }
        // Reached only by a value outside the three pages; the record then ends after
        // "setCurrentPage ".
        return {};
    }
    void record(const QString& call) { calls << call; }
    // Records even when the value does not change, so two setBusy(true) calls leave two entries
    // and a test can see the repeat.
    void set(const QString& name, bool& field, bool value)
    {
        record(name + QLatin1Char(' ') + flag(value));
        field = value;
    }
};

} // namespace vz::test
