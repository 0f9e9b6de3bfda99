#pragma once

#include "logging/status/StatusRecord.h"
#include "run/RunStages.h"
#include "run/install/InstallView.h"

#include <functional>
#include <memory>

namespace vz {

class ExternalUpdaters;
class ProcessControl;
class ProgramLauncher;
class ResultMessageThread;
class RunLog;
class ServiceManager;
class SettingsStore;
class ConfigDatabase;
struct InstallSettings;
struct LoadedSettings;
struct RunState;

// What the stages of a run without a window use.
struct HeadlessStageServices {
    const LoadedSettings& loaded;
    RunLog& log;
    ConfigDatabase& dm;
    SettingsStore& settings;
    const InstallSettings& install;
    ServiceManager& services;
    ProcessControl& processes;
    ProgramLauncher& launcher;
    QString resultSocketName;
    std::function<std::unique_ptr<HttpClient>()> newHttpClient;
    std::function<void(const QString&)> sendRemoteLog;
    std::function<void(int stage)> reportStage;
    QString programPath;
    bool packageManaged = false;
};

// The five stages as the window runs them, without its controls: the rows
// of the update list are the offer's, and each stage's outcome is noted for
// the status record.
class HeadlessRunStages final : public RunStages, private InstallView {
public:
    explicit HeadlessRunStages(HeadlessStageServices services);
    ~HeadlessRunStages() override;
    HeadlessRunStages(const HeadlessRunStages&) = delete;
    HeadlessRunStages& operator=(const HeadlessRunStages&) = delete;

    void SystemCheck(RunState& state) override;
    bool InstallUpdates(RunState& state) override;
    bool RunExternalUpdaters() override;
    void forgetExternalResults() override;
    void ShowUpdaterLog() override { }
    void ShowListografLog() override { }

    // The stage errors are counted against: set by the stages themselves and
    // by the stage pointer for the external updaters and the end.
    void setCurrentStage(int stage) { m_current = stage; }
    int currentStage() const { return m_current; }
    // An error entry of the run log, counted against the current stage.
    void noteError();
    // Forgets the outcomes of the last run.
    void beginRun();
    // The outcome of each stage, the last one reached being `reached`.
    QList<StatusStage> outcomes(int reached) const;

    QStringList rowStatuses() const { return m_rowStatuses; }

private:
    void SetUpdateListStatus(int index, const QString& text) override;
    QString updateListCaption(int index) const override;
    HttpProgress downloadProgress() override { return {}; }
    void failStage(int stage) { m_failed[stage - 1] = true; }

    HeadlessStageServices m_services;
    const RunState* m_run = nullptr; // during InstallUpdates: the rows are its offer's
    std::unique_ptr<ExternalUpdaters> m_external;
    std::unique_ptr<ResultMessageThread> m_results;
    int m_current = 0;
    bool m_failed[5] = {};
    bool m_externalRan = false;
    QStringList m_rowStatuses;
};

} // namespace vz
