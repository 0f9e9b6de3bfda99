/*
 * Checks that one log entry ends up in two places: as a line of bytes in the run's file and as a
 * row in the grid model. Opening comes first for the file side and writes a start-up line, while
 * the model side works even when opening failed or the log was closed. The fixture opens a log and
 * remembers the file's length at that point, so that the tests compare only what they added
 * themselves. Clocks under test control make each time stamp predictable.
 */
#include "logging/RunLog.h"

#include "common/TestHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace vz {
namespace {

const QDateTime Start(QDate(2013, 3, 7), QTime(14, 5, 9));
// Day and month have no leading zero here, unlike in the file name, where the same moment reads
// 07.03.2013_14.05.09.
const QByteArray Stamp("7.3.2013 14:05:09");

// Every reading of the time is one second later than the one before.
class SteppingClock final : public Clock {
public:
    explicit SteppingClock(QDateTime start)
        : m_next(std::move(start))
    {
    }
    // Reading changes the clock: the current value is handed out and the next one prepared. A
    // surplus or missing reading in the log therefore shifts all later stamps, which is what the
    // stamp test uses.
    QDateTime now() const override
    {
        const QDateTime current = m_next;
        m_next = m_next.addSecs(1);
        return current;
    }

private:
    // Mutable because now() is const in the base class but has to advance the time.
    mutable QDateTime m_next;
};

class RunLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        // An empty list of errors means success, and only then is there a file to ask for its
        // path.
        ASSERT_EQ(m_log.open(m_temp.path(), QStringLiteral("\"/opt/vz/VazaZezaduz\" -m")), QStringList());
        m_path = m_log.file()->path();
        // The path must be set before this line, because content() reads from it.
        m_afterStartup = content().size();
    }

    QByteArray content() const { return test::readAll(m_path); }
    // Skips the start-up line, so an empty result means that nothing was written since SetUp.
    QByteArray written() const { return content().mid(m_afterStartup); }

    // Members are destroyed in reverse order, so the log closes its file before the temporary
    // folder is removed.
    QTemporaryDir m_temp;
    test::FakeClock m_clock {Start};
    RunLog m_log {m_clock, test::serbianRegionalSettings()};
    QString m_path;
    qsizetype m_afterStartup = 0;
};

TEST(RunLogStartup, FirstLineIsTheStartupLineExactly)
{
    // The command line must appear as given, with its quotes and switches, but in the ANSI code
    // page: in the second row the two Serbian letters become the single bytes 9E and E8.
    const struct {
        const char* name;
        QString commandLine;
        QByteArray line;
    } cases[] = {
        {"quoted path with switches", QStringLiteral("\"C:\\Program Files\\VazaZezaduz.exe\" -m -d 30"),
            "7.3.2013 14:05:09 - Startup params: \"C:\\Program Files\\VazaZezaduz.exe\" -m -d 30\r\n"},
        {"path with Serbian letters", QString::fromUtf8("/opt/ažurira\u010d/VazaZezaduz"),
            "7.3.2013 14:05:09 - Startup params: /opt/a\x9Eurira\xE8/VazaZezaduz\r\n"},
        {"no switches", QStringLiteral("VazaZezaduz"), "7.3.2013 14:05:09 - Startup params: VazaZezaduz\r\n"},
    };
    for (const auto& c : cases) {
        QTemporaryDir temp;
        ASSERT_TRUE(temp.isValid());
        test::FakeClock clock(Start);
        RunLog log(clock, test::serbianRegionalSettings());
        ASSERT_EQ(log.open(temp.path(), c.commandLine), QStringList()) << c.name;
        ASSERT_TRUE(log.isOpen());
        // The file name is taken from the same clock as the stamp, but in its own padded format.
        EXPECT_EQ(log.file()->path(), temp.path() + QStringLiteral("/Log/07.03.2013_14.05.09.log"));
        EXPECT_EQ(test::readAll(log.file()->path()), c.line) << c.name;
        EXPECT_EQ(log.model().entries().size(), 0) << "the start-up line is not a grid entry";
    }
}

TEST_F(RunLogTest, EntryLineHasStampWordAndMessage)
{
    const struct {
        TLogKind kind;
        QByteArray line;
    } cases[] = {
        {TLogKind::lkError,
            Stamp
                + " - Gre\x9A"
                  "ka; X\r\n"},
        {TLogKind::lkOk, Stamp + " - OK; X\r\n"},
        {TLogKind::lkInfo, Stamp + " - Info; X\r\n"},
    };
    // Grows with each entry and is compared with everything written so far, so a change to earlier
    // lines would fail too.
    QByteArray expected;
    for (const auto& c : cases) {
        m_log.AddLogEntry(QStringLiteral("X"), c.kind);
        expected += c.line;
        EXPECT_EQ(written(), expected);
    }
    const RunLogModel& model = m_log.model();
    // Three entries and the empty row that closes the grid.
    ASSERT_EQ(model.rowCount(), 4);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(model.index(row, RunLogModel::ColTime).data().toString(), QString::fromLatin1(Stamp));
        // The kind is read as a number through its own role; the words in the file, such as OK and
        // Info, are not looked for in the grid.
        EXPECT_EQ(model.index(row, RunLogModel::ColKind).data(RunLogModel::KindRole).toInt(),
            static_cast<int>(cases[row].kind));
        EXPECT_EQ(model.index(row, RunLogModel::ColMessage).data().toString(), QStringLiteral("X"));
    }
}

TEST_F(RunLogTest, MessageIsConvertedToTheAnsiCodePage)
{
    m_log.AddLogEntry(QString::fromUtf8("Ažuriranje će biti prekinuto zbog grešaka 日"), TLogKind::lkError);
    // The literal is split after some escapes because a hex escape takes in every hex digit that
    // follows: \xE6 directly before "e" would be read as one longer number.
    EXPECT_EQ(written(),
        Stamp
            + " - Gre\x9Aka; A\x9Euriranje \xE6"
              "e biti prekinuto zbog gre\x9A"
              "aka ?\r\n");
    // The conversion is for the file only. The character that became '?' there is still whole in
    // the grid.
    EXPECT_EQ(m_log.model().entries().at(0).message, QString::fromUtf8("Ažuriranje će biti prekinuto zbog grešaka 日"));
}

TEST_F(RunLogTest, LineBreakInAMessageStaysInTheFileAndInOneRow)
{
    const QString message = QStringLiteral("Greška u skriptu\r\nred 12: nepoznata kolona");
    m_log.AddLogEntry(message, TLogKind::lkError);
    // The second line in the file has no stamp, so lines in a file cannot be counted as entries
    // once messages contain breaks.
    EXPECT_EQ(written(),
        Stamp
            + " - Gre\x9A"
              "ka; Gre\x9A"
              "ka u skriptu\r\nred 12: nepoznata kolona\r\n");
    ASSERT_EQ(m_log.model().rowCount(), 2);
    EXPECT_EQ(m_log.model().index(0, RunLogModel::ColMessage).data().toString(), message);
}

TEST_F(RunLogTest, EntriesOfOneSecondKeepTheirOrderAndTheLastRowIsEmpty)
{
    // All three entries get the same stamp, so nothing but the order of the calls can decide the
    // order of the rows.
    const QStringList messages = {QStringLiteral("prvi"), QStringLiteral("drugi"), QStringLiteral("treći")};
    for (const QString& message : messages) {
        m_log.AddLogEntry(message, TLogKind::lkInfo);
        const RunLogModel& model = m_log.model();
        const int last = model.rowCount() - 1;
        for (int column = 0; column < model.columnCount(); ++column) {
            // The closing row gives an invalid value, not an empty text, which tells it apart from
            // an entry whose message is empty.
            EXPECT_FALSE(model.index(last, column).data().isValid());
            EXPECT_FALSE(model.index(last, column).data(RunLogModel::KindRole).isValid());
        }
        EXPECT_EQ(model.index(last - 1, RunLogModel::ColMessage).data().toString(), message)
            << "the newest entry stands second to last";
    }
    const RunLogModel& model = m_log.model();
    ASSERT_EQ(model.rowCount(), 4);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(model.index(row, RunLogModel::ColMessage).data().toString(), messages.at(row));
    }
    EXPECT_EQ(written(), Stamp + " - Info; prvi\r\n" + Stamp + " - Info; drugi\r\n" + Stamp + " - Info; tre\xE6i\r\n");
}

TEST_F(RunLogTest, GridKeepsTheNewestEntriesAndTheFileKeepsAll)
{
    constexpr int extra = 3;
    // Three more than the grid keeps. Messages 0, 1 and 2 must therefore be gone and row 0 must
    // show "3".
    constexpr int total = RunLogModel::MaxEntries + extra;
    for (int i = 0; i < total; ++i)
        m_log.AddLogEntry(QString::number(i), TLogKind::lkOk);

    const RunLogModel& model = m_log.model();
    ASSERT_EQ(model.entries().size(), RunLogModel::MaxEntries);
    // The closing empty row comes on top of the limit and does not take the place of an entry.
    ASSERT_EQ(model.rowCount(), RunLogModel::MaxEntries + 1);
    EXPECT_EQ(model.index(0, RunLogModel::ColMessage).data().toString(), QString::number(extra))
        << "the oldest entries are dropped first";
    EXPECT_EQ(model.index(RunLogModel::MaxEntries - 1, RunLogModel::ColMessage).data().toString(),
        QString::number(total - 1));
    EXPECT_FALSE(model.index(RunLogModel::MaxEntries, RunLogModel::ColMessage).data().isValid());

    // Splitting at LF leaves the CR at the end of each piece, and one empty piece after the final
    // LF, hence total + 1 pieces.
    const QList<QByteArray> lines = written().split('\n');
    ASSERT_EQ(lines.size(), total + 1) << "one line per entry and nothing after the last line end";
    EXPECT_EQ(lines.first(), Stamp + " - OK; 0\r");
    EXPECT_EQ(lines.at(total - 1), Stamp + " - OK; " + QByteArray::number(total - 1) + "\r");
}

TEST_F(RunLogTest, GridStaysInOrderOverManyTurnsOfItsBoundAndAfterClearing)
{
    const RunLogModel& model = m_log.model();
    // Takes the count of messages added so far and expects the newest ones in order. With one
    // message above the limit, kept is the limit and row 0 must hold "1". A failed ASSERT leaves
    // only this lambda, not the whole test.
    const auto expectNewest = [&model](int total) {
        const int kept = std::min(total, RunLogModel::MaxEntries);
        ASSERT_EQ(model.rowCount(), kept + 1);
        const QList<RunLogEntry> entries = model.entries();
        ASSERT_EQ(entries.size(), kept);
        for (int row = 0; row < kept; ++row) {
            const QString expected = QString::number(total - kept + row);
            ASSERT_EQ(entries.at(row).message, expected) << "row " << row << " of " << total;
            ASSERT_EQ(model.index(row, RunLogModel::ColMessage).data().toString(), expected);
        }
        EXPECT_FALSE(model.index(kept, RunLogModel::ColMessage).data().isValid());
    };
    int total = 0;
    // The totals reached are one below the limit, exactly the limit, one above it, then 8 above
    // twice the limit and 8 above four times the limit. This covers the first drop and several
    // full rounds of replacement.
    for (const int more :
        {RunLogModel::MaxEntries - 1, 1, 1, RunLogModel::MaxEntries + 7, 2 * RunLogModel::MaxEntries}) {
        for (int i = 0; i < more; ++i) {
            m_log.AddLogEntry(QString::number(total++), TLogKind::lkInfo);
        }
        expectNewest(total);
    }
    // Cleared at a moment when entries have long been replaced, so that any leftover position from
    // before would put the next rows in the wrong order.
    m_log.clearGrid();
    ASSERT_EQ(model.rowCount(), 1);
    // One round stays far below the limit and one goes just past it, each starting from an empty
    // grid.
    for (const int more : {2, RunLogModel::MaxEntries + 1}) {
        for (int i = 0; i < more; ++i) {
            m_log.AddLogEntry(QString::number(total++), TLogKind::lkInfo);
        }
        // Counts only what was added since the last clearing, while the numbers in the messages
        // run on. An old entry that survived would thus show a number that is too low.
        const int kept = std::min(more, RunLogModel::MaxEntries);
        ASSERT_EQ(model.rowCount(), kept + 1);
        EXPECT_EQ(model.index(0, RunLogModel::ColMessage).data().toString(), QString::number(total - kept));
        EXPECT_EQ(model.index(kept - 1, RunLogModel::ColMessage).data().toString(), QString::number(total - 1));
        m_log.clearGrid();
    }
}

TEST_F(RunLogTest, RefusalLineIsCompleteAndTheNextEntryStartsOnANewLine)
{
    // writeLine supplies the stamp, the code page and the line end, but no word for a kind. The
    // line end is what lets the next entry start on its own line.
    m_log.writeLine(QStringLiteral("Program za ažuriranje baza ne postoji ili je putanja neispravna!"));
    m_log.AddLogEntry(QStringLiteral("Ažuriranje - START"), TLogKind::lkInfo);
    EXPECT_EQ(written(),
        Stamp + " - Program za a\x9Euriranje baza ne postoji ili je putanja neispravna!\r\n" + Stamp
            + " - Info; A\x9Euriranje - START\r\n");
    EXPECT_EQ(m_log.model().entries().size(), 1) << "writeLine adds no grid row";
}

TEST_F(RunLogTest, WriteLogWritesTheBytesAsGivenAndAddsNothing)
{
    const QByteArray raw("7.3.2013 14:05:09 - Extract file: /tmp/~1.tmp; Extract to: /d/\r\npartial");
    // The first piece ends in the middle of a line. Had the call added a stamp or a line end, the
    // second piece would not join on to it.
    m_log.WriteLog(raw);
    m_log.WriteLog(" rest\r\n");
    EXPECT_EQ(written(), raw + " rest\r\n");
    // Raw bytes leave the grid with its closing row alone.
    EXPECT_EQ(m_log.model().rowCount(), 1);
}

TEST(RunLogStamps, GridAndFileTakeTheirOwnTimeStamps)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // Starts two seconds before the full minute. The readings are, in order, 58 for the file name,
    // 59 for the start-up line, 14:06:00 for the grid row and 14:06:01 for the file line.
    SteppingClock clock(QDateTime(QDate(2013, 3, 7), QTime(14, 5, 58)));
    RunLog log(clock, test::serbianRegionalSettings());
    ASSERT_EQ(log.open(temp.path(), QStringLiteral("vz")), QStringList()); // reads 14:05:58 and :59
    log.AddLogEntry(QStringLiteral("Ažuriranje - Završeno"), TLogKind::lkInfo);
    EXPECT_EQ(
        log.model().data(log.model().index(0, RunLogModel::ColTime)).toString(), QStringLiteral("7.3.2013 14:06:00"));
    // The grid row is stamped before the file line, so the two can differ by a second for one
    // entry. Anyone who merges the two readings or swaps them changes this result.
    EXPECT_EQ(test::readAll(log.file()->path()),
        QByteArray("7.3.2013 14:05:59 - Startup params: vz\r\n"
                   "7.3.2013 14:06:01 - Info; A\x9Euriranje - Zavr\x9A"
                   "eno\r\n"));
    EXPECT_TRUE(log.file()->path().endsWith(QStringLiteral("07.03.2013_14.05.58.log")));
}

TEST_F(RunLogTest, ClearGridLeavesOneEmptyRowAndTheFileUntouched)
{
    for (int i = 0; i < 3; ++i) {
        m_log.AddLogEntry(QStringLiteral("entry %1").arg(i), TLogKind::lkOk);
    }
    // Taken with the start-up line included, so the later comparisons cover the whole file.
    const QByteArray before = content();
    m_log.clearGrid();
    EXPECT_EQ(m_log.model().rowCount(), 1);
    EXPECT_FALSE(m_log.model().index(0, RunLogModel::ColMessage).data().isValid());
    EXPECT_EQ(content(), before);

    m_log.clearGrid(); // already empty
    EXPECT_EQ(m_log.model().rowCount(), 1);

    m_log.AddLogEntry(QStringLiteral("next run"), TLogKind::lkInfo);
    ASSERT_EQ(m_log.model().rowCount(), 2);
    EXPECT_EQ(m_log.model().index(0, RunLogModel::ColMessage).data().toString(), QStringLiteral("next run"));
    // The log is still open after clearing, so the new line is appended behind the old ones.
    EXPECT_EQ(content(), before + Stamp + " - Info; next run\r\n");
}

TEST_F(RunLogTest, ClosingReleasesTheFileForAnotherOpen)
{
    m_log.AddLogEntry(QStringLiteral("before close"), TLogKind::lkOk);
    m_log.close();
    EXPECT_FALSE(m_log.isOpen());
    m_log.AddLogEntry(QStringLiteral("after close"), TLogKind::lkOk); // grid only
    // The entry from before closing is still there as well: closing affects the file and not the
    // grid.
    EXPECT_EQ(m_log.model().entries().size(), 2);

    test::FakeClock clock(Start);
    RunLog other(clock, test::serbianRegionalSettings());
    // The clock shows the same second, so this is the very same path, and the open can succeed
    // only if close() gave the file up.
    EXPECT_EQ(other.open(m_temp.path(), QStringLiteral("vz")), QStringList());
}

TEST_F(RunLogTest, SecondInstanceInTheSameSecondIsRefused)
{
    m_log.AddLogEntry(QStringLiteral("running"), TLogKind::lkOk);
    const QByteArray before = content();

    // A separate clock with the same time makes the second log aim at the file that the fixture
    // already holds.
    test::FakeClock clock(Start);
    RunLog second(clock, test::serbianRegionalSettings());
    // Only the file message appears, because the Log folder exists already.
    EXPECT_EQ(second.open(m_temp.path(), QStringLiteral("vz -m")),
        QStringList {QStringLiteral("Greška prilikom kreiranja log fajla: ") + m_path});
    EXPECT_FALSE(second.isOpen());
    // Calls on a log that failed to open must not fall through to the other instance's file.
    second.AddLogEntry(QStringLiteral("ne sme u fajl"), TLogKind::lkError);
    second.writeLine(QStringLiteral("ni ovo"));
    EXPECT_EQ(content(), before);
}

TEST(RunLogFailedOpen, NothingIsWrittenAndTheGridStillWorks)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // A regular file stands where the parent of the program folder would have to be, so neither
    // the folder nor the file can be created.
    test::writeFile(temp.filePath(QStringLiteral("prog")), "a file, not a folder");
    const QString programFolder = temp.filePath(QStringLiteral("prog/inner"));
    test::FakeClock clock(Start);
    RunLog log(clock, test::serbianRegionalSettings());

    const QStringList errors = log.open(programFolder, QStringLiteral("vz"));
    // Stops here on a wrong count, since at() below needs both elements.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors.at(0), QStringLiteral("Nije uspelo kreiranje log direktorijuma."));
    EXPECT_EQ(errors.at(1),
        QStringLiteral("Greška prilikom kreiranja log fajla: ") + programFolder
            + QStringLiteral("/Log/07.03.2013_14.05.09.log"));
    EXPECT_FALSE(log.isOpen());

    log.AddLogEntry(QStringLiteral("X"), TLogKind::lkError);
    log.WriteLog("raw\r\n");
    // One row for the entry and the closing one; the raw write adds nothing, even with no file to
    // take it.
    EXPECT_EQ(log.model().rowCount(), 2);
    // The listing shows that the failed open left no folder or file behind, and the next check
    // that the blocking file kept its content.
    EXPECT_EQ(
        QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {QStringLiteral("prog")});
    EXPECT_EQ(test::readAll(temp.filePath(QStringLiteral("prog"))), QByteArray("a file, not a folder"));
}

TEST(RunLogModelHeader, ThreeCentredTitles)
{
    RunLogModel model(test::serbianRegionalSettings());
    ASSERT_EQ(model.columnCount(), 3);
    // The middle column, which holds the kind, has no title. Its header text is empty, but it must
    // still report the centred alignment.
    const QStringList titles = {QStringLiteral("Vreme"), QString(), QStringLiteral("Poruka")};
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), titles.at(column));
        EXPECT_EQ(model.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::Alignment(Qt::AlignCenter));
    }
    // A model that has never had an entry already shows the closing empty row.
    EXPECT_EQ(model.rowCount(), 1);
}

} // namespace
} // namespace vz
