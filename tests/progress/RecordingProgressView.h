#pragma once

#include "logging/progress/DownloadProgressView.h"

#include <QStringList>

#include <stdexcept>

namespace vz::test {

// Records each change the display asks for, as "bar <row> <percent>",
// "hide <row>" and "status <row> <text>", and the figures apart; forwards it to a real view when given.
class RecordingProgressView final : public DownloadProgressView {
public:
    explicit RecordingProgressView(int rows, DownloadProgressView* forwardTo = nullptr)
        : m_rows(rows)
        , m_forward(forwardTo)
    {
    }

    int rowCount() const override { return m_forward ? m_forward->rowCount() : m_rows; }
    void showBar(int row, int percent) override
    {
        calls << QStringLiteral("bar %1 %2").arg(row).arg(percent);
        if (m_forward) {
            m_forward->showBar(row, percent);
        }
    }
    void hideBar(int row) override
    {
        calls << QStringLiteral("hide %1").arg(row);
        if (m_forward) {
            m_forward->hideBar(row);
        }
    }
    void setStatus(int row, const QString& text) override
    {
        calls << QStringLiteral("status %1 %2").arg(row).arg(text);
        if (m_forward) {
            m_forward->setStatus(row, text);
        }
    }

    // Kept apart from `calls`: "<row> <text>" for each line of figures.
    void showFigures(int row, const QString& text) override
    {
        figures << QStringLiteral("%1 %2").arg(row).arg(text);
        if (m_forward) {
            m_forward->showFigures(row, text);
        }
    }

    QStringList calls;
    QStringList figures;

private:
    int m_rows;
    DownloadProgressView* m_forward;
};

// A view whose every change fails.
class FailingProgressView final : public DownloadProgressView {
public:
    int rowCount() const override { return 3; }
    void showBar(int, int) override { throw std::runtime_error("bar"); }
    void hideBar(int) override { throw std::runtime_error("hide"); }
    void setStatus(int, const QString&) override { throw std::runtime_error("status"); }
    void showFigures(int, const QString&) override { throw std::runtime_error("figures"); }
};

} // namespace vz::test
