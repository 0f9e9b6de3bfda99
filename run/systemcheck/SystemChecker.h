#pragma once

#include "run/RunState.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vz {

class ProcessControl;
class RunLog;
class ServiceManager;

// The first working stage of a run: stops the information-server service,
// the FIBS backup service or program and the running programs of the modules
// on the update list, so their files can be replaced. What must be started
// again at the end goes onto StartProcList.
class SystemChecker {
public:
    static const QString RavlinService; // "svcRavlin"
    static const QString FibsBackupService; // "FIBSBackupService"

    // ownProgramPath: the running program's file; its module is never stopped.
    // sleep: blocks for the given milliseconds (the pause after the stop request).
    SystemChecker(RunState& state, RunLog& log, ServiceManager& services, ProcessControl& processes,
        QString ownProgramPath, std::function<void(int ms)> sleep);

    // Always true. Failures are logged; only the information-server step is
    // guarded, a service error while stopping FIBS leaves as EServiceException.
    bool SystemCheck();

private:
    void stopInformationServer(QStringList& serviceList);
    void stopModule(qint32 modul, const QString& name, const QStringList& serviceList);

    RunState& m_state;
    RunLog& m_log;
    ServiceManager& m_services;
    ProcessControl& m_processes;
    const QString m_ownProgramPath;
    const std::function<void(int ms)> m_sleep;
};

} // namespace vz
