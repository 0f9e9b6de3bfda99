/*
 * Checks the path of a result message, a pair of numbers, from a sender over a local socket to a
 * Qt signal. The first tests cover the line format and the choice of a private socket folder. The
 * fixture then runs a listening server in the test's own thread and collects each signal in a
 * list, so events must be processed before anything arrives there. Messages come from the notify
 * tool, run as a separate process, or from a raw socket that can send broken input. The last tests
 * cover leftover socket files, refused names and a receiver that stays silent.
 */
#include "platform/ipc/ResultMessageServer.h"
#include "common/TestHelpers.h"
#include "external/ExternalTestSupport.h"
#include "platform/ipc/ResultMessageClient.h"
#include "platform/ipc/ResultMessageLine.h"
#include "platform/ipc/ResultSocketLocation.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <optional>

namespace vz::test {
namespace {

using Received = QList<std::pair<int, int>>;

TEST(ResultMessageLineTest, ParsesOnlyTwoPlainNumbersWithOneBlank)
{
    struct Case {
        const char* line;
        std::optional<ResultMessage> expected;
    };
    // The accepted range ends between 999999999 and 1000000000, although an int could hold the
    // latter. One trailing carriage return is tolerated, two are not.
    const Case cases[] = {
        {"2024 0", ResultMessage {2024, 0}},
        {"2025 3", ResultMessage {2025, 3}},
        {"2024 7\r", ResultMessage {2024, 7}},
        {"0 0", ResultMessage {0, 0}},
        {"999999999 999999999", ResultMessage {999999999, 999999999}},
        {"", std::nullopt},
        {"2024", std::nullopt},
        {"2024 ", std::nullopt},
        {" 2024 0", std::nullopt},
        {"2024  0", std::nullopt},
        {"2024 0 1", std::nullopt},
        {"2024\t0", std::nullopt},
        {"2024 -1", std::nullopt},
        {"+2024 1", std::nullopt},
        {"0x7E8 1", std::nullopt},
        {"2024 x", std::nullopt},
        {"1000000000 1", std::nullopt},
        {"2024 0\r\r", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parseResultMessageLine(QByteArrayView(c.line)), c.expected);
    }
    // Formatting adds the newline, whereas the parser above is given the line without it.
    EXPECT_EQ(formatResultMessageLine({2025, 3}), QByteArray("2025 3\n"));
    // The values are pinned because senders pass them as plain numerals, as the notify tool's
    // arguments do below; renumbering a constant would break such callers.
    EXPECT_EQ(WM_DBUPDATE_RESULT, 2024);
    EXPECT_EQ(WM_REPORTUPDATE_RESULT, 2025);
}

TEST(ResultSocketLocationTest, OnlyPlainNamesInsideAPrivateFolderOfThisUser)
{
    for (const char* name : {"vazazezaduz", "vz-test_1.sock"}) {
        EXPECT_TRUE(isValidResultSocketName(QString::fromUtf8(name))) << name;
    }
    // The name becomes the last part of a path, so separators and a leading dot must be refused,
    // and the path function must return empty instead of a path outside the folder.
    for (const char* name : {"", ".hidden", "../vazazezaduz", "a/b", "/tmp/x", "ime sa razmakom", "š"}) {
        EXPECT_FALSE(isValidResultSocketName(QString::fromUtf8(name))) << name;
        EXPECT_TRUE(resultSocketPath(QString::fromUtf8(name)).isEmpty()) << name;
    }
    // A socket path has to fit into the small fixed array sun_path, so the length of a name needs
    // a limit too.
    EXPECT_FALSE(isValidResultSocketName(QString(65, QLatin1Char('a'))));

    const QString folder = resultSocketFolder();
    ASSERT_FALSE(folder.isEmpty());
    struct stat info { };
    // lstat does not follow links, so a symbolic link to a folder would fail the directory check
    // below.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    // The mask 077 covers all group and other bits: mode 0700 gives 0, while 0750 would give 050.
    EXPECT_EQ(info.st_mode & 077, 0u);
    EXPECT_EQ(resultSocketPath(QStringLiteral("abc")), folder + QStringLiteral("/abc"));
}

// Sets an environment variable for one scope.
class ScopedEnvironment {
public:
    // The old value is read in the initializer list, before the body overwrites it.
    ScopedEnvironment(const char* name, const QString& value)
        : m_name(name)
        , m_saved(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    // A null saved value means the variable was not set, so it is removed again rather than set to
    // empty.
    ~ScopedEnvironment() { m_saved.isNull() ? qunsetenv(m_name) : qputenv(m_name, m_saved); }
    // A copy would restore the variable a second time, at the end of its own scope.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* m_name;
    QByteArray m_saved;
};

TEST(ResultSocketLocationTest, FallsBackToAFolderOfItsOwnWhenTheRuntimeFolderIsNotPrivate)
{
    QTemporaryDir open;
    ASSERT_TRUE(open.isValid());
    // Others get full access, which makes this folder unfit as a private runtime folder. Both
    // variables point to it, so the fallback must create its own folder inside.
    QFile::setPermissions(open.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::WriteOther
            | QFile::ExeOther);
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", open.path());
    const ScopedEnvironment temp("TMPDIR", open.path());

    const QString folder = resultSocketFolder();
    const QString expected
        = open.path() + QStringLiteral("/vazazezaduz-") + QString::number(static_cast<qulonglong>(::geteuid()));
    EXPECT_EQ(folder, expected);
    EXPECT_EQ(
        QFile::permissions(expected) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), QFile::Permissions());

    // A folder of that name that others may enter is refused, not used.
    QFile::setPermissions(expected, QFile::permissions(expected) | QFile::WriteOther | QFile::ExeOther);
    // The folder made by the first call is still there, now with wider permissions. The answer
    // must be an empty path, not a silent repair.
    EXPECT_EQ(resultSocketFolder(), QString());
}

class ResultMessageServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Connected before listening starts, so that no message can arrive unseen.
        QObject::connect(&server, &ResultMessageServer::resultMessage, [this](int message, int code) {
            received.append({message, code});
        });
        ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
    }

    // Waits (serving events) until `count` messages have arrived or a time-out.
    bool waitForMessages(qsizetype count)
    {
        // The deadline turns a lost message into a failed test instead of an endless loop.
        QDeadlineTimer deadline(5000);
        while (received.size() < count && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return received.size() >= count;
    }

    // Must stay declared before the server, because members are initialized in this order and the
    // server is built from the name.
    QString name = uniqueSocketName();
    ResultMessageServer server {name};
    Received received;
};

TEST_F(ResultMessageServerTest, TheSocketFileIsForThisUserOnly)
{
    EXPECT_TRUE(server.isListening());
    EXPECT_EQ(server.socketPath(), resultSocketPath(name));
    struct stat info { };
    ASSERT_EQ(::lstat(QFile::encodeName(server.socketPath()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 077, 0u);
    // The owner needs both bits; on Linux, connecting to a socket file requires write permission
    // on it.
    EXPECT_EQ(info.st_mode & 0600, 0600u);
}

TEST_F(ResultMessageServerTest, MessagesFromTheNotifyToolReachTheSlot)
{
    struct Case {
        QStringList arguments;
        bool socketFromEnvironment;
        std::pair<int, int> expected;
    };
    // The tool also takes hexadecimal: 0x7E8 is 7 * 256 + 14 * 16 + 8 = 2024. The line parser
    // refuses that form, so the tool has to send the decimal one.
    const Case cases[] = {
        {{QStringLiteral("2024"), QStringLiteral("0")}, false, {2024, 0}},
        {{QStringLiteral("2025"), QStringLiteral("3")}, false, {2025, 3}},
        {{QStringLiteral("0x7E8"), QStringLiteral("4")}, false, {2024, 4}},
        {{QStringLiteral("2024"), QStringLiteral("7")}, true, {2024, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // All cases share one server and one list, so the previous message must go first.
        received.clear();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QStringList arguments = c.arguments;
        if (c.socketFromEnvironment) {
            environment.insert(QString::fromLatin1(ResultSocketEnvironmentVariable), name);
        } else {
            // The variable names a different socket here, so the message arrives only if --socket
            // takes precedence over it.
            environment.insert(QString::fromLatin1(ResultSocketEnvironmentVariable), QStringLiteral("not-this-one"));
            arguments << QStringLiteral("--socket") << name;
        }
        // The tool ends only after the server has handled and confirmed the message.
        EXPECT_EQ(runServingEvents(notifyTool(), arguments, environment), 0);
        EXPECT_EQ(received, Received {c.expected});
    }
}

TEST_F(ResultMessageServerTest, TheNotifyToolFailsWhenNothingListensOrWhenUsedWrongly)
{
    struct Case {
        QStringList arguments;
        int exitCode;
    };
    // Exit code 1 stands for a correct call that finds no listener, 2 for wrong arguments. Most of
    // the wrong calls name the live socket, so it is the arguments that make them fail.
    const Case cases[] = {
        {{QStringLiteral("2024"), QStringLiteral("0"), QStringLiteral("--socket"), uniqueSocketName()}, 1},
        {{QStringLiteral("2024")}, 2},
        {{QStringLiteral("2024"), QStringLiteral("x"), QStringLiteral("--socket"), name}, 2},
        {{QStringLiteral("2024"), QStringLiteral("-1"), QStringLiteral("--socket"), name}, 2},
        {{QStringLiteral("2024"), QStringLiteral("0"), QStringLiteral("--socket")}, 2},
        {{QStringLiteral("2024"), QStringLiteral("0"), QStringLiteral("--socket"), QStringLiteral("../") + name}, 2},
        {{QStringLiteral("2024"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("--socket"), name}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(runServingEvents(notifyTool(), c.arguments), c.exitCode);
    }
    // A refused call must not have delivered anything to the listening server either.
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(ResultMessageServerTest, MalformedLinesAreIgnoredAndOnlyHandledLinesAreConfirmed)
{
    QLocalSocket socket;
    socket.connectToServer(server.socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // Nine lines, of which the last two are valid. The seven before them, one of them empty, must
    // neither raise a signal nor end the connection.
    socket.write("hello\n2024\n2024 x\n 2024 1\n2024  1\n-1 2\n\n2024 5\n2025 0\n");
    socket.flush();

    ASSERT_TRUE(waitForMessages(2));
    EXPECT_EQ(received, (Received {{2024, 5}, {2025, 0}}));

    QDeadlineTimer deadline(2000);
    QByteArray answers;
    // Two confirmations of three bytes each make six. Answers to the malformed lines would add
    // bytes and break the comparison below.
    while (answers.size() < 6 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        answers += socket.readAll();
    }
    EXPECT_EQ(answers, QByteArray("OK\nOK\n"));
}

TEST_F(ResultMessageServerTest, ALineSplitOverSeveralWritesIsOneMessage)
{
    QLocalSocket socket;
    socket.connectToServer(server.socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    for (const char* part : {"20", "24 ", "6", "\n"}) {
        socket.write(part);
        socket.flush();
        // Lets the server read each fragment before the next is written. After the second one it
        // has "2024 " and must keep it until the newline comes.
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(received, (Received {{2024, 6}}));
}

TEST_F(ResultMessageServerTest, APeerSendingAnOverlongLineIsDropped)
{
    QLocalSocket socket;
    socket.connectToServer(server.socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // The longest valid line has 9 + 1 + 9 = 19 characters before its line ending. These 200 bytes
    // hold no newline, so the server must give up on the peer instead of buffering on.
    socket.write(QByteArray(200, '7'));
    socket.flush();
    QDeadlineTimer deadline(5000);
    // The socket notices the disconnect only while events are processed, hence the loop.
    while (socket.state() != QLocalSocket::UnconnectedState && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    EXPECT_EQ(socket.state(), QLocalSocket::UnconnectedState);
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(ResultMessageServerTest, ASecondServerCannotTakeALiveNameButTheFirstWorksOn)
{
    ResultMessageServer second(name);
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(second.errorString().contains(QStringLiteral("već koristi drugi program")))
        << second.errorString().toStdString();

    // The failed attempt must not have removed or replaced the socket file, or the tool could no
    // longer reach the first server.
    EXPECT_EQ(
        runServingEvents(notifyTool(), {QStringLiteral("2025"), QStringLiteral("0"), QStringLiteral("--socket"), name}),
        0);
    EXPECT_EQ(received, (Received {{2025, 0}}));
}

TEST(ResultMessageServerSetupTest, ASocketFileLeftByAnEndedProgramIsReplaced)
{
    const QString name = uniqueSocketName();
    const QString path = resultSocketPath(name);
    ASSERT_FALSE(path.isEmpty());
    {
        // Bound and closed without unlinking, as after a crash.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // Zeroed first, so that a terminating null follows the path copied below without one; the
        // path must be shorter than sun_path.
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    // Without the leftover file, the listen below would succeed trivially and prove nothing about
    // replacing it.
    ASSERT_TRUE(QFile::exists(path));

    ResultMessageServer server(name);
    ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
    Received received;
    QObject::connect(&server, &ResultMessageServer::resultMessage, [&received](int message, int code) {
        received.append({message, code});
    });
    EXPECT_EQ(
        runServingEvents(notifyTool(), {QStringLiteral("2024"), QStringLiteral("1"), QStringLiteral("--socket"), name}),
        0);
    EXPECT_EQ(received, (Received {{2024, 1}}));

    server.close();
    // A regular close removes the file, unlike the raw close above.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ResultMessageServerSetupTest, AnInvalidNameIsRefused)
{
    ResultMessageServer server(QStringLiteral("../elsewhere"));
    EXPECT_FALSE(server.listen());
    EXPECT_FALSE(server.isListening());
}

TEST(ResultMessageClientTest, AReceiverThatNeverAnswersGivesNotConfirmed)
{
    const QString name = uniqueSocketName();
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(resultSocketPath(name)));
    // The kernel completes the connection for a listening socket even if nobody accepts it, so
    // sending gets as far as waiting for an answer. That outcome must stay distinct from finding
    // no listener, which the next line checks.
    EXPECT_EQ(sendResultMessage(name, 2024, 0, 300), SendResult::NotConfirmed);
    EXPECT_EQ(sendResultMessage(uniqueSocketName(), 2024, 0, 300), SendResult::NotListening);
}

} // namespace
} // namespace vz::test
