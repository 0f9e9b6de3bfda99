#include "run/controller/RunController.h"

#include "config/ConfigDatabase.h"
#include "config/Inventory.h"
#include "config/LoadedSettings.h"
#include "discovery/WindowState.h"
#include "discovery/connectivity/ConnectivityState.h"
#include "logging/RunLog.h"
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
#include "support/UpdateOffer.h"
#include "support/Win1250.h"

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
    // Changes nothing itself; the run sets the busy state after creating the guard, and the
    // destructor undoes it on a return as well as on an exception.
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
    // A copy would reset the window a second time, possibly in the middle of the run.
    RunWindowGuard(const RunWindowGuard&) = delete;
    RunWindowGuard& operator=(const RunWindowGuard&) = delete;

private:
    RunView& m_view;
};

} // namespace

RunController::RunController(const LoadedSettings& settings, UpdateOffer& offer, WindowState& window,
    const ConnectivityState& connectivity, RunView& view, RunControllerServices services)
    : m_settings(settings)
    , m_offer(offer)
    , m_window(window)
    , m_connectivity(connectivity)
    , m_view(view)
    , m_services(std::move(services))
{
}

// Gives an empty text for a number outside 1 to 5, which ReportStage takes as "no such stage".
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
    if (m_window.bStartDelay) {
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
    const bool internetUp = m_connectivity.InternetRadi;
    if (m_services.beforeRun) {
        m_services.beforeRun();
    }
    // The hand-over: the check is stopped, and from here on the run works on
    // a copy of the offer of its own.
    m_run.offer = m_offer.snapshot();
    m_run.startedWithoutDialog = m_window.bStartDelay;
    auto result = std::make_shared<RunResult>();
    const auto work = [this, internetUp, result] {
        runFromChecks(internetUp, *result);
        result->NewVazaZezaduz = m_run.offer.NewVazaZezaduz;
    };
    const auto done = [this, result] { afterRun(*result); };
    if (m_services.executor) {
        m_services.executor->start(work, done);
    } else {
        work();
        done();
    }
}

void RunController::runFromChecks(bool internetUp, RunResult& result)
{
    try {
        m_services.dm.close();
        m_services.log.AddLogEntry(QStringLiteral("Ažuriranje - START"), TLogKind::lkInfo);
        ReportStage(1);
        if (!startChecksPass(internetUp)) {
            m_services.runLock.release();
            return;
        }
    } catch (const std::exception& error) {
        // A stage report that cannot read CONFIG stops the run before it begins.
        m_services.runLock.release();
        m_services.messages.showError(QString::fromUtf8(error.what()));
        return;
    }
    ShowStageError(false, QString());
    m_view.setCurrentPage(RunView::Page::Download);
    stagesAndEnd(result);
}

void RunController::afterRun(RunResult& result)
{
    const Ending ending = result.ending;
    if (ending != Ending::Refused) {
        m_window.bStartDelay = false;
    }
    m_offer.NewVazaZezaduz = result.NewVazaZezaduz;
    // A run that came to its end used up what was offered.
    if (ending == Ending::Ended || ending == Ending::Resident || ending == Ending::Restart) {
        m_offer.ImaNovaVerzija = false;
    }
    switch (ending) {
    case Ending::Resident:
        residentResetOfWindow(result);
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
    if (!isRunnableFile(m_settings.UpdaterPath)) {
        refuseStart(QStringLiteral("Program za ažuriranje baza ne postoji ili je putanja neispravna!"));
        return false;
    }
    if (!isRunnableFile(m_settings.ListografPath)) {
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
    // An empty error means that another instance holds the lock; a filled one tells why the lock
    // could not be taken at all.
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
    RunResult ignored;
    stagesAndEnd(ignored);
}

void RunController::stagesAndEnd(RunResult& result)
{
    result.ending = Ending::Stopped;
    m_view.updateMinimizeImage();
    if (m_view.currentPage() != RunView::Page::Download || m_inStages) {
        return;
    }
    if (!acquireRunLock()) {
        return;
    }
    // Held for the whole run, the end of the run included; a restart lets go earlier.
    const auto release = qScopeGuard([this] { m_services.runLock.release(); });
    const QScopedValueRollback<bool> inStages(m_inStages, true);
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
            endOfRun(result);
        }
    } catch (const std::exception& error) {
        // What a stage did not catch ends the run where it stands; the user
        // hears of it like of any unexpected error.
        m_services.messages.showError(QString::fromUtf8(error.what()));
    }
}

bool RunController::runStages()
{
    RunStages& stages = m_services.stages;
    stages.SystemCheck(m_run);
    if (stages.InstallUpdates(m_run)) {
        m_view.setCursorBusy(false);
        if (m_run.PokreniUpdater) {
            if (!stages.RunExternalUpdaters()) {
                return false;
            }
        } else if (m_run.packageFailed) {
            m_services.sendRemoteLog(
                QStringLiteral("New version: db and reports update skipped: package unpacking failed"));
        } else {
            m_services.sendRemoteLog(QStringLiteral("New version: db and reports update skiped. no new db updates"));
        }
    }
    if (m_run.PokreniUpdater) {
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

void RunController::endOfRun(RunResult& result)
{
    m_view.setCurrentPage(RunView::Page::End);
    ReportStage(5);
    m_services.log.AddLogEntry(QStringLiteral("Ažuriranje - Završeno"), TLogKind::lkInfo);

    if (m_view.shutdownRequested()) {
        ShutdownComputer();
        result.ending = Ending::Close;
        return;
    }
    startStoppedAgain();
    if (m_run.offer.NewVazaZezaduz) {
        // The same reports as without a self-update; the new instance then
        // speaks to the user, so no box holds the end of this one. The log
        // is closed last, by the restart.
        if (m_settings.StayRezident) {
            ReportStage(1);
        }
        RestartSelf();
        result.ending = Ending::Restart;
        return;
    }
    m_services.messages.showInformation(endOfRunText(m_run.failedModules));
    if (m_settings.StayRezident) {
        result.LocalProgInfoList = residentResetOfRun();
        result.ending = Ending::Resident;
        return;
    }
    result.ending = Ending::Ended;
}

void RunController::startStoppedAgain()
{
    // Each entry on its own: one that cannot be started must neither keep the
    // others stopped nor end the run before its completion.
    for (const TStartEntry& entry : std::as_const(m_run.StartProcList)) {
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
    RunResult result;
    result.LocalProgInfoList = residentResetOfRun();
    residentResetOfWindow(result);
}

TLocalProgInfoList RunController::residentResetOfRun()
{
    ReportStage(1);
    m_services.stages.forgetExternalResults();
    m_view.hideNoDataLabel();
    m_view.ShowLogNavigation(false);
    m_run.PokreniUpdater = false;
    m_run.packageFailed = false;
    m_run.failedModules.clear();
    m_view.clearInfoImage();
    m_run.StartProcList.clear();
    m_run.offer.ClearProgInfoLists();

    TLocalProgInfoList inventory;
    QString ignored;
    try {
        Inventory(m_services.dm, m_services.regional).LoadLocalProgInfo(inventory, ignored);
    } catch (const std::exception&) {
        // The next check works with what could be read; the run is over.
    }

    m_view.btnIzlazClick();
    m_view.ClearUpdateList();
    return inventory;
}

void RunController::residentResetOfWindow(RunResult& result)
{
    // The next check starts from the inventory as the run left it.
    m_offer.ClearProgInfoLists();
    if (result.LocalProgInfoList) {
        m_offer.LocalProgInfoList = std::move(*result.LocalProgInfoList);
    }
    // The countdown and the check's flag are read by the window's timers.
    m_services.scheduler.ShowCountdown(false);
    m_view.showCountdown(m_services.scheduler.view());
    m_window.StartDelaySecs = 0;
    m_view.setStartEnabled(false);
    m_window.fProcessingUpdFile = false;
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
    // The page decides where the text goes; the End page has no error field, so a text is dropped
    // there.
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
    m_services.dm.close();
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
