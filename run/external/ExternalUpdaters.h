#pragma once

#include <QString>

#include <functional>
#include <mutex>

namespace vz {

class ProgramLauncher;
class RunLog;
class ConfigDatabase;
struct LoadedSettings;

// Stages 3 and 4 of a run: the business system's database updater and its
// report program Listograf, each started and waited for, and the handlers of
// the results they send while they run.
class ExternalUpdaters {
public:
    // The two programs are the ones `settings` names.
    ExternalUpdaters(const LoadedSettings& settings, RunLog& log, ConfigDatabase& dm, ProgramLauncher& launcher,
        std::function<void(int stage)> reportStage);

    // True when the run goes on to its end stage; false when it must stop
    // (no documents folder, or the database updater could not be started).
    bool RunExternalUpdaters();

    // The handlers of WM_DBUPDATE_RESULT and WM_REPORTUPDATE_RESULT. They work
    // the same inside and outside a run, on whichever thread serves the
    // result socket.
    void HandleDbUpdateResult(int code);
    void HandleReportUpdateResult(int code);
    // Sends each of the two messages to its handler; other numbers are ignored.
    void handleResultMessage(int message, int code);

    // Whether a result stopped the report update; kept until forgotten.
    bool outsideAppError() const;
    // The resident reset: the next run starts with no result against it.
    void forgetResults();

private:
    const LoadedSettings& m_settings;
    RunLog& m_log;
    ConfigDatabase& m_dm;
    ProgramLauncher& m_launcher;
    std::function<void(int stage)> m_reportStage;
    // The handlers run on the result socket's thread, the run on its own.
    mutable std::mutex m_resultMutex;
    bool OutsideAppError = false; // under m_resultMutex
};

} // namespace vz
