#pragma once

#include "logging/progress/TransferFigures.h"
#include "platform/http/HttpClient.h"

#include <QString>

#include <functional>
#include <optional>

namespace vz {

class DownloadProgressView;

// Shows the transfer of a module file on its row of the update list (the row
// at DownloadListIndex): a bar with the percentage while the size is known,
// "Preuzimanje u toku..." while it is not, "Završeno" at the end. The view is
// changed only when what it shows changes. No handler ever throws.
class DownloadProgressDisplay {
public:
    static QString unknownSizeText() { return QStringLiteral("Preuzimanje u toku..."); }
    static QString finishedText() { return QStringLiteral("Završeno"); }

    // `downloadListIndex`: the run's DownloadListIndex, read at each call.
    // `nowMs`: a monotonic clock in milliseconds for the figures; by default
    // the time since the display was made.
    DownloadProgressDisplay(
        const qint32& downloadListIndex, DownloadProgressView& view, std::function<qint64()> nowMs = nullptr);

    void IdHTTP1WorkBegin(qint64 expected);
    void IdHTTP1Work(qint64 done);
    void IdHTTP1WorkEnd();

    // The three handlers as the HTTP client's progress callbacks. They refer
    // to this object, which must outlive the transfer.
    HttpProgress asHttpProgress();

    // 0 to 100, rounded down; values past the size count as 100.
    static int percentOf(qint64 done, qint64 expected);

private:
    bool rowExists(int row) const;
    void removeBar() noexcept;
    void showFigures(int row, const QString& text);

    const qint32& m_downloadListIndex; // the run's DownloadListIndex
    DownloadProgressView& m_view;
    std::function<qint64()> m_nowMs;
    TransferFigures m_figures;
    int m_figuresRow = -1; // the row whose figures are shown
    struct Bar {
        int row = 0;
        qint64 expected = 0;
        int percent = 0;
    };
    std::optional<Bar> m_bar;
};

} // namespace vz
