/*
 * Runs the update stages without a window and notes which of the five failed. beginRun() clears
 * the notes; the stage methods hand the work to the checker, the installer and the external
 * updaters. noteError() charges an error to the stage that is current at that moment, and
 * outcomes() turns the notes into the status list.
 */
#include "unattended/HeadlessRunStages.h"

#include "config/InstallSettings.h"
#include "logging/RunLog.h"
#include "platform/ipc/ResultMessageThread.h"
#include "run/RunState.h"
#include "run/external/ExternalUpdaters.h"
#include "run/install/Installer.h"
#include "run/systemcheck/SystemChecker.h"

#include <QScopeGuard>
#include <QThread>

#include <algorithm>

namespace vz {

// Relies on the member order in the class: m_services is filled first, and the others are built
// from it, not from the moved-from parameter. m_results is destroyed before m_external, which its
// callback uses.
HeadlessRunStages::HeadlessRunStages(HeadlessStageServices services)
    : m_services(std::move(services))
    , m_external(std::make_unique<ExternalUpdaters>(
          m_services.loaded, m_services.log, m_services.dm, m_services.launcher, m_services.reportStage))
    , m_results(std::make_unique<ResultMessageThread>(m_services.resultSocketName,
          [this](int message, int code) { m_external->handleResultMessage(message, code); }))
{
}

HeadlessRunStages::~HeadlessRunStages() = default;

void HeadlessRunStages::beginRun()
{
    m_current = 1;
    std::fill(std::begin(m_failed), std::end(m_failed), false);
    m_externalRan = false;
    m_rowStatuses.clear();
}

void HeadlessRunStages::noteError()
{
    // Keeps the index inside m_failed: stage 5 is element 4, and the initial 0 is ignored.
    if (m_current >= 1 && m_current <= 5) {
        failStage(m_current);
    }
}

// With reached 5, stage 2 failed and no external updaters run, the list is Ok, Failed, Skipped,
// Skipped, Ok. With reached 2, stages 3 to 5 are NotReached.
QList<StatusStage> HeadlessRunStages::outcomes(int reached) const
{
    QList<StatusStage> stages;
    for (int stage = 1; stage <= 5; ++stage) {
        StatusStage::Outcome outcome = StatusStage::Outcome::NotReached;
        if (stage <= reached) {
            outcome = m_failed[stage - 1] ? StatusStage::Outcome::Failed : StatusStage::Outcome::Ok;
        }
        // The external updaters are skipped when no package was unpacked.
        if ((stage == 3 || stage == 4) && reached == 5 && !m_externalRan) {
            outcome = StatusStage::Outcome::Skipped;
        }
        stages.append({stage, outcome});
    }
    return stages;
}

void HeadlessRunStages::SystemCheck(RunState& state)
{
    m_current = 1;
    SystemChecker checker(state, m_services.log, m_services.services, m_services.processes, m_services.programPath,
        [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); });
    checker.SystemCheck();
}

bool HeadlessRunStages::InstallUpdates(RunState& state)
{
    m_current = 2;
    // One empty text per offered package, sized before the installer starts, because
    // SetUpdateListStatus() drops an index outside the list.
    m_rowStatuses = QStringList(static_cast<qsizetype>(state.offer.UpdProgInfoList.size()), QString());
    m_run = &state;
    // Clears the pointer to the caller's state on each way out, exceptions included.
    const auto forget = qScopeGuard([this] { m_run = nullptr; });
    Installer installer(state, m_services.log, m_services.dm, m_services.settings, *this, m_services.newHttpClient,
        m_services.sendRemoteLog,
        InstallOptions {
            QString(), m_services.install.requireDigest, m_services.programPath, m_services.packageManaged});
    const bool done = installer.InstallUpdates();
    // A failed package marks the stage even when the installer returns true, and the caller still
    // gets that true.
    if (!done || state.packageFailed) {
        failStage(2);
    }
    return done;
}

bool HeadlessRunStages::RunExternalUpdaters()
{
    // Set before listen(), so that a socket failure shows as a failed stage 3 and not as Skipped.
    m_externalRan = true;
    // As in the window: the socket only for the updaters' time.
    if (!m_results->listen()) {
        m_services.log.AddLogEntry(m_results->errorString(), TLogKind::lkError);
        m_services.log.AddLogEntry(QStringLiteral("Programi za ažuriranje baza i izveštaja nisu pokrenuti: "
                                                  "njihovi rezultati ne bi mogli biti primljeni."),
            TLogKind::lkError);
        failStage(3);
        return false;
    }
    const bool result = m_external->RunExternalUpdaters();
    // Every result the updaters sent was answered before they ended.
    m_results->close();
    if (!result || m_external->outsideAppError()) {
        // With the pointer at 4 the failure counts against stage 4; with it at 2 or 5 it falls
        // back to stage 3.
        failStage(m_current >= 3 && m_current <= 4 ? m_current : 3);
    }
    return result;
}

void HeadlessRunStages::SetUpdateListStatus(int index, const QString& text)
{
    if (index >= 0 && index < m_rowStatuses.size()) {
        m_rowStatuses[index] = text;
    }
}

QString HeadlessRunStages::updateListCaption(int index) const
{
    // Outside InstallUpdates() there is no offer to name rows from, so the caption is empty.
    if (!m_run || index < 0 || static_cast<std::size_t>(index) >= m_run->offer.UpdProgInfoList.size()) {
        return {};
    }
    const UpdateOffer& offer = m_run->offer;
    return GetModuleDisplayName(offer.LocalProgInfoList, offer.UpdProgInfoList[static_cast<std::size_t>(index)]->Modul);
}

void HeadlessRunStages::forgetExternalResults()
{
    m_external->forgetResults();
}

} // namespace vz
