#pragma once

#include "run/schedule/CountdownView.h"
#include "run/schedule/StartChoice.h"

#include <QString>

#include <functional>
#include <optional>

namespace vz {

// What the run controller needs of the main window: its pages, the stage
// pointer, the error texts and the few controls a run changes.
class RunView {
public:
    enum class Page { Start, Download, End };

    virtual ~RunView() = default;

    virtual Page currentPage() const = 0;
    // Makes the page current; does not run anything.
    virtual void setCurrentPage(Page page) = 0;
    // Opens the start dialog and returns; `answered` is called once it is
    // closed, with nothing when it was not confirmed.
    virtual void askStartChoice(std::function<void(std::optional<TStartChoice>)> answered) = 0;

    // Puts the stage pointer at the stage's label and repaints it; any other
    // value only repaints.
    virtual void setActionPointer(int stage) = 0;
    virtual void showStartError(bool show, const QString& text) = 0;
    virtual void showDownloadError(bool show, const QString& text) = 0;
    // The minimise image shows on the Start page only.
    virtual void updateMinimizeImage() = 0;

    virtual void setExitEnabled(bool enabled) = 0;
    virtual void setStartEnabled(bool enabled) = 0;
    // Busy indicator and hourglass cursor together.
    virtual void setBusy(bool busy) = 0;
    virtual void setCursorBusy(bool busy) = 0;
    virtual void ShowLogNavigation(bool show) = 0;
    virtual void ClearUpdateList() = 0;
    virtual void hideNoDataLabel() = 0;
    virtual void clearInfoImage() = 0;
    virtual void showCountdown(const TCountdownView& countdown) = 0;
    virtual void startCountdownTimer() = 0;
    virtual bool shutdownRequested() const = 0;

    virtual void btnIzlazClick() = 0;
    // Closes the main window, which ends the program.
    virtual void closeWindow() = 0;
    // Tells the application to end once control is back in its main loop.
    virtual void terminateApplication() = 0;

protected:
    RunView() = default;
    RunView(const RunView&) = default;
    RunView& operator=(const RunView&) = default;
};

} // namespace vz
