#pragma once

#include "platform/process/ProcessControl.h"

#include <chrono>

namespace vz {

// Processes read from /proc; a process's name is the file name of its
// executable, "unknown" when that cannot be read (another user's process).
class ProcProcessControl final : public ProcessControl {
public:
    // The most processes looked at in one search.
    static constexpr int MaxProcesses = 1025;

    struct Timing {
        std::chrono::milliseconds termGrace {3000}; // after SIGTERM
        std::chrono::milliseconds killGrace {1000}; // after SIGKILL
        std::chrono::milliseconds poll {20};
    };

    ProcProcessControl() = default;
    explicit ProcProcessControl(Timing timing)
        : m_timing(timing)
    {
    }

    quint32 FindProcessByName(const QString& name, QList<quint32>* list) override;
    // SIGTERM, then SIGKILL when it has not gone within the grace time. False
    // when it cannot be signalled; our own process is never signalled.
    bool KillProcess(quint32 pid) override;

    // The ids in /proc in ascending order, at most MaxProcesses.
    static QList<quint32> processIds();
    static QString processName(quint32 pid);
    // Ended: no longer there, or a zombie waiting to be reaped.
    static bool isGone(quint32 pid);

private:
    bool waitGone(quint32 pid, std::chrono::milliseconds limit) const;

    Timing m_timing;
};

} // namespace vz
