#pragma once

#include "platform/shell/PowerOff.h"
#include "platform/shell/ProgramOpener.h"
#include "run/RunStages.h"

#include <QStringList>

#include <functional>

namespace vz::test {

// Programs opened through the shell, as "<path> normal|minimized"; the
// refused ones are recorded too and reported as not started.
class RecordingProgramOpener final : public ProgramOpener {
public:
    bool open(const QString& path, Show show) override
    {
        // The hook runs before the entry is added, so during it the list does not yet hold this
        // program.
        if (onOpen) {
            onOpen(path);
        }
        opened << path + (show == Show::Normal ? QStringLiteral(" normal") : QStringLiteral(" minimized"));
        return !refused.contains(path);
    }
    QStringList opened;
    QStringList refused;
    std::function<void(const QString&)> onOpen;
};

class RecordingPowerOff final : public PowerOff {
public:
    bool powerOff() override
    {
        // Refused requests are counted as well.
        ++requests;
        return accepts;
    }
    int requests = 0;
    bool accepts = true;
};

// Stages that record their calls and do what the test tells them.
class ScriptedStages final : public RunStages {
public:
    void SystemCheck(RunState& state) override
    {
        run = &state;
        calls << QStringLiteral("SystemCheck");
        if (onSystemCheck) {
            onSystemCheck();
        }
    }
    bool InstallUpdates(RunState& state) override
    {
        run = &state;
        calls << QStringLiteral("InstallUpdates");
        if (onInstall) {
            onInstall();
        }
        return installResult;
    }
    bool RunExternalUpdaters() override
    {
        calls << QStringLiteral("RunExternalUpdaters");
        return externalResult;
    }
    void forgetExternalResults() override { ++externalResultsForgotten; }
    void ShowUpdaterLog() override { calls << QStringLiteral("ShowUpdaterLog"); }
    void ShowListografLog() override { calls << QStringLiteral("ShowListografLog"); }

    QStringList calls;
    // The state the run handed over; the callbacks may change it.
    RunState* run = nullptr;
    std::function<void()> onSystemCheck;
    std::function<void()> onInstall;
    int externalResultsForgotten = 0;
    bool installResult = true;
    bool externalResult = true;
};

} // namespace vz::test
