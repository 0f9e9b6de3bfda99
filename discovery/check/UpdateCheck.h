#pragma once

#include "support/RegionalSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace vz {

class Clock;
class HttpClient;
class RunLog;
class SettingsStore;
class TDM1;
class UpdateCheckView;
struct TMainState;

// The update check: fetches and reads the update description file, tells
// the user about new versions and records the news in CONFIG.
class UpdateCheck {
public:
    using ClientFactory = std::function<std::unique_ptr<HttpClient>()>;

    UpdateCheck(TMainState& state, UpdateCheckView& view, RunLog& log, TDM1& dm, SettingsStore& settings,
                const Clock& clock, RegionalSettings regional, ClientFactory newClient);

    // A description that cannot be used (unreadable, empty) is fetched again
    // only after this pause, so one bad publication never silences the
    // updater and never makes it hammer the server.
    static constexpr int RetryPauseSecs = 5 * 60;

    void CheckForUpdates();
    void ShowUpdateNotice();
    // Never raises; an empty text inserts nothing.
    void InsertWebMessage(const QString& text);

private:
    // False when the check must end here (steps that leave no continuation).
    bool fetchAndRead();
    void readUpdateFile(const QString& fileName);
    void refuseUpdateFile(const QByteArray& fileKey, const QString& reason);
    void continueInterruptedRun();
    // Logs the failure unless it is the one logged last time (the same file
    // fetched again), and lets the next check come after the pause.
    void failedReading(const QByteArray& fileKey, const QString& reason);

    TMainState& m_state;
    UpdateCheckView& m_view;
    RunLog& m_log;
    TDM1& m_dm;
    SettingsStore& m_settings;
    const Clock& m_clock;
    const RegionalSettings m_regional;
    ClientFactory m_newClient;
    QDateTime m_retryAt;
    QByteArray m_loggedFailure;
};

} // namespace vz
