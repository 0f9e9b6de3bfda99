/*
 * Sends records through JournalWriter to a test socket and compares what arrives, field by field.
 * RunJournal sits on top of the writer and adds the priority, the kind and the current run's id;
 * RunLog reaches it through an echo callback. Further tests cover what the writer does with bad
 * field names, a full queue and a missing socket. The last one goes through a private journald and
 * reads the records back with journalctl. Records are received in the order they were sent, so an
 * unread one would be taken for the next.
 */
#include "logging/RunJournal.h"
#include "logging/RunLog.h"
#include "platform/journal/JournalWriter.h"

#include "common/JournalReceiver.h"
#include "common/PrivateJournald.h"
#include "common/TestHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vz {
namespace {

using Record = test::JournalRecord;
using test::TestJournalSocket;

// The priorities are syslog levels: 3 is an error, 5 a notice, 6 information. An entry without a
// kind is sent at 6, like lkInfo.
TEST(RunJournalTest, EveryKindWithItsPriorityTextAndRun)
{
    TestJournalSocket journal;
    ASSERT_TRUE(journal.bound);
    JournalWriter writer(journal.path);
    RunJournal run(writer);

    // A null word means that the kind field must be missing from the record altogether, not
    // present and empty.
    struct Case {
        std::optional<TLogKind> kind;
        const char* text;
        const char* priority;
        const char* word;
    };
    const Case cases[] = {
        {TLogKind::lkError, "Greška u raspakivanju fajla.", "3", "Greška"},
        {TLogKind::lkOk, "Preuzet fajl: Merkantor.exe", "5", "OK"},
        {TLogKind::lkInfo, "Ažuriranje - START", "6", "Info"},
        {std::nullopt, "GetFiles", "6", nullptr},
    };
    // The id is set once and stays on every following record until it is replaced or cleared.
    run.setRunId("7f1c0e9a4b2d4e0f8a6b5c4d3e2f1a00");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        run.write(c.kind, QString::fromUtf8(c.text));
        // Reading after each write keeps the record paired with its case.
        Record record = journal.receive();
        EXPECT_EQ(record["MESSAGE"], QByteArray(c.text)); // UTF-8, "š" as C5 A1
        EXPECT_EQ(record["PRIORITY"], QByteArray(c.priority));
        EXPECT_EQ(record["SYSLOG_IDENTIFIER"], QByteArray("vazazezaduz"));
        EXPECT_EQ(record["VAZAZEZADUZ_RUN_ID"], QByteArray("7f1c0e9a4b2d4e0f8a6b5c4d3e2f1a00"));
        if (c.word) {
            EXPECT_EQ(record["VAZAZEZADUZ_KIND"], QByteArray(c.word));
        } else {
            EXPECT_EQ(record.count("VAZAZEZADUZ_KIND"), 0U);
        }
    }
    // Between runs the entries belong to none.
    run.setRunId({});
    run.write(TLogKind::lkInfo, QStringLiteral("Internet konekcija aktivna"));
    EXPECT_EQ(journal.receive().count("VAZAZEZADUZ_RUN_ID"), 0U);
}

TEST(RunJournalTest, LineBreaksAndLargeEntriesArriveWhole)
{
    TestJournalSocket journal;
    ASSERT_TRUE(journal.bound);
    JournalWriter writer(journal.path);
    // A value with a line break can't travel as NAME=value, since the break would end the field;
    // the native protocol sends its length ahead of the bytes. The carriage return and the equals
    // sign must come through unchanged as well.
    const QByteArray twoLines("Greška u skriptu\r\nred 2: = i ; nisu kraj polja");
    ASSERT_TRUE(writer.send({{"MESSAGE", twoLines}}));
    EXPECT_EQ(journal.receive()["MESSAGE"], twoLines);

    // Beyond one datagram (the socket's limit is about 200 KiB) the entry
    // travels in a sealed memory file.
    QByteArray huge(3 * 1024 * 1024, 'x');
    // The line break makes the large entry need the length-prefixed form too, so both special
    // paths are tried together.
    huge[1000] = '\n';
    ASSERT_TRUE(writer.send({{"MESSAGE", huge}, {"PRIORITY", "6"}}));
    Record record = journal.receive();
    EXPECT_EQ(record["MESSAGE"].size(), huge.size());
    EXPECT_EQ(record["MESSAGE"], huge);
    // The field after the 3 MiB value arrives intact only if that value's length was written and
    // read correctly.
    EXPECT_EQ(record["PRIORITY"], QByteArray("6"));
}

TEST(RunJournalTest, FieldNamesTheJournalWouldRefuseAreLeftOut)
{
    // In turn: empty, a leading underscore (kept for fields journald sets itself), lower case, a
    // hyphen, and a letter outside ASCII.
    for (const char* bad : {"", "_PID", "message", "A-B", "Š"}) {
        EXPECT_FALSE(JournalWriter::validName(QByteArray(bad))) << bad;
    }
    // 64 characters is the longest name accepted; 65 is refused.
    EXPECT_TRUE(JournalWriter::validName(QByteArray(64, 'A')));
    EXPECT_FALSE(JournalWriter::validName(QByteArray(65, 'A')));
    // A refused name drops just its own field; the rest of the entry is still encoded.
    EXPECT_EQ(JournalWriter::encode({{"_PID", "1"}, {"MESSAGE", "x"}}), QByteArray("MESSAGE=x\n"));
}

TEST(RunJournalTest, AJournalThatDoesNotReadNeverHoldsTheRunUp)
{
    TestJournalSocket journal; // never read from here on
    ASSERT_TRUE(journal.bound);
    JournalWriter writer(journal.path);
    int taken = 0;
    int lost = 0;
    // Far more sends than the unread queue can hold. A writer that waited for room would hang here
    // rather than fail an expectation.
    for (int i = 0; i < 2000; ++i) {
        (writer.send({{"MESSAGE", QByteArray::number(i)}}) ? taken : lost)++;
    }
    // The socket's queue holds a few; the rest are refused at once instead of waited for.
    EXPECT_GT(taken, 0);
    // Needs the check above beside it: a socket that refused everything would also satisfy this
    // one.
    EXPECT_GT(lost, 0);
}

TEST(RunJournalTest, NoJournalListeningLosesTheRecordOnly)
{
    QTemporaryDir dir;
    // The folder exists but nothing listens at this path; send must report that by returning
    // false.
    JournalWriter writer(dir.filePath(QStringLiteral("none")));
    EXPECT_FALSE(writer.send({{"MESSAGE", "x"}}));
}

TEST(RunJournalTest, RunLogEntriesAndLinesReachTheJournal)
{
    TestJournalSocket journal;
    ASSERT_TRUE(journal.bound);
    JournalWriter writer(journal.path);
    RunJournal runJournal(writer);
    test::FakeClock clock(QDateTime(QDate(2027, 1, 2), QTime(22, 0, 5)));
    RunLog log(clock, test::serbianRegionalSettings());
    // The callback holds a reference to runJournal, so runJournal and its writer are declared
    // before the log and outlive it. It is set before open(), because opening already writes the
    // startup line expected below.
    log.setEcho([&runJournal](std::optional<TLogKind> kind, const QString& text) { runJournal.write(kind, text); });
    QTemporaryDir folder;
    ASSERT_TRUE(log.open(folder.path(), QStringLiteral("\"/usr/bin/vazazezaduz\" --unattended")).isEmpty());
    EXPECT_EQ(journal.receive()["MESSAGE"], QByteArray("Startup params: \"/usr/bin/vazazezaduz\" --unattended"));
    // Set after opening, so the id is expected on the entries from here on.
    runJournal.setRunId("abc");
    log.AddLogEntry(QStringLiteral("Zaustavljanje Ravlin servisa nije uspelo"), TLogKind::lkError);
    Record entry = journal.receive();
    EXPECT_EQ(entry["MESSAGE"], QByteArray("Zaustavljanje Ravlin servisa nije uspelo"));
    EXPECT_EQ(entry["PRIORITY"], QByteArray("3"));
    EXPECT_EQ(entry["VAZAZEZADUZ_RUN_ID"], QByteArray("abc"));
    log.writeLine(QStringLiteral("GetFiles"));
    EXPECT_EQ(journal.receive()["MESSAGE"], QByteArray("GetFiles"));
}

// Where a journal runs, the record is read back as an administrator reads it.
// A field as journalctl's JSON gives it: text, or the bytes as numbers when
// the value is not printable text.
QByteArray fieldBytes(const QJsonValue& value)
{
    // A value that is neither text nor an array ends up as empty bytes, which then fail the
    // comparison with the expected text.
    if (value.isString()) {
        return value.toString().toUtf8();
    }
    QByteArray bytes;
    for (const QJsonValue byte : value.toArray()) {
        // Numbers from 128 to 255 become the matching raw bytes, so UTF-8 sequences are put
        // together again.
        bytes.append(static_cast<char>(byte.toInt()));
    }
    return bytes;
}

// What the journal itself keeps of what the writer sends, read back with
// journalctl from a journal of the test's own: a short entry, one across
// lines, one too large for a datagram (the sealed memory file).
TEST(RunJournalTest, ReadBackWithJournalctl)
{
    // Skipped rather than failed, so the suite can still pass for an ordinary user.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a journal of the test's own needs root";
    }
    test::PrivateJournald journald;
    ASSERT_TRUE(journald.started()) << journald.why().toStdString();
    JournalWriter writer(journald.socketPath());
    RunJournal run(writer);
    // A fresh id, 32 hexadecimal digits without dashes or braces, lets the query below pick out
    // just this test's records.
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::Id128);
    run.setRunId(id);
    QString huge(512 * 1024, QLatin1Char('x'));
    // Eight characters replace eight, so the text keeps its length of 524288, well beyond one
    // datagram.
    huge.replace(0, 8, QStringLiteral("Veliki: "));
    struct Case {
        std::optional<TLogKind> kind;
        QString text;
        const char* priority;
    };
    const Case cases[] = {
        {TLogKind::lkError, QStringLiteral("Greška u raspakivanju fajla."), "3"},
        {TLogKind::lkOk, QStringLiteral("Preuzet fajl: Knjige.exe\r\nred 2: Đ ž"), "5"},
        {std::nullopt, huge, "6"},
    };
    for (const Case& entry : cases) {
        run.write(entry.kind, entry.text);
    }
    const QList<QJsonObject> records
        = journald.read(QStringLiteral("VAZAZEZADUZ_RUN_ID=") + QString::fromLatin1(id), std::size(cases));
    // Stops the test on a wrong count, since the loop uses the record's index to look up its case
    // and would run past the array with extra records.
    ASSERT_EQ(records.size(), std::size(cases));
    for (qsizetype i = 0; i < records.size(); ++i) {
        // Relies on the records coming back in the order they were written.
        const Case& entry = cases[i];
        const QJsonObject& record = records.at(i);
        EXPECT_EQ(QString::fromUtf8(fieldBytes(record.value(QStringLiteral("MESSAGE")))), entry.text) << i;
        EXPECT_EQ(record.value(QStringLiteral("PRIORITY")).toString(), QString::fromLatin1(entry.priority)) << i;
        EXPECT_EQ(record.value(QStringLiteral("SYSLOG_IDENTIFIER")).toString(), QStringLiteral("vazazezaduz"));
        // Journald sets this field itself; "journal" shows that the record came in over the native
        // protocol and not as syslog or captured output.
        EXPECT_EQ(record.value(QStringLiteral("_TRANSPORT")).toString(), QStringLiteral("journal"));
    }
}

} // namespace
} // namespace vz
