#pragma once

#include "platform/MessageBoxes.h"
#include "platform/ThreadPost.h"
#include "run/controller/RunView.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vz {

// The window as the run's worker sees it: every change is queued to the
// window's thread; the two things the run reads are taken when the run
// starts (the page it is on, and the power-off box, which stands on a page
// not shown during a run).
class QueuedRunView final : public RunView {
public:
    QueuedRunView(RunView& target, QObject* context);

    // On the window's thread, before the worker starts.
    void snapshot();

    Page currentPage() const override;
    void setCurrentPage(Page page) override;
    void askStartChoice(std::function<void(std::optional<TStartChoice>)> answered) override;
    void setActionPointer(int stage) override;
    void showStartError(bool show, const QString& text) override;
    void showDownloadError(bool show, const QString& text) override;
    void updateMinimizeImage() override;
    void setExitEnabled(bool enabled) override;
    void setStartEnabled(bool enabled) override;
    void setBusy(bool busy) override;
    void setCursorBusy(bool busy) override;
    void ShowLogNavigation(bool show) override;
    void ClearUpdateList() override;
    void hideNoDataLabel() override;
    void clearInfoImage() override;
    void showCountdown(const TCountdownView& countdown) override;
    void startCountdownTimer() override;
    bool shutdownRequested() const override;
    void btnIzlazClick() override;
    void closeWindow() override;
    void terminateApplication() override;

private:
    RunView& m_target;
    ThreadPost m_post;
    std::atomic<Page> m_page {Page::Start};
    std::atomic<bool> m_shutdown {false};
};

// The message boxes as the run's worker asks them: an error is shown without
// waiting; the end-of-run notice is requested from the window's thread and
// the worker waits until the user has answered (the box's own signal) or the
// program ends (cancelAll).
class QueuedMessageBoxes final : public MessageBoxes {
public:
    QueuedMessageBoxes(MessageBoxes& target, QObject* context);

    void showError(const QString& text) override;
    void showInformation(const QString& text) override;
    // Every question still waiting counts as answered, now and from now on.
    void cancelAll();

private:
    MessageBoxes& m_target;
    ThreadPost m_post;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_cancelled = false;
};

} // namespace vz
