#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vz {

// What a download is doing, as a line of text: the bytes done and, when
// known, the total, the speed over the last few seconds and the time left.
// A new line is due at most every MinIntervalMs, so a fast transfer does
// not repaint the window hundreds of times a second.
class TransferFigures {
public:
    static constexpr qint64 MinIntervalMs = 250;
    // The speed is averaged over about this much of the latest transfer.
    static constexpr qint64 SpeedWindowMs = 3000;

    // A new transfer of `expected` bytes (0 or less: not announced).
    void begin(qint64 expected, qint64 nowMs);
    // The line to show, when one is due: the first call after begin, then
    // at most every MinIntervalMs.
    std::optional<QString> progress(qint64 done, qint64 nowMs);
    // The line for `done` bytes at this moment.
    QString text(qint64 done, qint64 nowMs) const;

    // Bytes per second over the window; nothing before half a second of data.
    std::optional<double> speed(qint64 done, qint64 nowMs) const;

    // "512 B", "12,4 KB", "48,0 MB", "1,3 GB" (1 KB = 1024 B).
    static QString bytesText(qint64 bytes);
    // "17 s", "2 min 05 s", "1 h 02 min".
    static QString durationText(qint64 seconds);

private:
    struct Sample {
        qint64 ms;
        qint64 done;
    };
    void record(qint64 done, qint64 nowMs);

    qint64 m_expected = 0;
    QList<Sample> m_samples; // oldest first, within the speed window
    std::optional<qint64> m_shownAt;
};

} // namespace vz
