#include "logging/RunJournal.h"
#include "logging/RunLog.h"
#include "platform/UniqueFd.h"
#include "platform/journal/JournalWriter.h"

#include "common/TestHelpers.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace vz {
namespace {

using Record = std::map<QByteArray, QByteArray>;

// The journal's side of the native protocol, as journald reads a datagram.
Record parseNative(const QByteArray& datagram)
{
    Record record;
    qsizetype at = 0;
    while (at < datagram.size()) {
        const qsizetype lineEnd = datagram.indexOf('\n', at);
        EXPECT_GE(lineEnd, 0) << "an unterminated field";
        if (lineEnd < 0) {
            break;
        }
        const QByteArray head = datagram.mid(at, lineEnd - at);
        const qsizetype equals = head.indexOf('=');
        if (equals >= 0) {
            record[head.left(equals)] = head.mid(equals + 1);
            at = lineEnd + 1;
            continue;
        }
        quint64 length = 0;
        for (int i = 7; i >= 0; --i) {
            length = (length << 8U) | static_cast<unsigned char>(datagram.at(lineEnd + 1 + i));
        }
        const qsizetype valueAt = lineEnd + 9;
        record[head] = datagram.mid(valueAt, static_cast<qsizetype>(length));
        EXPECT_EQ(datagram.at(valueAt + static_cast<qsizetype>(length)), '\n');
        at = valueAt + static_cast<qsizetype>(length) + 1;
    }
    return record;
}

// A datagram socket of the test standing where the journal's would.
class TestJournalSocket {
public:
    TestJournalSocket()
        : m_fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        path = m_dir.filePath(QStringLiteral("socket"));
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        bound = ::bind(m_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        timeval wait {5, 0};
        ::setsockopt(m_fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        int big = 8 * 1024 * 1024;
        ::setsockopt(m_fd.get(), SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    }

    // The next record, from the datagram or from the memory file passed with it.
    Record receive()
    {
        QByteArray buffer(256 * 1024, '\0');
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        iovec part {buffer.data(), static_cast<std::size_t>(buffer.size())};
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(m_fd.get(), &message, MSG_CMSG_CLOEXEC);
        EXPECT_GE(got, 0) << "nothing arrived";
        if (got < 0) {
            return {};
        }
        if (const cmsghdr* header = CMSG_FIRSTHDR(&message); header && header->cmsg_type == SCM_RIGHTS) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
            const UniqueFd memory(fd);
            EXPECT_EQ(got, 0);
            const int seals = ::fcntl(memory.get(), F_GET_SEALS);
            EXPECT_TRUE((seals & F_SEAL_WRITE) != 0 && (seals & F_SEAL_SHRINK) != 0)
                << "journald takes sealed files only";
            struct stat info { };
            ::fstat(memory.get(), &info);
            QByteArray content(static_cast<qsizetype>(info.st_size), '\0');
            EXPECT_EQ(::pread(memory.get(), content.data(), static_cast<std::size_t>(content.size()), 0), info.st_size);
            return parseNative(content);
        }
        buffer.truncate(got);
        return parseNative(buffer);
    }

    QString path;
    bool bound = false;

private:
    QTemporaryDir m_dir;
    UniqueFd m_fd;
};

TEST(RunJournalTest, EveryKindWithItsPriorityTextAndRun)
{
    TestJournalSocket journal;
    ASSERT_TRUE(journal.bound);
    JournalWriter writer(journal.path);
    RunJournal run(writer);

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
    run.setRunId("7f1c0e9a4b2d4e0f8a6b5c4d3e2f1a00");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        run.write(c.kind, QString::fromUtf8(c.text));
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
    const QByteArray twoLines("Greška u skriptu\r\nred 2: = i ; nisu kraj polja");
    ASSERT_TRUE(writer.send({{"MESSAGE", twoLines}}));
    EXPECT_EQ(journal.receive()["MESSAGE"], twoLines);

    // Beyond one datagram (the socket's limit is about 200 KiB) the entry
    // travels in a sealed memory file.
    QByteArray huge(3 * 1024 * 1024, 'x');
    huge[1000] = '\n';
    ASSERT_TRUE(writer.send({{"MESSAGE", huge}, {"PRIORITY", "6"}}));
    Record record = journal.receive();
    EXPECT_EQ(record["MESSAGE"].size(), huge.size());
    EXPECT_EQ(record["MESSAGE"], huge);
    EXPECT_EQ(record["PRIORITY"], QByteArray("6"));
}

TEST(RunJournalTest, FieldNamesTheJournalWouldRefuseAreLeftOut)
{
    for (const char* bad : {"", "_PID", "message", "A-B", "Š"}) {
        EXPECT_FALSE(JournalWriter::validName(QByteArray(bad))) << bad;
    }
    EXPECT_TRUE(JournalWriter::validName(QByteArray(64, 'A')));
    EXPECT_FALSE(JournalWriter::validName(QByteArray(65, 'A')));
    EXPECT_EQ(JournalWriter::encode({{"_PID", "1"}, {"MESSAGE", "x"}}), QByteArray("MESSAGE=x\n"));
}

TEST(RunJournalTest, NoJournalListeningLosesTheRecordOnly)
{
    QTemporaryDir dir;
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
    log.setEcho([&runJournal](std::optional<TLogKind> kind, const QString& text) { runJournal.write(kind, text); });
    QTemporaryDir folder;
    ASSERT_TRUE(log.open(folder.path(), QStringLiteral("\"/usr/bin/vazazezaduz\" --unattended")).isEmpty());
    EXPECT_EQ(journal.receive()["MESSAGE"], QByteArray("Startup params: \"/usr/bin/vazazezaduz\" --unattended"));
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
TEST(RunJournalTest, ReadBackWithJournalctl)
{
    if (!QFile::exists(QString::fromLatin1(JournalWriter::SystemSocket))
        || QProcess::execute(QStringLiteral("journalctl"), {QStringLiteral("-n0"), QStringLiteral("-q")}) != 0) {
        GTEST_SKIP() << "no journal runs on this machine; the native protocol is tested against a socket above";
    }
    JournalWriter writer;
    RunJournal run(writer);
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::Id128);
    run.setRunId(id);
    run.write(TLogKind::lkError, QStringLiteral("Greška u raspakivanju fajla."));
    QByteArray output;
    for (int attempt = 0; attempt < 50 && output.isEmpty(); ++attempt) {
        QProcess journalctl;
        journalctl.start(QStringLiteral("journalctl"),
            {QStringLiteral("-o"), QStringLiteral("json"),
                QStringLiteral("VAZAZEZADUZ_RUN_ID=") + QString::fromLatin1(id)});
        journalctl.waitForFinished(10000);
        output = journalctl.readAllStandardOutput().trimmed();
        if (output.isEmpty()) {
            QThread::msleep(100);
        }
    }
    const QJsonObject record = QJsonDocument::fromJson(output.split('\n').constFirst()).object();
    EXPECT_EQ(record.value(QStringLiteral("MESSAGE")).toString(), QStringLiteral("Greška u raspakivanju fajla."));
    EXPECT_EQ(record.value(QStringLiteral("PRIORITY")).toString(), QStringLiteral("3"));
}

} // namespace
} // namespace vz
