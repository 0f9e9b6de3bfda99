#include "run/systemcheck/SystemChecker.h"

#include "RunningProgram.h"
#include "common/FakeServiceManager.h"
#include "common/TestHelpers.h"
#include "logging/RunLog.h"
#include "platform/process/ProcProcessControl.h"
#include "support/Win1250.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace vz {

// Makes failed comparisons readable, for example "service svcRavlin". GoogleTest finds it by
// argument-dependent lookup, which would not look into the unnamed namespace below, so it has to
// stand outside.
void PrintTo(const TStartEntry& entry, std::ostream* os)
{
    *os << (entry.kind == TStartEntry::Kind::Program ? "program " : "service ") << entry.name.toStdString();
}

namespace {

using test::RunningProgram;
using test::uniqueProgramName;
using State = FakeServiceManager::State;

// The fake clock's time. Stamp is the same moment as the log writes it, with no leading zero in
// day or month, so the two must be changed together.
const QDateTime Now(QDate(2013, 3, 7), QTime(14, 5, 9));
const QString Stamp = QStringLiteral("7.3.2013 14:05:09");

// Constants in one file are initialised from top to bottom, so the names must stay above the
// entries built from them.
const QString Ravlin = QStringLiteral("svcRavlin");
const QString FibsService = QStringLiteral("FIBSBackupService");
const TStartEntry RavlinEntry = TStartEntry::service(Ravlin);
const TStartEntry FibsServiceEntry = TStartEntry::service(FibsService);
const QString RavlinFailed = QStringLiteral("Zaustavljanje Ravlin servisa nije uspelo");
const QString FibsServiceFailed = QStringLiteral("Zaustavljanje FIBS servisa nije uspelo");
const QString FibsProgramFailed = QStringLiteral("Zaustavljanje FIBS aplikacije nije uspelo");

// The log text for an exception in the service step. The blank before errorText is added even when
// that text is empty, so such a message ends in a blank.
QString listingError(const QString& message, const QString& errorText)
{
    return QString::fromUtf8("Greška pri formiranju liste procesa. ") + message + QLatin1Char(' ') + errorText;
}

// Spells a call as the fake's log does: "StopServiceByName svcRavlin", or just "ListServices" when
// there is no name.
QString call(const char* operation, const QString& name = {})
{
    return name.isEmpty() ? QLatin1String(operation) : QLatin1String(operation) + QLatin1Char(' ') + name;
}

// The real process control, recording the ids it is asked to end; it can
// be told to refuse, as for a program of another user.
class RecordingProcessControl final : public ProcessControl {
public:
    quint32 FindProcessByName(const QString& name, QList<quint32>* list) override
    {
        return m_real.FindProcessByName(name, list);
    }
    bool KillProcess(quint32 pid) override
    {
        // Recorded before the refusal is decided, so killed lists requests, not successes.
        killed << pid;
        return refuse ? false : m_real.KillProcess(pid);
    }

    QList<quint32> killed;
    bool refuse = false;

private:
    ProcProcessControl m_real {ProcProcessControl::Timing {
        std::chrono::milliseconds(1000), std::chrono::milliseconds(2000), std::chrono::milliseconds(10)}};
};

// Everything one system check works on: state, run log, services, processes.
class Bench {
public:
    // A constructor cannot use the fatal assertions, so failures are kept for ok(), which tests
    // assert before anything else.
    Bench()
    {
        // open() returns an error text; empty means the log is open.
        m_ok = m_temp.isValid() && m_log.open(m_temp.path(), QStringLiteral("VazaZezaduz")).isEmpty();
        if (m_ok)
            m_logStart = test::readAll(m_log.file()->path()).size();
        // Only a path: no such program is started here. Tests about the own program overwrite it
        // before check().
        ownPath = folder() + QLatin1Char('/') + uniqueProgramName(QStringLiteral("VazaZezaduz"));
    }

    bool ok() const { return m_ok; }
    QString folder() const { return m_temp.path(); }
    QString programPath(const QString& fileName) const { return folder() + QLatin1Char('/') + fileName; }

    void addModule(qint32 id, const QString& location)
    {
        state.offer.LocalProgInfoList << TLocalProgInfo {location, id, {}, NoDate};
    }
    void addUpdate(qint32 id)
    {
        auto entry = std::make_unique<TUpdateInfo>();
        entry->Modul = id;
        state.offer.UpdProgInfoList.push_back(std::move(entry));
    }
    std::unique_ptr<RunningProgram> start(const QString& fileName)
    {
        return std::make_unique<RunningProgram>(folder(), fileName);
    }

    // Each call builds a new checker, so whatever passes from one run to another lives in the
    // Bench. The pause callback notes the milliseconds instead of waiting, which keeps the tables
    // quick and lets them check the pauses.
    bool check()
    {
        SystemChecker checker(state, m_log, services, processes, ownPath, [this](int ms) { sleeps << ms; });
        return checker.SystemCheck();
    }

    // The error entries of the grid, which must match the file's new lines.
    QStringList loggedErrors() const
    {
        QStringList messages;
        QByteArray expectedFile;
        for (const RunLogEntry& entry : m_log.model().entries()) {
            messages << entry.message;
            EXPECT_EQ(entry.kind, TLogKind::lkError) << entry.message.toStdString();
            // A full line reads "7.3.2013 14:05:09 - Greška; Zaustavljanje FIBS servisa nije
            // uspelo" followed by CR LF, in the ANSI code page and not in UTF-8.
            expectedFile += toAnsi(Stamp + QString::fromUtf8(" - Greška; ") + entry.message + QStringLiteral("\r\n"));
        }
        EXPECT_EQ(test::readAll(m_log.file()->path()).mid(m_logStart), expectedFile);
        return messages;
    }

    RunState state;
    FakeServiceManager services;
    RecordingProcessControl processes;
    QString ownPath;
    QList<int> sleeps;

private:
    // The order of these members counts. The log takes the clock, so the clock comes first; and
    // members are destroyed in reverse, so the log goes before the folder its file is in.
    QTemporaryDir m_temp;
    test::FakeClock m_clock {Now};
    RunLog m_log {m_clock, test::serbianRegionalSettings()};
    bool m_ok = false;
    qsizetype m_logStart = 0;
};

// Runs the first step alone through the states a service can be in. A row prepares the fake and
// names everything expected afterwards; calls that fail or raise are expected in the call list
// too.
TEST(SystemCheckerInformationServer, TableOfServiceStates)
{
    const struct {
        const char* what;
        std::function<void(FakeServiceManager&)> setUp;
        QStringList calls;
        QList<int> sleeps;
        // Holds the service only when the check itself stopped it. One that was not active before
        // must not be started later.
        TStartEntryList startProcList;
        QStringList logged;
    } cases[] = {
        {"not installed", [](FakeServiceManager& s) { s.addService(QStringLiteral("cron")); }, {call("ListServices")},
            {}, {}, {}},
        {"installed, not active", [](FakeServiceManager& s) { s.addService(Ravlin, State::Stopped); },
            {call("ListServices")}, {}, {}, {}},
        {"active, stops", [](FakeServiceManager& s) { s.addService(Ravlin); },
            {call("ListServices"), call("StopServiceByName", Ravlin), call("IsServiceRunning", Ravlin)}, {1000},
            {RavlinEntry}, {}},
        {"active, still stop-pending after one second",
            [](FakeServiceManager& s) {
                // Stop-pending does not count as running in the query, so the stop is taken as
                // done and the service is noted for a later start.
                s.addService(Ravlin);
                s.setStateAfterStop(Ravlin, State::StopPending);
            },
            {call("ListServices"), call("StopServiceByName", Ravlin), call("IsServiceRunning", Ravlin)}, {1000},
            {RavlinEntry}, {}},
        {"listed in other letter case", [](FakeServiceManager& s) { s.addService(QStringLiteral("SVCRAVLIN")); },
            {call("ListServices"), call("StopServiceByName", Ravlin), call("IsServiceRunning", Ravlin)}, {1000},
            {RavlinEntry}, {}},
        {"stays running after the stop",
            [](FakeServiceManager& s) {
                // The stop is accepted, but the query after the pause still finds the service
                // running: an error is logged and nothing is noted for a later start.
                s.addService(Ravlin);
                s.setStateAfterStop(Ravlin, State::Running);
            },
            {call("ListServices"), call("StopServiceByName", Ravlin), call("IsServiceRunning", Ravlin)}, {1000}, {},
            {RavlinFailed}},
        {"stop refused",
            [](FakeServiceManager& s) {
                // A refused stop does not cut the step short. The pause and the query still
                // follow, and the service found running leads to the same error as in the row
                // above.
                s.addService(Ravlin);
                s.setStopFails(Ravlin);
            },
            {call("ListServices"), call("StopServiceByName", Ravlin), call("IsServiceRunning", Ravlin)}, {1000}, {},
            {RavlinFailed}},
        {"manager cannot be reached by the listing",
            [](FakeServiceManager& s) {
                // Here the listing returns false without raising. That is treated like a service
                // that is not installed: no further call and no log entry.
                s.addService(Ravlin);
                s.setUnavailable(true);
            },
            {call("ListServices")}, {}, {}, {}},
        {"listing raises after setting its error text",
            [](FakeServiceManager& s) {
                // Both texts reach the log, the exception's message first and the listing's error
                // text after it.
                s.addService(Ravlin);
                s.setListingRaises(QStringLiteral("Pristup je odbijen."), QStringLiteral("Out of memory"));
            },
            {call("ListServices")}, {}, {},
            {listingError(QStringLiteral("Out of memory"), QStringLiteral("Pristup je odbijen."))}},
        {"manager gone at the stop",
            [](FakeServiceManager& s) {
                // One call is let through, so the listing works and the stop raises. The pause
                // comes after the stop and is therefore not reached; the listing left no error
                // text, hence the empty second part.
                s.addService(Ravlin);
                s.setUnavailableAfterCalls(1);
            },
            {call("ListServices"), call("StopServiceByName", Ravlin)}, {}, {},
            {listingError(QStringLiteral("the servicemanager is not available"), QString())}},
        {"manager gone at the query",
            [](FakeServiceManager& s) {
                // With two calls let through, the stop succeeds and the pause happens before the
                // query raises. The service is then stopped but not on the start list, since it
                // gets there only after the query's answer.
                s.addService(Ravlin);
                s.setUnavailableAfterCalls(2);
            },
            {call("ListServices"), call("StopServiceByName", Ravlin), call("IsServiceRunning", Ravlin)}, {1000}, {},
            {listingError(QStringLiteral("the servicemanager is not available"), QString())}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Bench for each row, so calls, pauses and log lines start from nothing.
        Bench bench;
        ASSERT_TRUE(bench.ok());
        c.setUp(bench.services);
        // An empty update list: only this step runs.
        EXPECT_TRUE(bench.check());
        EXPECT_EQ(bench.services.calls(), c.calls);
        EXPECT_EQ(bench.sleeps, c.sleeps);
        EXPECT_EQ(bench.state.StartProcList, c.startProcList);
        EXPECT_EQ(bench.loggedErrors(), c.logged);
        // The service step works through the service manager alone and ends no process by its id.
        EXPECT_TRUE(bench.processes.killed.isEmpty());
    }
}

TEST(SystemCheckerInformationServer, StartProcListIsAppendedTo)
{
    Bench bench;
    ASSERT_TRUE(bench.ok());
    const TStartEntry earlier = TStartEntry::program(QStringLiteral("/opt/FIBS/FIBSBackup"));
    // Stands for an entry from before the check; it must survive and stay in front of the new one.
    bench.state.StartProcList << earlier;
    bench.services.addService(Ravlin);
    bench.check();
    EXPECT_EQ(bench.state.StartProcList, (TStartEntryList {earlier, RavlinEntry}));
}

// Sets the update list against the inventory. Knjige is on both and running, Blagajna is on both
// but not running, and Plate runs but is not due for an update; only Knjige may be ended.
TEST(SystemCheckerModules, RunningProgramsOfListedModulesAreEnded)
{
    Bench bench;
    ASSERT_TRUE(bench.ok());
    const QString knjige = uniqueProgramName(QStringLiteral("Knjige"));
    const QString blagajna = uniqueProgramName(QStringLiteral("Blagajna"));
    const QString plate = uniqueProgramName(QStringLiteral("Plate"));
    bench.addModule(20, bench.programPath(knjige));
    bench.addModule(21, bench.programPath(blagajna));
    bench.addModule(22, bench.programPath(plate));
    // Module 99's location has no running program of that name, and id 100 below has no inventory
    // entry at all. Both must pass without an error.
    bench.addModule(99, bench.folder() + QStringLiteral("/Dokumenti"));
    for (const qint32 id : {20, 21, 99, 100})
        bench.addUpdate(id);
    auto knjigeRunning = bench.start(knjige);
    auto plateRunning = bench.start(plate); // not on the update list
    ASSERT_TRUE(knjigeRunning->started() && plateRunning->started());

    EXPECT_TRUE(bench.check());

    EXPECT_TRUE(knjigeRunning->endsWithin(5000));
    EXPECT_TRUE(plateRunning->stillRunning());
    // One request in all: a module whose program is not running causes none.
    EXPECT_EQ(bench.processes.killed, QList<quint32> {knjigeRunning->pid()});
    EXPECT_TRUE(bench.state.StartProcList.isEmpty()) << "programs of modules are not started again";
    EXPECT_TRUE(bench.loggedErrors().isEmpty());
    // With no service installed, the listing is the only call, and ending a module's program needs
    // no further one.
    EXPECT_EQ(bench.services.calls(), QStringList {call("ListServices")});
}

TEST(SystemCheckerModules, OnlyTheFirstOfTwoInstancesIsEnded)
{
    Bench bench;
    ASSERT_TRUE(bench.ok());
    const QString knjige = uniqueProgramName(QStringLiteral("Knjige"));
    bench.addModule(20, bench.programPath(knjige));
    bench.addUpdate(20);
    RunningProgram first(bench.folder(), knjige);
    RunningProgram second(bench.folder(), knjige);
    ASSERT_TRUE(first.started() && second.started());
    // Which instance has the lower id is decided by comparing, since a later start can get a lower
    // id after the kernel wraps around. The lower one is what a lookup without a list returns.
    RunningProgram& lower = first.pid() < second.pid() ? first : second;
    RunningProgram& higher = first.pid() < second.pid() ? second : first;

    bench.check();

    EXPECT_TRUE(lower.endsWithin(5000));
    EXPECT_TRUE(higher.stillRunning());
    EXPECT_EQ(bench.processes.killed, QList<quint32> {lower.pid()});
}

// The check must not end the program it runs in. The rows show that the file name decides: folders
// and letter case may differ, and both kinds of path separator are understood.
TEST(SystemCheckerModules, OwnProgramIsNeverEnded)
{
    const QString own = uniqueProgramName(QStringLiteral("VazaZezaduz"));
    const struct {
        const char* what;
        QString moduleLocation; // module 51 in the inventory; its file is the one running
        QString ownPath;
        bool ended;
    } cases[] = {
        {"same name", QStringLiteral("/opt/vz/") + own, QStringLiteral("/opt/vz/") + own, false},
        {"letter case differs", QStringLiteral("/opt/vz/") + own.toLower(), QStringLiteral("/usr/bin/") + own.toUpper(),
            false},
        {"Windows path in the inventory", QStringLiteral("C:\\TAVRIN\\") + own, QStringLiteral("/opt/vz/") + own,
            false},
        {"running program has another name", QStringLiteral("/opt/vz/") + own,
            QStringLiteral("/opt/vz/") + uniqueProgramName(QStringLiteral("Drugi")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        ASSERT_TRUE(bench.ok());
        bench.ownPath = c.ownPath;
        bench.addModule(ModuleId::Self, c.moduleLocation);
        bench.addUpdate(ModuleId::Self);
        // Cuts the file name after the last separator of either kind. In "C:\TAVRIN\x" there is no
        // slash, which gives -1, and the last backslash is at 9, so the name starts at 10. With no
        // separator at all, -1 + 1 = 0 keeps the whole text.
        const QString runningName = c.moduleLocation.mid(
            std::max(c.moduleLocation.lastIndexOf(QLatin1Char('/')), c.moduleLocation.lastIndexOf(QLatin1Char('\\')))
            + 1);
        // Started from the Bench's folder and not from the location in the inventory, so it can
        // only be matched by name.
        RunningProgram running(bench.folder(), runningName);
        ASSERT_TRUE(running.started());

        bench.check();

        // A program that should end gets 5 seconds; one that should survive is watched for 100 ms,
        // so those rows stay short.
        EXPECT_EQ(running.endsWithin(c.ended ? 5000 : 100), c.ended);
        EXPECT_EQ(bench.processes.killed.isEmpty(), !c.ended);
    }
}

// Combines the FIBS service with the FIBS program. When the check stops the service, that goes on
// the start list; when no active service is found, the program it ended goes there. If the stop or
// the ending fails, an error is logged and nothing is noted.
TEST(SystemCheckerFibs, TableOfServiceAndProgram)
{
    const QString fibsName = uniqueProgramName(QStringLiteral("FIBSBackup"));
    const struct {
        const char* what;
        std::optional<State> service; // FIBSBackupService, when installed
        bool stopFails;
        bool programRunning;
        bool killRefused;
        // The listing from the first step is the only one, and unlike svcRavlin the FIBS service
        // gets no query after its stop.
        QStringList serviceCalls;
        bool programOnList; // else the service when stopped, or nothing
        bool serviceOnList;
        QStringList logged;
        // Counts requests, including refused ones. A running program gets one when the service was
        // active and two, for the same id, when it was not.
        int killRequests;
    } cases[] = {
        {"service active, program beside it", State::Running, false, true, false,
            {call("ListServices"), call("StopServiceByName", FibsService)}, false, true, {}, 1},
        {"service active, no program", State::Running, false, false, false,
            {call("ListServices"), call("StopServiceByName", FibsService)}, false, true, {}, 0},
        {"service refuses the stop, program beside it", State::Running, true, true, false,
            {call("ListServices"), call("StopServiceByName", FibsService)}, false, false, {FibsServiceFailed}, 1},
        {"service installed but stopped, program running", State::Stopped, false, true, false, {call("ListServices")},
            true, false, {}, 2},
        {"no service, program running", std::nullopt, false, true, false, {call("ListServices")}, true, false, {}, 2},
        {"no service, program cannot be ended", std::nullopt, false, true, true, {call("ListServices")}, false, false,
            {FibsProgramFailed}, 2},
        {"no service, no program", std::nullopt, false, false, false, {call("ListServices")}, false, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        ASSERT_TRUE(bench.ok());
        const QString fibsPath = bench.programPath(fibsName);
        bench.addModule(ModuleId::Fibs, fibsPath);
        bench.addUpdate(ModuleId::Fibs);
        if (c.service) {
            bench.services.addService(FibsService, *c.service);
            bench.services.setStopFails(FibsService, c.stopFails);
        }
        // A refused request is recorded but sends no signal, so the program keeps running, as the
        // wait below expects.
        bench.processes.refuse = c.killRefused;
        // Declared after the Bench and so destroyed before it: the program has ended when its
        // folder is removed.
        std::unique_ptr<RunningProgram> program;
        if (c.programRunning) {
            program = bench.start(fibsName);
            ASSERT_TRUE(program->started());
        }

        // True even in the rows where something could not be stopped; those failures show in the
        // log only.
        EXPECT_TRUE(bench.check());

        EXPECT_EQ(bench.services.calls(), c.serviceCalls);
        // The program is recorded as a program: its file has no ".exe" here.
        TStartEntryList expectedList;
        // No row expects both entries. The service is named by its service name, the program by
        // its full path.
        if (c.serviceOnList)
            expectedList << FibsServiceEntry;
        if (c.programOnList)
            expectedList << TStartEntry::program(fibsPath);
        EXPECT_EQ(bench.state.StartProcList, expectedList);
        EXPECT_EQ(bench.loggedErrors(), c.logged);
        EXPECT_EQ(bench.processes.killed.size(), c.killRequests);
        if (program) {
            // Builds the pid repeated killRequests times, so 2 requests must both have gone to
            // this program.
            EXPECT_EQ(bench.processes.killed, QList<quint32>(c.killRequests, program->pid()));
            EXPECT_EQ(program->endsWithin(c.killRefused ? 100 : 5000), !c.killRefused);
        }
        // Left out when the stop is refused, since the service then stays as it was.
        if (c.service && !c.stopFails) {
            EXPECT_EQ(bench.services.state(FibsService), State::Stopped);
        }
    }
}

// The start list follows the order of the steps, with the information server before FIBS.
TEST(SystemCheckerFibs, BothServicesInStepOrder)
{
    Bench bench;
    ASSERT_TRUE(bench.ok());
    const QString knjige = uniqueProgramName(QStringLiteral("Knjige"));
    bench.addModule(20, bench.programPath(knjige));
    bench.addModule(ModuleId::Fibs, bench.programPath(uniqueProgramName(QStringLiteral("FIBSBackup"))));
    bench.addUpdate(20);
    bench.addUpdate(ModuleId::Fibs);
    // Registered in the opposite order on purpose, so the expected order cannot come from the
    // order of registration.
    bench.services.addService(FibsService);
    bench.services.addService(Ravlin);

    bench.check();

    EXPECT_EQ(bench.state.StartProcList, (TStartEntryList {RavlinEntry, FibsServiceEntry}));
    EXPECT_EQ(bench.services.calls(),
        (QStringList {call("ListServices"), call("StopServiceByName", Ravlin), call("IsServiceRunning", Ravlin),
            call("StopServiceByName", FibsService)}));
}

// An exception in the service step is caught and logged within that step, so the module programs
// are still ended before the update.
TEST(SystemCheckerGuard, ModulesAreStillStoppedAfterAnErrorOfTheServiceStep)
{
    Bench bench;
    ASSERT_TRUE(bench.ok());
    const QString knjige = uniqueProgramName(QStringLiteral("Knjige"));
    bench.addModule(20, bench.programPath(knjige));
    bench.addUpdate(20);
    bench.services.addService(Ravlin);
    // Lets the listing through and makes the stop of svcRavlin raise.
    bench.services.setUnavailableAfterCalls(1);
    auto running = bench.start(knjige);
    ASSERT_TRUE(running->started());

    EXPECT_TRUE(bench.check());

    EXPECT_EQ(bench.loggedErrors(),
        QStringList {listingError(QStringLiteral("the servicemanager is not available"), QString())});
    // The proof that the update list was still processed after the logged error.
    EXPECT_TRUE(running->endsWithin(5000));
}

// The counterpart of the test above: here the exception passes through SystemCheck to the caller,
// and the rest of the update list is not processed.
TEST(SystemCheckerGuard, ServiceErrorWhileStoppingFibsLeavesTheCheck)
{
    Bench bench;
    ASSERT_TRUE(bench.ok());
    const QString knjige = uniqueProgramName(QStringLiteral("Knjige"));
    bench.addModule(ModuleId::Fibs, bench.programPath(uniqueProgramName(QStringLiteral("FIBSBackup"))));
    bench.addModule(20, bench.programPath(knjige));
    // FIBS has to come before module 20 on the update list; otherwise Knjige would be ended before
    // the error arises.
    bench.addUpdate(ModuleId::Fibs);
    bench.addUpdate(20);
    bench.services.addService(FibsService);
    // svcRavlin is not installed, so the listing uses up the one call and the stop of the FIBS
    // service is the first to raise.
    bench.services.setUnavailableAfterCalls(1);
    auto running = bench.start(knjige);
    ASSERT_TRUE(running->started());

    try {
        bench.check();
        ADD_FAILURE() << "the error of the FIBS service step is not caught";
    } catch (const EServiceException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("the servicemanager is not available"));
    }
    // The error is left to the caller: no log line is written, and the service that could not be
    // stopped is not noted for a later start.
    EXPECT_TRUE(bench.loggedErrors().isEmpty());
    EXPECT_TRUE(bench.state.StartProcList.isEmpty());
    EXPECT_TRUE(running->stillRunning()) << "the entries after the error are not reached";
}

} // namespace
} // namespace vz
