#include "run/systemcheck/SystemChecker.h"

#include "logging/RunLog.h"
#include "platform/process/ProcessControl.h"
#include "platform/services/ServiceManager.h"
#include "support/LocalProgInfo.h"

#include <exception>

namespace vz {
namespace {

// Module locations may be stored with either separator.
QString fileNamePart(const QString& path)
{
    // Without a separator both searches give -1, so the cut at 0 returns the whole name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace

const QString SystemChecker::RavlinService = QStringLiteral("svcRavlin");
const QString SystemChecker::FibsBackupService = QStringLiteral("FIBSBackupService");

SystemChecker::SystemChecker(RunState& state, RunLog& log, ServiceManager& services, ProcessControl& processes,
    QString ownProgramPath, std::function<void(int ms)> sleep)
    : m_state(state)
    , m_log(log)
    , m_services(services)
    , m_processes(processes)
    , m_ownProgramPath(std::move(ownProgramPath))
    , m_sleep(std::move(sleep))
{
}

bool SystemChecker::SystemCheck()
{
    QStringList serviceList;
    stopInformationServer(serviceList);

    const QString ownName = fileNamePart(m_ownProgramPath);
    for (const auto& entry : m_state.offer.UpdProgInfoList) {
        const QString name = fileNamePart(GetModuleDisplayName(m_state.offer.LocalProgInfoList, entry->Modul));
        if (name.compare(ownName, Qt::CaseInsensitive) == 0) {
            continue; // the program never stops itself
        }
        stopModule(entry->Modul, name, serviceList);
    }
    return true;
}

void SystemChecker::stopInformationServer(QStringList& serviceList)
{
    QString errorText;
    // Captures the error text by reference, so the log entry shows what it holds at the time of
    // the failure.
    const auto logFailure = [&](const QString& message) {
        m_log.AddLogEntry(
            QString::fromUtf8("Greška pri formiranju liste procesa. ") + message + QLatin1Char(' ') + errorText,
            TLogKind::lkError);
    };
    try {
        m_services.ListServices(QString(), errorText, false, serviceList);
        if (!serviceList.contains(RavlinService, Qt::CaseInsensitive)) {
            return;
        }
        // The result of the stop request is not used; whether the service still runs after the
        // one-second pause decides between a log entry and a restart entry.
        m_services.StopServiceByName(QString(), RavlinService);
        m_sleep(1000);
        if (m_services.IsServiceRunning(QString(), RavlinService)) {
            m_log.AddLogEntry(QStringLiteral("Zaustavljanje Ravlin servisa nije uspelo"), TLogKind::lkError);
        } else {
            m_state.StartProcList << TStartEntry::service(RavlinService);
        }
    } catch (const EServiceException& e) {
        logFailure(e.message());
    } catch (const std::exception& e) {
        logFailure(QString::fromLocal8Bit(e.what()));
    }
}

void SystemChecker::stopModule(qint32 modul, const QString& name, const QStringList& serviceList)
{
    const quint32 pid = m_processes.FindProcessByName(name, nullptr);

    if (modul == ModuleId::Fibs) {
        if (serviceList.contains(FibsBackupService, Qt::CaseInsensitive)) {
            if (m_services.StopServiceByName(QString(), FibsBackupService)) {
                m_state.StartProcList << TStartEntry::service(FibsBackupService);
            } else {
                m_log.AddLogEntry(QStringLiteral("Zaustavljanje FIBS servisa nije uspelo"), TLogKind::lkError);
            }
        } else if (pid != 0) {
            if (m_processes.KillProcess(pid)) {
                m_state.StartProcList << TStartEntry::program(
                    FindLocalFileLocation(m_state.offer.LocalProgInfoList, ModuleId::Fibs));
            } else {
                m_log.AddLogEntry(QStringLiteral("Zaustavljanje FIBS aplikacije nije uspelo"), TLogKind::lkError);
            }
        }
    }
    // A FIBS program beside its service goes too (not started again); the
    // result is not looked at, a file still in use shows at the copy.
    if (pid != 0) {
        m_processes.KillProcess(pid);
    }
}

} // namespace vz
