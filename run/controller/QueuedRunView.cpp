#include "run/controller/QueuedRunView.h"

#include <memory>

namespace vz {

QueuedRunView::QueuedRunView(RunView& target, QObject* context)
    : m_target(target)
    , m_post(context)
{
}

void QueuedRunView::snapshot()
{
    m_page = m_target.currentPage();
    m_shutdown = m_target.shutdownRequested();
}

QueuedRunView::Page QueuedRunView::currentPage() const
{
    return m_post.onContextThread() ? m_target.currentPage() : m_page.load();
}

bool QueuedRunView::shutdownRequested() const
{
    return m_post.onContextThread() ? m_target.shutdownRequested() : m_shutdown.load();
}

void QueuedRunView::setCurrentPage(Page page)
{
    m_page = page;
    m_post([this, page] { m_target.setCurrentPage(page); });
}

void QueuedRunView::askStartChoice(std::function<void(std::optional<TStartChoice>)> answered)
{
    m_post([this, answered = std::move(answered)]() mutable { m_target.askStartChoice(std::move(answered)); });
}

void QueuedRunView::setActionPointer(int stage)
{
    m_post([this, stage] { m_target.setActionPointer(stage); });
}

void QueuedRunView::showStartError(bool show, const QString& text)
{
    m_post([this, show, text] { m_target.showStartError(show, text); });
}

void QueuedRunView::showDownloadError(bool show, const QString& text)
{
    m_post([this, show, text] { m_target.showDownloadError(show, text); });
}

void QueuedRunView::updateMinimizeImage()
{
    m_post([this] { m_target.updateMinimizeImage(); });
}

void QueuedRunView::setExitEnabled(bool enabled)
{
    m_post([this, enabled] { m_target.setExitEnabled(enabled); });
}

void QueuedRunView::setStartEnabled(bool enabled)
{
    m_post([this, enabled] { m_target.setStartEnabled(enabled); });
}

void QueuedRunView::setBusy(bool busy)
{
    m_post([this, busy] { m_target.setBusy(busy); });
}

void QueuedRunView::setCursorBusy(bool busy)
{
    m_post([this, busy] { m_target.setCursorBusy(busy); });
}

void QueuedRunView::ShowLogNavigation(bool show)
{
    m_post([this, show] { m_target.ShowLogNavigation(show); });
}

void QueuedRunView::ClearUpdateList()
{
    m_post([this] { m_target.ClearUpdateList(); });
}

void QueuedRunView::hideNoDataLabel()
{
    m_post([this] { m_target.hideNoDataLabel(); });
}

void QueuedRunView::clearInfoImage()
{
    m_post([this] { m_target.clearInfoImage(); });
}

void QueuedRunView::showCountdown(const TCountdownView& countdown)
{
    m_post([this, countdown] { m_target.showCountdown(countdown); });
}

void QueuedRunView::startCountdownTimer()
{
    m_post([this] { m_target.startCountdownTimer(); });
}

void QueuedRunView::btnIzlazClick()
{
    m_post([this] { m_target.btnIzlazClick(); });
}

void QueuedRunView::closeWindow()
{
    m_post([this] { m_target.closeWindow(); });
}

void QueuedRunView::terminateApplication()
{
    m_post([this] { m_target.terminateApplication(); });
}

QueuedMessageBoxes::QueuedMessageBoxes(MessageBoxes& target, QObject* context)
    : m_target(target)
    , m_post(context)
{
}

void QueuedMessageBoxes::showError(const QString& text)
{
    m_post([this, text] { m_target.askError(text, {}); });
}

void QueuedMessageBoxes::showInformation(const QString& text)
{
    if (m_post.onContextThread()) {
        m_target.showInformation(text);
        return;
    }
    auto answered = std::make_shared<bool>(false);
    {
        const std::lock_guard lock(m_mutex);
        if (m_cancelled) {
            return;
        }
    }
    m_post([this, text, answered] {
        m_target.askInformation(text, [this, answered] {
            const std::lock_guard lock(m_mutex);
            *answered = true;
            m_answered.notify_all();
        });
    });
    std::unique_lock lock(m_mutex);
    m_answered.wait(lock, [this, &answered] { return *answered || m_cancelled; });
}

void QueuedMessageBoxes::cancelAll()
{
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_answered.notify_all();
}

} // namespace vz
