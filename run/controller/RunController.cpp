#include "run/controller/RunController.h"

#include "config/DM.h"
#include "config/Inventory.h"
#include "logging/RunLog.h"
#include "logging/Win1250.h"
#include "platform/MessageBoxes.h"
#include "platform/RunLock.h"
#include "platform/services/ServiceManager.h"
#include "platform/shell/PowerOff.h"
#include "platform/shell/ProgramOpener.h"
#include "run/RunStages.h"
#include "run/RunText.h"
#include "run/controller/RunExecutor.h"
#include "run/controller/RunView.h"
#include "run/schedule/StartScheduler.h"
#include "support/MainState.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QScopedValueRollback>

#include <memory>
#include <utility>

namespace vz {

namespace {

// Restores what the run changed on the window, however the run is left.
class RunWindowGuard {
public:
    explicit RunWindowGuard(RunView& view)
        : m_view(view)
    {
    }
    ~RunWindowGuard()
    {
        m_view.setCursorBusy(false);
        m_view.setBusy(false);
        m_view.setExitEnabled(true);
    }
    RunWindowGuard(const RunWindowGuard&) = delete;
    RunWindowGuard& operator=(const RunWindowGuard&) = delete;

private:
    RunView& m_view;
};

} // namespace

RunController::RunController(TMainState& state, RunView& view, RunControllerServices services)
    : m_state(state)
    , m_view(view)
    , m_services(std::move(services))
{
}

QString RunController::stageRemoteText(int stage)
{
    switch (stage) {
    case 1:
        return QStringLiteral("New version: start - system check");
    case 2:
        return QStringLiteral("New version: files download");
    case 3:
        return QStringLiteral("New version: db update");
    case 4:
        return QStringLiteral("New version: reports update");
    case 5:
        return QStringLiteral("New version: end");
    default:
        return {};
    }
}

void RunController::btnStartClick()
{
    // From the press on: a second press, the delayed start, the continuation
    // after a restart all find the run taken.
    if (m_phase != Phase::Idle) {
        return;
    }
    if (m_state.bStartDelay) {
        beginRun();
        return;
    }
    m_phase = Phase::Asking;
    m_view.askStartChoice([this](const std::optional<TStartChoice>& choice) { onStartChoice(choice); });
}

void RunController::onStartChoice(const std::optional<TStartChoice>& choice)
{
    m_phase = Phase::Idle;
    if (closeIfAsked() || !choice) {
        return;
    }
    if (m_services.scheduler.armDelayedStart(*choice)) {
        m_view.startCountdownTimer();
        m_view.showCountdown(m_services.scheduler.view());
        m_view.setStartEnabled(false);
        return;
    }
    beginRun();
}

void RunController::beginRun()
{
    m_phase = Phase::Running;
    if (!acquireRunLock()) {
        m_phase = Phase::Idle;
        return;
    }
    // The monitor's state, read on its own thread for the run to take along.
    const bool internetUp = m_state.InternetRadi;
    if (m_services.beforeRun) {
        m_services.beforeRun();
    }
    auto ending = std::make_shared<Ending>(Ending::Refused);
    const auto work = [this, internetUp, ending] { *ending = runFromChecks(internetUp); };
    const auto done = [this, ending] { afterRun(*ending); };
    if (m_services.executor) {
        m_services.executor->start(work, done);
    } else {
        work();
        done();
    }
}

RunController::Ending RunController::runFromChecks(bool internetUp)
{
    try {
        m_services.dm.DBConfig.close();
        m_services.log.AddLogEntry(QStringLiteral("Ažuriranje - START"), TLogKind::lkInfo);
        ReportStage(1);
        if (!startChecksPass(internetUp)) {
            m_services.runLock.release();
            return Ending::Refused;
        }
    } catch (const std::exception& error) {
        // A stage report that cannot read CONFIG stops the run before it begins.
        m_services.runLock.release();
        m_services.messages.showError(QString::fromUtf8(error.what()));
        return Ending::Refused;
    }
    ShowStageError(false, QString());
    m_view.setCurrentPage(RunView::Page::Download);
    return stagesAndEnd();
}

void RunController::afterRun(Ending ending)
{
    if (ending != Ending::Refused) {
        m_state.bStartDelay = false;
    }
    switch (ending) {
    case Ending::Resident:
        residentResetOfWindow();
        break;
    case Ending::Close:
        m_phase = Phase::Idle;
        m_endAfterRun = false;
        m_view.closeWindow();
        return;
    case Ending::Restart:
        m_phase = Phase::Idle;
        m_view.terminateApplication();
        return;
    case Ending::Refused:
    case Ending::Stopped:
    case Ending::Ended:
        break;
    }
    m_phase = Phase::Idle;
    if (m_endAfterRun) {
        m_services.log.AddLogEntry(
            QStringLiteral("Kraj rada programa zatražen je tokom ažuriranja i izvršen po njegovom završetku."),
            TLogKind::lkInfo);
        closeIfAsked();
    }
}

bool RunController::closeIfAsked()
{
    if (!std::exchange(m_endAfterRun, false)) {
        return false;
    }
    m_view.closeWindow();
    return true;
}

bool RunController::startChecksPass(bool internetUp)
{
    if (!internetUp) {
        ShowStageError(true, QStringLiteral("Internet konekcija nije aktivna!"));
        return false;
    }
    if (!isRunnableFile(m_state.UpdaterPath)) {
        refuseStart(QStringLiteral("Program za ažuriranje baza ne postoji ili je putanja neispravna!"));
        return false;
    }
    if (!isRunnableFile(m_state.ListografPath)) {
        refuseStart(QStringLiteral("Program za ažuriranje izveštaja ne postoji ili je putanja neispravna!"));
        return false;
    }
    return true;
}

bool RunController::acquireRunLock()
{
    QString error;
    if (m_services.runLock.tryAcquire(&error)) {
        return true;
    }
    const QString text = error.isEmpty()
        ? QStringLiteral("Ažuriranje je već u toku u drugom primerku programa. Ovaj primerak ga "
                         "ne pokreće; pokušajte ponovo kada se ono završi.")
        : error;
    ShowStageError(true, text);
    m_services.log.AddLogEntry(text, TLogKind::lkError);
    return false;
}

void RunController::refuseStart(const QString& text)
{
    ShowStageError(true, text);
    m_services.log.writeLine(text);
}

void RunController::PageCtrlChange()
{
    stagesAndEnd();
}

RunController::Ending RunController::stagesAndEnd()
{
    m_view.updateMinimizeImage();
    if (m_view.currentPage() != RunView::Page::Download || m_inStages) {
        return Ending::Stopped;
    }
    if (!acquireRunLock()) {
        return Ending::Stopped;
    }
    // Held for the whole run, the end of the run included; a restart lets go earlier.
    const auto release = qScopeGuard([this] { m_services.runLock.release(); });
    const QScopedValueRollback<bool> inStages(m_inStages, true);
    Ending ending = Ending::Stopped;
    try {
        bool reachedEnd = false;
        {
            RunWindowGuard guard(m_view);
            m_view.setExitEnabled(false);
            ReportStage(2);
            m_view.setBusy(true);
            m_view.setCursorBusy(true);
            reachedEnd = runStages();
        }
        if (reachedEnd) {
            ending = endOfRun();
        }
    } catch (const std::exception& error) {
        // What a stage did not catch ends the run where it stands; the user
        // hears of it like of any unexpected error.
        m_services.messages.showError(QString::fromUtf8(error.what()));
    }
    return ending;
}

bool RunController::runStages()
{
    RunStages& stages = m_services.stages;
    stages.SystemCheck();
    if (stages.InstallUpdates()) {
        m_view.setCursorBusy(false);
        if (m_state.PokreniUpdater) {
            if (!stages.RunExternalUpdaters()) {
                return false;
            }
        } else if (m_state.packageFailed) {
            m_services.sendRemoteLog(
                QStringLiteral("New version: db and reports update skipped: package unpacking failed"));
        } else {
            m_services.sendRemoteLog(QStringLiteral("New version: db and reports update skiped. no new db updates"));
        }
    }
    if (m_state.PokreniUpdater) {
        stages.ShowUpdaterLog();
        stages.ShowListografLog();
        m_view.ShowLogNavigation(true);
    }
    return true;
}

QString RunController::endOfRunText(const QStringList& failed)
{
    if (failed.isEmpty()) {
        return QStringLiteral("Ažuriranje poslovnog sistema je završeno.");
    }
    // The success text over red rows would send the user away from a broken installation.
    return QStringLiteral("Ažuriranje poslovnog sistema je završeno sa greškama. Nije instalirano: %1. "
                          "Pojedinosti su u dnevniku rada na poslednjoj strani.")
        .arg(failed.join(QStringLiteral(", ")));
}

RunController::Ending RunController::endOfRun()
{
    m_view.setCurrentPage(RunView::Page::End);
    ReportStage(5);
    m_services.log.AddLogEntry(QStringLiteral("Ažuriranje - Završeno"), TLogKind::lkInfo);

    if (m_view.shutdownRequested()) {
        ShutdownComputer();
        return Ending::Close;
    }
    startStoppedAgain();
    m_state.ImaNovaVerzija = false;
    if (m_state.NewVazaZezaduz) {
        // The same reports as without a self-update; the new instance then
        // speaks to the user, so no box holds the end of this one. The log
        // is closed last, by the restart.
        if (m_state.StayRezident) {
            ReportStage(1);
        }
        RestartSelf();
        return Ending::Restart;
    }
    m_services.messages.showInformation(endOfRunText(m_state.failedModules));
    if (m_state.StayRezident) {
        residentResetOfRun();
        return Ending::Resident;
    }
    return Ending::Ended;
}

void RunController::startStoppedAgain()
{
    // Each entry on its own: one that cannot be started must neither keep the
    // others stopped nor end the run before its completion.
    for (const TStartEntry& entry : std::as_const(m_state.StartProcList)) {
        if (entry.kind == TStartEntry::Kind::Program) {
            if (!m_services.opener.open(entry.name, ProgramOpener::Show::Minimized)) {
                m_services.log.AddLogEntry(
                    QStringLiteral("Pokretanje programa %1 nije uspelo.").arg(entry.name), TLogKind::lkError);
            }
            continue;
        }
        try {
            if (!m_services.services.StartServiceByName(QString(), entry.name)) {
                m_services.log.AddLogEntry(
                    QStringLiteral("Servis %1 nije pokrenut: ne postoji ili je već pokrenut.").arg(entry.name),
                    TLogKind::lkInfo);
            }
        } catch (const std::exception& error) {
            m_services.log.AddLogEntry(QStringLiteral("Pokretanje servisa %1 nije uspelo: %2")
                                           .arg(entry.name, JoinLines(QString::fromUtf8(error.what()))),
                TLogKind::lkError);
        }
    }
}

void RunController::residentReset()
{
    residentResetOfRun();
    residentResetOfWindow();
}

void RunController::residentResetOfRun()
{
    ReportStage(1);
    m_state.OutsideAppError = false;
    m_view.hideNoDataLabel();
    m_view.ShowLogNavigation(false);
    m_state.PokreniUpdater = false;
    m_state.packageFailed = false;
    m_state.failedModules.clear();
    m_view.clearInfoImage();
    m_state.StartProcList.clear();

    m_state.ClearProgInfoLists();
    QString ignored;
    try {
        Inventory(m_services.dm, m_services.regional).LoadLocalProgInfo(m_state.LocalProgInfoList, ignored);
    } catch (const std::exception&) {
        // The next check works with what could be read; the run is over.
    }

    m_view.btnIzlazClick();
    m_view.ClearUpdateList();
    m_state.UpdProgInfoList.clear();
}

void RunController::residentResetOfWindow()
{
    // The countdown and the check's flag are read by the window's timers.
    m_services.scheduler.ShowCountdown(false);
    m_view.showCountdown(m_services.scheduler.view());
    m_state.StartDelaySecs = 0;
    m_view.setStartEnabled(false);
    m_state.fProcessingUpdFile = false;
}

void RunController::ReportStage(int stage)
{
    const QString text = stageRemoteText(stage);
    if (text.isEmpty()) {
        m_view.setActionPointer(0);
        return;
    }
    m_view.setActionPointer(stage);
    m_services.sendRemoteLog(text);
}

void RunController::ShowStageError(bool show, const QString& text)
{
    switch (m_view.currentPage()) {
    case RunView::Page::Start:
        m_view.showStartError(show, text);
        break;
    case RunView::Page::Download:
        m_view.showDownloadError(show, text);
        break;
    case RunView::Page::End:
        break;
    }
}

void RunController::RestartSelf()
{
    m_services.log.writeLine(QStringLiteral("AppRestart"));
    // The new instance may start within the same second and open the same
    // log file; it must not find it locked by this one.
    m_services.log.close();
    m_services.dm.DBConfig.close();
    // The new instance carries the run on and needs the lock at once.
    m_services.runLock.release();
    m_services.opener.open(m_services.ownProgramPath, ProgramOpener::Show::Normal);
    // This instance ends once the run is back on the window's thread (afterRun).
}

bool RunController::ShutdownComputer()
{
    return m_services.power.powerOff();
}

} // namespace vz
