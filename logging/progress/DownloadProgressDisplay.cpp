/*
 * Turns the three progress events of an HTTP transfer into changes on one row of the update list.
 * IdHTTP1WorkBegin() sets up the figures and, for a known size, the bar; IdHTTP1Work() refreshes
 * them; IdHTTP1WorkEnd() takes both away and writes the final status. m_bar and m_figuresRow
 * remember which row was drawn on, because the list index is a live reference that may change
 * between events.
 */
#include "logging/progress/DownloadProgressDisplay.h"

#include "logging/progress/DownloadProgressView.h"

#include <QElapsedTimer>

#include <memory>

namespace vz {

DownloadProgressDisplay::DownloadProgressDisplay(
    const qint32& downloadListIndex, DownloadProgressView& view, std::function<qint64()> nowMs)
    : m_downloadListIndex(downloadListIndex)
    , m_view(view)
    , m_nowMs(std::move(nowMs))
{
    if (!m_nowMs) {
        // The timer starts at the first reading, which is therefore about 0. Being shared, it can
        // be started from a const lambda, and copies of the function keep one clock.
        m_nowMs = [started = std::make_shared<QElapsedTimer>()] {
            if (!started->isValid()) {
                started->start();
            }
            return started->elapsed();
        };
    }
}

void DownloadProgressDisplay::showFigures(int row, const QString& text)
{
    // Noted before the view is called, so that figures left by a call that throws are still
    // cleared at the end.
    m_figuresRow = text.isEmpty() ? -1 : row;
    m_view.showFigures(row, text);
}

int DownloadProgressDisplay::percentOf(qint64 done, qint64 expected)
{
    if (expected <= 0 || done <= 0) {
        return 0;
    }
    if (done >= expected) {
        // Below this point the fraction is cut off: 999 of 1000 is 99.9 and shows as 99.
        return 100;
    }
    // Floating point: done * 100 could overflow for huge sizes.
    return static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(expected));
}

bool DownloadProgressDisplay::rowExists(int row) const
{
    return row >= 0 && row < m_view.rowCount();
}

void DownloadProgressDisplay::removeBar() noexcept
{
    if (!m_bar) {
        return;
    }
    const int row = m_bar->row;
    // Forgotten before the view is called, so a throwing hideBar() cannot leave a bar that later
    // events would go on updating.
    m_bar.reset();
    try {
        m_view.hideBar(row);
    } catch (...) {
        // The download goes on whatever the display does.
    }
}

void DownloadProgressDisplay::IdHTTP1WorkBegin(qint64 expected)
{
    try {
        const int row = m_downloadListIndex;
        if (!rowExists(row)) {
            return;
        }
        // A second response (after a redirect) starts from a clean row.
        removeBar();
        const qint64 now = m_nowMs();
        m_figures.begin(expected, now);
        // begin() has just reset the interval, so this first line is always due.
        if (const std::optional<QString> figures = m_figures.progress(0, now)) {
            showFigures(row, *figures);
        }
        // Without a size m_bar stays empty, and IdHTTP1Work() then updates the figures only.
        if (expected <= 0) {
            m_view.setStatus(row, unknownSizeText());
            return;
        }
        m_bar = Bar {row, expected, 0};
        m_view.showBar(row, 0);
    } catch (...) {
    }
}

void DownloadProgressDisplay::IdHTTP1Work(qint64 done)
{
    try {
        const int row = m_downloadListIndex;
        // If the index has moved to another row since the start, that row must not get this
        // transfer's figures.
        if (m_figuresRow == row && rowExists(row)) {
            if (const std::optional<QString> figures = m_figures.progress(done, m_nowMs())) {
                showFigures(row, *figures);
            }
        }
        if (!m_bar || m_bar->row != row || !rowExists(row)) {
            return;
        }
        const int percent = percentOf(done, m_bar->expected);
        if (percent == m_bar->percent) {
            return;
        }
        m_bar->percent = percent;
        m_view.showBar(row, percent);
    } catch (...) {
    }
}

void DownloadProgressDisplay::IdHTTP1WorkEnd()
{
    // A bar never outlives its transfer, even when the row has gone meanwhile.
    removeBar();
    // Clears the row that was drawn on, whatever the index says now. Its own try block lets the
    // final status be written even if this fails.
    if (m_figuresRow >= 0) {
        try {
            showFigures(m_figuresRow, QString());
        } catch (...) {
        }
    }
    try {
        const int row = m_downloadListIndex;
        if (!rowExists(row)) {
            return;
        }
        m_view.setStatus(row, finishedText());
    } catch (...) {
    }
}

HttpProgress DownloadProgressDisplay::asHttpProgress()
{
    return HttpProgress {
        [this](qint64 expected) { IdHTTP1WorkBegin(expected); },
        [this](qint64 done) { IdHTTP1Work(done); },
        [this] { IdHTTP1WorkEnd(); },
    };
}

} // namespace vz
