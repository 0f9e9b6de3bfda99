/*
 * Checks for updates without a window and, when the maintenance policy allows it, runs the update
 * stages on this thread, recording the outcome in the status file. The constructor wires the parts
 * to shared records; start() fills them and begins the watch. Timers drive the connectivity
 * monitor, through which CheckForUpdates() is reached. The check ends in checkFinished(), which
 * records it and lets decide() drop the offer, leave it for the window or call runNow(). In Once
 * mode finishOnce() then reports the code, while a restart, close or stop during a run leaves the
 * event loop from runNow().
 */
#include "unattended/UnattendedService.h"

#include "config/ConfigDatabase.h"
#include "config/Inventory.h"
#include "config/Parameters.h"
#include "discovery/check/UpdateCheck.h"
#include "discovery/connectivity/CheckInterval.h"
#include "discovery/connectivity/ConnectivityMonitor.h"
#include "logging/RemoteLog.h"
#include "logging/RunJournal.h"
#include "logging/RunLog.h"
#include "platform/Clock.h"
#include "platform/MachineState.h"
#include "platform/MessageBoxes.h"
#include "platform/RunLock.h"
#include "platform/shell/ProgramOpener.h"
#include "run/controller/RunController.h"
#include "run/install/InstallRecovery.h"
#include "run/install/PartialDownload.h"
#include "run/schedule/StartScheduler.h"
#include "unattended/HeadlessRunStages.h"

#include <QCoreApplication>
#include <QDir>
#include <QUuid>

#include <algorithm>
#include <utility>

#include <unistd.h>

namespace vz {

namespace {

// How long `--once` waits for the connection and the check.
constexpr int OnceLimitMs = 120 * 1000;

// The program's own file is "opened" only by the self-restart; without a
// window that restart is the program executing its new file in place,
// which the caller does once the loop has returned.
class OwnProgramOpener final : public ProgramOpener {
public:
    // Only a reference to the wrapped opener is kept, so that opener has to outlive this object;
    // m_platform holds it here.
    OwnProgramOpener(ProgramOpener& others, QString ownPath)
        : m_others(others)
        , m_ownPath(std::move(ownPath))
    {
    }
    // The own path is answered with true although nothing is opened, so the caller sees a
    // successful restart. The strings are compared exactly.
    bool open(const QString& path, Show show) override { return path == m_ownPath || m_others.open(path, show); }

private:
    ProgramOpener& m_others;
    QString m_ownPath;
};

// Rounds up, so that a needed time is not understated: 61 s gives (61 + 59) / 60 = 2, 60 s gives 1
// and 0 s gives 0.
QString minutesText(qint64 secs)
{
    return QString::number((secs + 59) / 60);
}

} // namespace

// The parameter is moved from first, so everything after it, m_status included, has to read
// m_platform. That works because m_platform is declared before m_status.
UnattendedService::UnattendedService(UnattendedPlatform platform, Mode mode)
    : m_platform(std::move(platform))
    , m_mode(mode)
    , m_status(m_platform.statusFile)
{
    m_log = std::make_unique<RunLog>(m_platform.clock, m_platform.regional);
    // Without a journal writer m_journal stays null; logEntry() and runNow() test it before use.
    if (m_platform.journal) {
        m_journal = std::make_unique<RunJournal>(*m_platform.journal);
    }
    // The echo brings log entries back to logEntry(), which is how an error logged by a part
    // sharing this log reaches the stage outcomes.
    m_log->setEcho([this](std::optional<TLogKind> kind, const QString& text) { logEntry(kind, text); });
    // The run's reports are sent in turn before its next step; the check's
    // are only queued behind them.
    const auto remoteReport = [this](const QString& text) { m_remoteLog->SendRemoteLog(text); };

    m_parameters = std::make_unique<Parameters>(
        m_platform.dm, m_platform.settings, m_platform.messages, m_platform.install, m_platform.regional);
    m_remoteSource = std::make_unique<ParametersRemoteLogSource>(*m_parameters);
    m_remoteLog = std::make_unique<RemoteLog>(*m_remoteSource, m_platform.newHttpClient);
    m_remoteLog->setDropNotice([this](const QString& text, TLogKind kind) { m_log->AddLogEntry(text, kind); });
    m_scheduler = std::make_unique<StartScheduler>(m_windowState, m_platform.clock);
    // The stage callback reads m_run when it is called, not here. m_run is created later because
    // it needs the stages, so no stage may be reported before that.
    m_stages = std::make_unique<HeadlessRunStages>(
        HeadlessStageServices {m_loaded, *m_log, m_platform.dm, m_platform.settings, m_platform.install,
            *m_platform.services, *m_platform.processes, *m_platform.launcher, m_platform.resultSocketName,
            m_platform.newHttpClient, remoteReport, [this](int stage) { m_run->ReportStage(stage); },
            m_platform.program.filePath, m_platform.program.packageManaged()});
    m_runLock = std::make_unique<RunLock>(RunLock::sharedLockFileFor(m_platform.program.folder()));
    m_opener = std::make_unique<OwnProgramOpener>(*m_platform.opener, m_platform.program.filePath);
    // The controller gets the same m_loaded, m_offer and m_windowState as the check below. That
    // sharing is how an offer found by the check reaches the run without being passed on.
    m_run = std::make_unique<RunController>(m_loaded, m_offer, m_windowState, m_connectivityState,
        static_cast<RunView&>(*this),
        RunControllerServices {*m_stages, *m_log, m_platform.dm, *m_scheduler, *m_platform.services, *m_opener,
            *m_platform.power, m_platform.messages, *m_runLock, remoteReport, m_platform.program.filePath,
            m_platform.regional,
            // The work on this thread: no window has to go on answering, and
            // the run's end is recorded as soon as it returns.
            nullptr, [this] { m_stages->prepareRun(); }});
    m_check = std::make_unique<UpdateCheck>(
        m_offer, m_loaded, m_windowState, static_cast<UpdateCheckView&>(*this), *m_log, m_platform.dm,
        m_platform.settings, m_platform.clock, m_platform.regional, m_platform.newHttpClient,
        m_platform.install.trustedKeys, [this](const QString& text) { m_remoteLog->postRemoteLog(text); },
        TrustRules::of(m_platform.install));

    // Minutes by the policy; the measuring variable may still shorten them.
    const QByteArray shortened = qgetenv(CheckIntervalVariable);
    // An unset or empty variable leaves the policy in force: 30 minutes become 30 * 60 * 1000 =
    // 1,800,000 ms.
    m_checkNetTimer.setInterval(shortened.isEmpty() ? m_platform.install.unattended.checkIntervalMinutes * 60 * 1000
                                                    : checkIntervalMs(shortened));
    m_connectivity = std::make_unique<ConnectivityMonitor>(m_connectivityState, m_loaded, m_windowState,
        static_cast<ConnectivityView&>(*this), *m_platform.probe, m_platform.pingers, m_checkNetTimer);
    // The interval, window and first-check timers all call the same monitor step, so a check takes
    // the same path whichever of them caused it.
    QObject::connect(&m_checkNetTimer, &QTimer::timeout, this, [this] { m_connectivity->checkNetTimerTimer(); });
    m_windowTimer.setSingleShot(true);
    QObject::connect(&m_windowTimer, &QTimer::timeout, this, [this] { m_connectivity->checkNetTimerTimer(); });
    m_firstCheck.setSingleShot(true);
    QObject::connect(&m_firstCheck, &QTimer::timeout, this, [this] { m_connectivity->checkNetTimerTimer(); });
    m_finish.setSingleShot(true);
    QObject::connect(&m_finish, &QTimer::timeout, this, [this] { emit finished(m_finishCode); });
    m_onceLimit.setSingleShot(true);
    QObject::connect(&m_onceLimit, &QTimer::timeout, this, [this] {
        m_log->AddLogEntry(
            QStringLiteral("Provera nije završena za %1 s; program završava bez ažuriranja.").arg(OnceLimitMs / 1000),
            TLogKind::lkError);
        emit finished(StatusReport::CannotTell);
    });
}

UnattendedService::~UnattendedService()
{
    // Covers an owner that did not call stop(); after an earlier stop() the m_stopped flag keeps
    // the check and the monitor from being stopped twice.
    stop();
}

bool UnattendedService::start()
{
    // The run log is opened only further down, so refusals are shown through the message service.
    // They all come before the first timer starts.
    if (!m_platform.install.unattendedError.isEmpty()) {
        m_platform.messages.showError(m_platform.install.unattendedError);
        return false;
    }
    try {
        m_platform.dm.connect();
    } catch (const std::exception& error) {
        m_platform.messages.showError(
            QStringLiteral("Greška u pristupu CONFIG bazi.\r\n%1").arg(QString::fromUtf8(error.what())));
        return false;
    }
    if (!m_parameters->LoadParameters(m_loaded, m_offer.LocalProgInfoList)) {
        m_platform.messages.showError(
            QStringLiteral("Učitavanje parametara programa nije uspelo! Program ne može nastavi sa radom."));
        return false;
    }
    // Set after LoadParameters(), so that the mode and the installed policy win over loaded
    // values. In Once mode StayRezident is false, which also skips the resident clean-up at the
    // end of runNow().
    m_loaded.StayRezident = m_mode == Mode::Resident;
    m_loaded.CheckInternetMethod = m_platform.install.unattended.pingHosts ? 1 : 0;
    m_loaded.PingList = m_platform.install.pingList();
    const QStringList errors = m_log->open(m_platform.program.logParentFolder(), m_platform.program.commandLine);
    for (const QString& error : errors) {
        m_platform.messages.showError(error);
    }
    if (!errors.isEmpty()) {
        return false;
    }
    // Recovery comes before the status update below, so that a correction it makes to the module
    // list is what gets recorded as installed.
    InstallRecovery::atStart(m_platform.dm, m_platform.regional, *m_log, *m_runLock, m_offer.LocalProgInfoList);
    PartialDownload::removeStale(QDir::tempPath(), m_platform.clock.now());

    QString error;
    const bool written = m_status.update(
        [this](StatusRecord& record) {
            record.installed = StatusRecord::modulesOf(m_offer.LocalProgInfoList);
            // A run recorded as going on whose program is gone was cut short.
            if (record.lastRun && record.lastRun->result == StatusRun::Result::Running
                && !isProgramProcess(record.lastRun->pid)) {
                // Only a run whose process is gone is turned into a failure; one still going on in
                // another instance keeps its Running entry.
                record.lastRun->result = StatusRun::Result::Failed;
                record.lastRun->message = QStringLiteral("Ažuriranje je prekinuto: program je završen tokom njega.");
            }
        },
        &error);
    // A status file that cannot be written is logged but does not prevent the start.
    if (!written) {
        m_log->AddLogEntry(error, TLogKind::lkError);
    }
    m_connectivity->startConnectivityWatch();
    // The first check at once: the interval is minutes, not the window's seconds.
    m_firstCheck.start(0);
    // Started last, so the time spent on loading and recovery does not count against the limit.
    if (m_mode == Mode::Once) {
        m_onceLimit.start(OnceLimitMs);
    }
    return true;
}

bool UnattendedService::stop()
{
    m_checkNetTimer.stop();
    m_windowTimer.stop();
    m_onceLimit.stop();
    // During a run the stop is only noted, because the run's calls are still on the stack.
    // m_stopped makes runNow() leave the loop once the run has been recorded.
    if (m_inRun) {
        m_stopped = true;
        m_run->endAfterRun();
        return false;
    }
    if (!m_stopped) {
        m_stopped = true;
        m_check->stop();
        m_connectivity->stop();
    }
    return true;
}

// The journal gets each entry, but only an error during a run is charged to the stages. An entry
// without a kind does not compare equal to lkError, so it cannot fail a stage.
void UnattendedService::logEntry(std::optional<TLogKind> kind, const QString& text)
{
    if (m_journal) {
        m_journal->write(kind, text);
    }
    if (m_inRun && kind == TLogKind::lkError) {
        m_stages->noteError();
    }
}

// Reaching the Download page during a run is the mark that it really began; recordRun() reports a
// run without this mark as refused.
void UnattendedService::setCurrentPage(Page page)
{
    m_page = page;
    if (m_inRun && page == Page::Download) {
        m_runStarted = true;
    }
}

void UnattendedService::setActionPointer(int stage)
{
    // The resident reset puts the pointer back to 1 after the end; that is no stage of the run.
    if (!m_inRun || m_reached >= 5 || stage < 1 || stage > 5) {
        return;
    }
    // Keeps the highest stage seen: pointers 1, 3, 2 leave m_reached at 3. Stages 1 and 2 count
    // here but are not passed on as the current stage.
    m_reached = std::max(m_reached, stage);
    if (stage >= 3) {
        m_stages->setCurrentStage(stage);
    }
}

// Hiding the message keeps its text, because recordRun() reads it after the run.
// showDownloadError() writes the same field, so the later text wins; runNow() clears it before the
// next run.
void UnattendedService::showStartError(bool show, const QString& text)
{
    if (show) {
        m_startError = text;
    }
}

void UnattendedService::showDownloadError(bool show, const QString& text)
{
    if (show) {
        m_startError = text;
    }
}

void UnattendedService::btnIzlazClick()
{
    m_page = Page::Start;
    m_log->clearGrid();
}

void UnattendedService::closeWindow()
{
    // After a power-off request or a termination during the run: the
    // program ends once the run is recorded.
    m_closeRequested = true;
}

// Only noted here. runNow() acts on it after recording the run, and restartRequested() then tells
// the caller to execute the new file.
void UnattendedService::terminateApplication()
{
    m_restart = true;
}

// A hidden error is kept on purpose: the text has to last until recordCheck(), and
// CheckForUpdates() clears it before the next check.
void UnattendedService::ShowStageError(bool show, const QString& text)
{
    if (!show) {
        return;
    }
    m_checkError = text;
}

void UnattendedService::CheckForUpdates()
{
    // A timer that fires during a run must not start a check that would change the offer the run
    // is working on.
    if (m_inRun || m_stopped) {
        return;
    }
    m_checkError.clear();
    // Cleared before the check, because the check itself may set it again through btnStartClick().
    m_continuation = false;
    m_check->CheckForUpdates();
}

void UnattendedService::echoUnavailable(const QString& reason)
{
    m_log->AddLogEntry(QStringLiteral("Ping ne može da se pošalje (%1); stanje Internet konekcije se od sada "
                                      "uzima od sistema.")
                           .arg(reason),
        TLogKind::lkInfo);
}

void UnattendedService::checkFinished()
{
    if (m_stopped) {
        return;
    }
    // Recorded before deciding, because decide() may empty the offer; the status then still shows
    // what was offered when the run is put off.
    recordCheck();
    decide();
}

// An error outranks an offer. With neither an error nor an enabled, non-empty offer, the result
// keeps the default of StatusCheck.
void UnattendedService::recordCheck()
{
    StatusCheck check;
    check.time = m_platform.clock.now();
    if (!m_checkError.isEmpty()) {
        check.result = StatusCheck::Result::Failed;
        check.message = m_checkError;
    } else if (m_startEnabled && !m_offer.UpdProgInfoList.empty()) {
        check.result = StatusCheck::Result::UpdatesOffered;
        check.offered = StatusRecord::modulesOf(m_offer.UpdProgInfoList, m_offer.LocalProgInfoList);
    }
    QString error;
    if (!m_status.update([&check](StatusRecord& record) { record.lastCheck = check; }, &error)) {
        m_log->AddLogEntry(error, TLogKind::lkError);
    }
}

// Gives 0 when the status cannot be read or holds no run, so the policy's own reserve then decides
// alone.
qint64 UnattendedService::lastRunSecs() const
{
    const std::optional<StatusRecord> record = m_status.read();
    return record && record->lastRun ? record->lastRun->durationSecs() : 0;
}

void UnattendedService::decide()
{
    if (!m_startEnabled || m_offer.UpdProgInfoList.empty()) {
        finishOnce();
        return;
    }
    const UnattendedPolicy& policy = m_platform.install.unattended;
    if (!policy.selfUpdate) {
        TUpdateInfoList& offers = m_offer.UpdProgInfoList;
        // The iterator advances only past entries that stay; erase() already returns the next one.
        for (auto entry = offers.begin(); entry != offers.end();) {
            if ((*entry)->Modul != ModuleId::Self) {
                ++entry;
                continue;
            }
            const QString text = QStringLiteral("Nova verzija programa VazaZezaduz (%1) se ne instalira: samostalno "
                                                "ažuriranje je isključeno u instalacionom fajlu ([Unattended] "
                                                "SelfUpdate=0).")
                                     .arg(SimpleVersionToStr((*entry)->Version));
            if (text != m_waitingLogged) {
                m_waitingLogged = text;
                m_log->AddLogEntry(text, TLogKind::lkInfo);
            }
            // Dropped before the erase, so it cannot be left referring to the removed record.
            m_offer.aUpdProgInfo = nullptr;
            entry = offers.erase(entry);
        }
        m_offer.NewVazaZezaduz = false;
        // Offers for other modules go on to the policy; only an offer that held nothing else ends
        // here.
        if (offers.empty()) {
            forgetOffer();
            finishOnce();
            return;
        }
    }
    // The length of the last recorded run serves as the estimate of how long this one will take.
    const StartDecision decision = policy.decide(m_platform.clock.now(), lastRunSecs());
    // The rest of a run that replaced this program goes on whatever the time:
    // it started inside the window.
    if (decision.kind != StartDecision::Kind::Start && !std::exchange(m_continuation, false)) {
        leaveOfferForWindow(decision);
        return;
    }
    runNow();
}

void UnattendedService::leaveOfferForWindow(const StartDecision& decision)
{
    const UnattendedPolicy& policy = m_platform.install.unattended;
    const QString window = policy.window ? policy.window->text() : QString();
    const QString next = m_platform.regional.formatDateTime(decision.notBefore);
    // The minutes named are the larger of reserve and last run: a reserve of 30 min and a last run
    // of 2,400 s give max(1800, 2400) = 2,400 s, shown as 40.
    const QString text = decision.kind == StartDecision::Kind::TooLate
        ? QStringLiteral("Nove verzije su ponuđene, ali do kraja prozora za ažuriranje %1 ostaje premalo vremena "
                         "(potrebno je najmanje %2 min); ažuriranje počinje u sledećem prozoru, %3.")
              .arg(window, minutesText(std::max<qint64>(qint64 {policy.runReserveMinutes} * 60, lastRunSecs())), next)
        : QStringLiteral("Nove verzije su ponuđene; ažuriranje počinje u prozoru za ažuriranje %1, %2.")
              .arg(window, next);
    // Repeated checks before the same window build the same text, which is logged once; a new
    // window start changes the text and is logged again.
    if (text != m_waitingLogged) {
        m_waitingLogged = text;
        m_log->AddLogEntry(text, TLogKind::lkInfo);
    }
    forgetOffer();
    // A check right at the window's start finds the offer as it is then.
    const qint64 wait = m_platform.clock.now().msecsTo(decision.notBefore) + 1000;
    // A start 10 minutes away gives 600,000 + 1,000 = 601,000 ms. A start already past still waits
    // 1 s, and the 24 h ceiling of 86,400,000 ms fits the timer's int; a window further off is met
    // by another check, which sets the timer anew.
    m_windowTimer.start(static_cast<int>(std::clamp<qint64>(wait, 1000, qint64 {24} * 3600 * 1000)));
    finishOnce();
}

// Resets the processing flag along with the records, so the next check can begin afresh. The start
// stays disabled until a check enables it again.
void UnattendedService::forgetOffer()
{
    m_offer.clearUpdateRecords();
    m_windowState.fProcessingUpdFile = false;
    m_startEnabled = false;
}

void UnattendedService::runNow()
{
    // The lock first: a run of a desktop instance is no run of ours to record.
    QString lockError;
    // A refusal without an error text means another instance holds the lock; otherwise the text
    // gives the reason. Either way the offer is dropped and a later check finds it again.
    if (!m_runLock->tryAcquire(&lockError)) {
        const QString text = lockError.isEmpty()
            ? QStringLiteral("Ažuriranje je već u toku u drugom primerku programa; servis ga ne pokreće i "
                             "proverava ponovo za %1 min.")
                  .arg(m_checkNetTimer.interval() / 60000)
            : lockError;
        if (text != m_waitingLogged) {
            m_waitingLogged = text;
            m_log->AddLogEntry(text, TLogKind::lkError);
        }
        forgetOffer();
        finishOnce();
        return;
    }
    m_waitingLogged.clear();
    // Copied before the run, so that recordRun() can tell which modules it changed.
    const TLocalProgInfoList before = m_offer.LocalProgInfoList;
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    m_currentRun
        = StatusRun::begun(id, QStringLiteral("service"), static_cast<qint64>(::getpid()), m_platform.clock.now());
    // Written before the work begins, with this process's id: if the program dies during the run,
    // the next start() finds the entry and marks it failed.
    m_status.update([this](StatusRecord& record) { record.lastRun = m_currentRun; });
    if (m_journal) {
        m_journal->setRunId(id.toLatin1());
    }
    m_stages->beginRun();
    m_reached = 0;
    m_runStarted = false;
    m_startError.clear();
    m_windowState.bStartDelay = true;
    // The flag spans exactly the call below, which returns after the run since the work is done on
    // this thread. Callbacks outside this span are not counted towards a run.
    m_inRun = true;
    m_run->btnStartClick();
    m_inRun = false;
    m_windowState.bStartDelay = false;
    // Comes before the journal's run id is cleared, so entries logged while recording still belong
    // to this run.
    recordRun(before);
    if (m_journal) {
        m_journal->setRunId({});
    }
    if (m_restart || m_closeRequested || m_stopped) {
        m_stopped = true;
        m_checkNetTimer.stop();
        m_windowTimer.stop();
        // Only a Once run that was not replaced ends with the code of the status; a restart or the
        // resident mode ends with 0.
        QCoreApplication::exit(m_mode == Mode::Once && !m_restart ? currentCode() : 0);
        return;
    }
    // A run that did not come to its end left no reset behind; the next
    // check must still come.
    if (m_loaded.StayRezident && m_windowState.fProcessingUpdFile) {
        // A run that began is cleaned up by the controller; a refused one has only its offer to
        // drop.
        if (m_runStarted) {
            m_run->residentReset();
        } else {
            forgetOffer();
        }
    }
    finishOnce();
}

void UnattendedService::recordRun(const TLocalProgInfoList& before)
{
    StatusRun& run = m_currentRun;
    run.end = m_platform.clock.now();
    if (!m_runStarted) {
        // A refused run carries the start error as its message and counts as failed in stage 1.
        run.result = StatusRun::Result::Refused;
        run.message = m_startError;
        run.stage(1).outcome = StatusStage::Outcome::Failed;
        m_log->AddLogEntry(QStringLiteral("Ažuriranje nije pokrenuto: %1").arg(m_startError), TLogKind::lkError);
    } else {
        run.stages = m_stages->outcomes(m_reached);
        // Success needs both the last stage and no failed one: reaching only stage 4 without
        // errors is a failure, and so is reaching stage 5 with one failed stage.
        bool clean = m_reached == 5;
        for (const StatusStage& stage : std::as_const(run.stages)) {
            clean = clean && stage.outcome != StatusStage::Outcome::Failed;
        }
        run.result = clean ? StatusRun::Result::Succeeded : StatusRun::Result::Failed;
        if (m_restart) {
            run.message
                = QStringLiteral("Program je zamenio sam sebe i nastavlja ažuriranje posle ponovnog pokretanja.");
        }
    }
    // The modules are read again from the database after the run; if that throws, the list in
    // memory stands in for them.
    TLocalProgInfoList after;
    QString ignored;
    try {
        Inventory(m_platform.dm, m_platform.regional).LoadLocalProgInfo(after, ignored);
    } catch (const std::exception&) {
        after = m_offer.LocalProgInfoList;
    }
    for (const StatusModule& module : StatusRecord::modulesOf(after)) {
        // A module is unchanged when an earlier record of the same module gives an equal status
        // entry; new and changed modules are listed as installed by this run.
        const bool same = std::any_of(before.begin(), before.end(), [&](const TLocalProgInfo& old) {
            return old.Modul == module.module && StatusRecord::modulesOf({old}).constFirst() == module;
        });
        if (!same) {
            run.installed.append(module);
        }
    }
    QString error;
    // Modules and run are written in one update, so the finished run and the state it left are
    // recorded together.
    if (!m_status.update(
            [&](StatusRecord& record) {
                record.installed = StatusRecord::modulesOf(after);
                record.lastRun = run;
            },
            &error)) {
        m_log->AddLogEntry(error, TLogKind::lkError);
    }
}

// Judges the status file as read back, not the fields in memory, so the code agrees with what was
// really recorded.
int UnattendedService::currentCode() const
{
    return StatusReport(
        m_status.read(), QString(), m_platform.install.unattended, m_platform.clock.now(), &isProgramProcess)
        .code();
}

void UnattendedService::finishOnce()
{
    if (m_mode != Mode::Once || m_stopped) {
        return;
    }
    // The answer is known now, so the time limit must not fire and report a second code.
    m_onceLimit.stop();
    // From the loop, once the check or the run has returned.
    m_finishCode = currentCode();
    m_finish.start(0);
}

} // namespace vz
