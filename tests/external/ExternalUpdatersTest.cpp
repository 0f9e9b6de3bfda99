#include "run/external/ExternalUpdaters.h"
#include "common/TestHelpers.h"
#include "config/ConfigFixture.h"
#include "config/LoadedSettings.h"
#include "external/ExternalTestSupport.h"
#include "logging/RunLog.h"
#include "platform/ipc/ResultMessageThread.h"
#include "platform/ipc/ResultSocketLocation.h"
#include "platform/launch/WaitingProgramLauncher.h"
#include "support/Win1250.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vz::test {
namespace {

using Entry = std::pair<QString, TLogKind>;
using Entries = QList<Entry>;

// An entry matches only when text and kind both agree, so the right text logged under the wrong
// kind fails.
const Entry DbStart {QStringLiteral("Ažuriranje baza - START"), TLogKind::lkInfo};
// Can occur twice in one run: once for result code 0 and once when the updater's run has ended.
// Code 7 or no result leaves just the second.
const Entry DbDone {QStringLiteral("Ažuriranje baza - Završeno"), TLogKind::lkOk};
const Entry DbDoneWithErrors {QStringLiteral("Ažuriranje baza završeno sa greškama!"), TLogKind::lkError};
const Entry ReportStart {QStringLiteral("Ažuriranje izveštaja - START"), TLogKind::lkInfo};
const Entry ReportDone {QStringLiteral("Ažuriranje izveštaja - Završeno"), TLogKind::lkOk};
const Entry ReportWithErrors {QStringLiteral("Ažuriranje izveštaja završeno sa greškama!"), TLogKind::lkError};
const Entry BadDocumentsFolder {QStringLiteral("Putanja do foldera sa dokumentima nije ispravna!"), TLogKind::lkError};
const Entry UpdaterNotStarted {QStringLiteral("Greška pri pokretanju programa za ažuriranje baza!"), TLogKind::lkError};
const Entry ReportNotStarted {
    QStringLiteral("Greška pri pokretanju programa za ažuriranje izveštaja!"), TLogKind::lkError};

Entry dbError(const char* text)
{
    return {QString::fromUtf8(text), TLogKind::lkError};
}

// A CONFIG database with rows 99, 50 and 14, the two stand-in programs copied
// to the paths those rows name, a documents folder with a blank in its name,
// and the result message server the stand-ins report to.
class ExternalUpdatersTest : public ConfigFixture {
protected:
    void SetUp() override
    {
        ConfigFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        documentsFolder = makeFolder(QStringLiteral("Moji dokumenti"));
        updaterPath = installProgram(QStringLiteral(VZ_STANDIN_DBUPDATER), QStringLiteral("Zovarir/Zovarir"));
        listografPath = installProgram(QStringLiteral(VZ_STANDIN_LISTOGRAF), QStringLiteral("Listograf/Listograf"));
        addModule(99, documentsFolder);
        addModule(50, updaterPath);
        addModule(14, listografPath);
        state.UpdaterPath = updaterPath;
        state.ListografPath = listografPath;

        ASSERT_TRUE(log.open(folder.filePath(QStringLiteral("app")), QString()).isEmpty());
        socketName = uniqueSocketName();
        updaters = std::make_unique<ExternalUpdaters>(
            state, log, *dm, launcher, [this](int stage) { stages.push_back(stage); });
        // As in the program: the socket has a thread of its own while this one waits.
        server = std::make_unique<ResultMessageThread>(
            socketName, [this](int message, int code) { updaters->handleResultMessage(message, code); });
        ASSERT_TRUE(server->listen()) << server->errorString().toStdString();
        qputenv(ResultSocketEnvironmentVariable, socketName.toUtf8());
    }

    // Keeps a later test in this process from passing on the name of a server that is gone.
    void TearDown() override { qunsetenv(ResultSocketEnvironmentVariable); }

    QString installProgram(const QString& built, const QString& relative) const
    {
        const QString path = folder.filePath(relative);
        // QFile::copy does not create missing folders and does not overwrite an existing file.
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFile::copy(built, path)) << built.toStdString();
        // Execution lets the launcher start the copy; write access lets a test replace its content
        // later.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // What the stand-in beside `programPath` does on its next start.
    static void behave(const QString& programPath, const QString& code)
    {
        // The code is text because "none" is allowed too, for a run that brings no result entry.
        // The setting stays in force until the next call, as resetRun does not remove it.
        writeFile(QFileInfo(programPath).absolutePath() + QStringLiteral("/standin.ini"),
            QStringLiteral("code=%1\n").arg(code).toUtf8());
    }

    Entries entries() const
    {
        // Entries of the socket's thread reach the grid through this thread's queue.
        QCoreApplication::sendPostedEvents();
        Entries result;
        for (const RunLogEntry& entry : log.model().entries()) {
            result.append({entry.message, entry.kind});
        }
        return result;
    }

    // The run log file's lines from `offset` on, without their time stamps.
    QStringList fileLines(qint64 offset) const
    {
        const QString text = fromAnsi(readAll(log.file()->path()).mid(offset));
        QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (QString& line : lines) {
            line = line.section(QStringLiteral(" - "), 1);
        }
        return lines;
    }

    static QStringList asFileLines(const Entries& expected)
    {
        QStringList lines;
        for (const Entry& entry : expected) {
            lines << logKindWord(entry.second) + QStringLiteral("; ") + entry.first;
        }
        return lines;
    }

    static QStringList logFiles(const QString& programPath, const char* logFolder)
    {
        // A folder that does not exist gives an empty list, which is how the tests see that a
        // program did not run.
        const QDir dir(QFileInfo(programPath).absolutePath() + QLatin1Char('/') + QString::fromUtf8(logFolder));
        return dir.entryList({QStringLiteral("*.txt")}, QDir::Files);
    }
    QStringList updaterLogs() const { return logFiles(updaterPath, "Log"); }
    QStringList listografLogs() const { return logFiles(listografPath, "Logs"); }

    QByteArray newestUpdaterLog() const
    {
        const QDir dir(QFileInfo(updaterPath).absolutePath() + QStringLiteral("/Log"));
        // QDir::Time puts the newest file first. Without a log the result is empty, so a contains
        // check fails instead of reading past the list.
        const QStringList names = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Time);
        return names.isEmpty() ? QByteArray() : readAll(dir.filePath(names.first()));
    }

    // Back to the state of a fresh program start, for the next case of a table.
    void resetRun()
    {
        updaters->forgetResults();
        log.clearGrid();
        stages.clear();
        QDir(QFileInfo(updaterPath).absolutePath() + QStringLiteral("/Log")).removeRecursively();
        QDir(QFileInfo(listografPath).absolutePath() + QStringLiteral("/Logs")).removeRecursively();
    }

    QString documentsFolder;
    QString updaterPath;
    QString listografPath;
    QString socketName;
    LoadedSettings state;
    FakeClock clock {QDateTime(QDate(2024, 5, 6), QTime(10, 0))};
    RunLog log {clock, serbianRegionalSettings()};
    WaitingProgramLauncher launcher;
    std::vector<int> stages;
    std::unique_ptr<ExternalUpdaters> updaters;
    std::unique_ptr<ResultMessageThread> server;
};

TEST_F(ExternalUpdatersTest, TheResultCodesDecideTheLogAndWhetherTheReportUpdateRuns)
{
    struct Case {
        const char* dbCode;
        const char* reportCode;
        Entries expected;
        bool outsideAppError;
    };
    const Case cases[] = {
        // Code 0 says it is done, and the stage's end says so again.
        {"0", "0", {DbStart, DbDone, DbDone, ReportStart, ReportDone}, false},
        // Right after a code 0: this run's own end is still written.
        {"none", "0", {DbStart, DbDone, ReportStart, ReportDone}, false},
        {"1", "0", {DbStart, DbDoneWithErrors, DbDone, ReportStart, ReportDone}, false},
        {"2", "0", {DbStart, dbError("Zovarir nije mogao da pronađe CONFIG bazu"), DbDone}, true},
        {"3", "0", {DbStart, dbError("Zovarir nije mogao da otvori CONFIG bazu"), DbDone}, true},
        {"4", "0", {DbStart, dbError("Greška u skriptu"), DbDone}, true},
        {"5", "0", {DbStart, dbError("Update prekinut akcijom korisnika"), DbDone}, true},
        {"6", "0", {DbStart, dbError("Procedure i trigeri nisu uspešno izvršeni"), DbDone}, true},
        {"7", "0", {DbStart, DbDone, ReportStart, ReportDone}, false},
        {"none", "0", {DbStart, DbDone, ReportStart, ReportDone}, false},
        {"0", "3", {DbStart, DbDone, DbDone, ReportStart, ReportWithErrors}, false},
        {"0", "none", {DbStart, DbDone, DbDone, ReportStart}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("updater code ") + c.dbCode + ", report code " + c.reportCode);
        resetRun();
        behave(updaterPath, QString::fromUtf8(c.dbCode));
        behave(listografPath, QString::fromUtf8(c.reportCode));
        const qint64 fileBefore = QFileInfo(log.file()->path()).size();

        EXPECT_TRUE(updaters->RunExternalUpdaters());

        EXPECT_EQ(entries(), c.expected);
        // The file has the same lines in the same order.
        EXPECT_EQ(fileLines(fileBefore), asFileLines(c.expected));
        EXPECT_EQ(updaters->outsideAppError(), c.outsideAppError);
        EXPECT_EQ(stages, (c.outsideAppError ? std::vector<int> {3} : std::vector<int> {3, 4}));
        EXPECT_EQ(updaterLogs().size(), 1);
        EXPECT_EQ(listografLogs().size(), c.outsideAppError ? 0 : 1);
    }
}

TEST_F(ExternalUpdatersTest, TheUpdaterGetsTheDocumentsFolderAsOneArgumentAndTheConnectionIsOpenedWhenClosed)
{
    behave(updaterPath, QStringLiteral("0"));
    behave(listografPath, QStringLiteral("0"));
    dm->DBConfig.close(); // as the run controller leaves it

    ASSERT_TRUE(updaters->RunExternalUpdaters());

    EXPECT_TRUE(dm->DBConfig.isConnected());
    // The count of three proves that the blank in "Moji dokumenti" did not split the path into a
    // fourth argument. encodeName gives the bytes in which a file name is passed to the system.
    EXPECT_TRUE(newestUpdaterLog().contains("Argumenti (3): [-a] [-d] [" + QFile::encodeName(documentsFolder) + "]"));
    const QStringList reportLogs = listografLogs();
    ASSERT_EQ(reportLogs.size(), 1);
    const QByteArray reportLog
        = readAll(QFileInfo(listografPath).absolutePath() + QStringLiteral("/Logs/") + reportLogs.first());
    EXPECT_TRUE(reportLog.contains("Pokrenut sa: automode\r\n"));
    // The run log file got the same entries as the grid.
    const QByteArray file = readAll(log.file()->path());
    // The log file is in Windows-1250, where Ž takes one byte instead of the two of UTF-8, so the
    // expected text is converted first.
    EXPECT_TRUE(file.contains(toAnsi(QStringLiteral("Info; Ažuriranje baza - START\r\n"))));
    EXPECT_TRUE(file.contains(toAnsi(QStringLiteral("OK; Ažuriranje izveštaja - Završeno\r\n"))));
}

TEST_F(ExternalUpdatersTest, WithoutAUsableDocumentsFolderNoProgramRuns)
{
    const QString aFile = makeFile(QStringLiteral("dokument.txt"));
    struct Case {
        const char* name;
        // nullopt means no row at all, while an empty QString means a row with empty text.
        std::optional<QString> row99;
    };
    const Case cases[] = {
        {"folder missing", folder.filePath(QStringLiteral("Nema ga"))},
        {"a file, not a folder", aFile},
        {"empty text", QString()},
        {"no row 99", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetRun();
        // Removes the row from SetUp or from the previous case, so that the last case really has
        // none.
        db->exec(QStringLiteral("DELETE FROM MODUL WHERE ID=99"));
        if (c.row99) {
            addModule(99, *c.row99);
        }
        behave(updaterPath, QStringLiteral("0"));

        EXPECT_FALSE(updaters->RunExternalUpdaters());

        // The start entry and stage 3 come before the folder check, so both appear although no
        // program is started.
        EXPECT_EQ(entries(), (Entries {DbStart, BadDocumentsFolder}));
        EXPECT_EQ(stages, std::vector<int> {3});
        EXPECT_TRUE(updaterLogs().isEmpty());
        EXPECT_TRUE(listografLogs().isEmpty());
    }
}

TEST_F(ExternalUpdatersTest, AnUnreachableConfigDatabaseIsLoggedAndTheUpdaterRunsWithAnEmptyFolder)
{
    // Unlike a missing row 99, a failed connection does not stop the run; the updater still
    // starts, with an empty folder.
    dm->setServerAndDatabase(dm->DBConfig.settings().server, folder.filePath(QStringLiteral("missing.fdb")));
    behave(updaterPath, QStringLiteral("0"));
    behave(listografPath, QStringLiteral("0"));

    EXPECT_TRUE(updaters->RunExternalUpdaters());

    const Entries logged = entries();
    // Fatal, because the indexed reads below need the entries to be there.
    ASSERT_EQ(logged.size(), 6);
    EXPECT_EQ(logged.at(0), DbStart);
    // The error text comes from outside the test, so only its kind, that it is not empty and that
    // it holds no CRLF are checked.
    EXPECT_EQ(logged.at(1).second, TLogKind::lkError);
    EXPECT_FALSE(logged.at(1).first.isEmpty());
    EXPECT_FALSE(logged.at(1).first.contains(QStringLiteral("\r\n")));
    EXPECT_EQ(logged.mid(2), (Entries {DbDone, DbDone, ReportStart, ReportDone}));
    // The empty folder is still passed as a third argument instead of being dropped.
    EXPECT_TRUE(newestUpdaterLog().contains("Argumenti (3): [-a] [-d] []"));
}

TEST_F(ExternalUpdatersTest, AnUpdaterThatCannotBeStartedStopsTheRun)
{
    writeFile(updaterPath, "not a program"); // still executable, but nothing the system can run
    // Three ways to fail: a file that does not exist, one that cannot be run, and an empty path.
    const QString cases[] = {folder.filePath(QStringLiteral("Zovarir/nema.exe")), updaterPath, QString()};
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        resetRun();
        state.UpdaterPath = path;

        EXPECT_FALSE(updaters->RunExternalUpdaters());

        EXPECT_EQ(entries(), (Entries {DbStart, UpdaterNotStarted}));
        EXPECT_EQ(stages, std::vector<int> {3});
        EXPECT_TRUE(listografLogs().isEmpty());
    }
}

TEST_F(ExternalUpdatersTest, AReportProgramThatCannotBeStartedStillLetsTheRunEnd)
{
    behave(updaterPath, QStringLiteral("0"));
    state.ListografPath = folder.filePath(QStringLiteral("Listograf/nema.exe"));

    // A failed start of the report program is logged but does not turn the result to false, as a
    // failed start of the updater does.
    EXPECT_TRUE(updaters->RunExternalUpdaters());

    EXPECT_EQ(entries(), (Entries {DbStart, DbDone, DbDone, ReportStart, ReportNotStarted}));
    EXPECT_EQ(stages, (std::vector<int> {3, 4}));
}

TEST_F(ExternalUpdatersTest, AResultMessageOutsideARunIsHandledAndItsFlagSkipsTheNextReportUpdate)
{
    struct Case {
        const char* message;
        const char* code;
        Entries expected;
    };
    const Case cases[] = {
        {"2025", "0", {ReportDone}},
        {"2025", "9", {ReportWithErrors}},
        {"2026", "2", {}},
        {"2024", "7", {}},
        {"2024", "0", {DbDone}},
        {"2024", "2", {dbError("Zovarir nije mogao da pronađe CONFIG bazu")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.message) + " " + c.code);
        log.clearGrid();
        EXPECT_EQ(runServingEvents(notifyTool(), {QString::fromUtf8(c.message), QString::fromUtf8(c.code)}), 0);
        EXPECT_EQ(entries(), c.expected);
    }
    EXPECT_TRUE(updaters->outsideAppError());
    EXPECT_TRUE(stages.empty());

    // The next run of the same program start: the updater succeeds, yet the
    // flag from before keeps the report program from starting.
    log.clearGrid();
    behave(updaterPath, QStringLiteral("0"));
    behave(listografPath, QStringLiteral("0"));
    EXPECT_TRUE(updaters->RunExternalUpdaters());
    EXPECT_EQ(entries(), (Entries {DbStart, DbDone, DbDone}));
    EXPECT_EQ(stages, std::vector<int> {3});
    EXPECT_TRUE(listografLogs().isEmpty());
}

} // namespace
} // namespace vz::test
