/*
 * Runs the update server as a child process and checks it from outside: HTTP answers, the report
 * and access files, console output and exit codes. The fixture builds a fresh temporary tree for
 * each test, start() launches the server on it and learns the port from the ready file, and get()
 * sends requests to that port. Tests therefore call start() before they use url(), get() or
 * m_port. The files the server writes are read back as lines and compared with the full expected
 * list, so a missing, extra or reordered entry fails too.
 */
#include "common/TestHelpers.h"
#include "common/http/TestedHttpClient.h"
#include "logging/RemoteLog.h"
#include "support/MessageDigest5.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <stdexcept>

namespace vz {
namespace {

using test::readAll;
using test::writeFile;

// The server as the demo and the end-to-end tests run it: a process of its own.
class ServerProcess {
public:
    // Returns once the process runs, which does not yet mean that it listens; waitForPort() covers
    // that step. Throws when the program cannot be started within 10 s.
    explicit ServerProcess(const QStringList& arguments)
    {
        m_process.setProgram(QStringLiteral(VZ_UPDATE_SERVER));
        m_process.setArguments(arguments);
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            throw std::runtime_error("the update server did not start: " + m_process.errorString().toStdString());
        }
    }
    ~ServerProcess()
    {
        // Asks politely first and kills only after 10 s, so a test that fails halfway leaves no
        // server behind. A process that already ended is left alone.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The port from the ready file; 0 when the process ended or the file did not come.
    int waitForPort(const QString& readyFile)
    {
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            const QByteArray text = QFile::exists(readyFile) ? readAll(readyFile).trimmed() : QByteArray();
            if (!text.isEmpty()) {
                return text.toInt();
            }
            // Serves as the 20 ms pause between looks at the file. It also lets QProcess notice an
            // exit: no event loop runs here, so state() would otherwise stay at Running and the
            // loop would use up its 20 s.
            m_process.waitForFinished(20);
        }
        return 0;
    }

    // Exit code after the process ended by itself, -1 when it did not end in time or crashed.
    int waitForExit()
    {
        // waitForFinished() also returns false for a process already known to have ended, so call
        // this once per process. Death by an unhandled signal counts as a crash and gives -1,
        // which keeps it apart from an orderly exit with code 0.
        if (!m_process.waitForFinished(20000) || m_process.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return m_process.exitCode();
    }
    // Call it only while the process runs: processId() is 0 otherwise, and kill() with pid 0
    // signals the caller's whole process group.
    void sendSignal(int signal) const { ::kill(static_cast<pid_t>(m_process.processId()), signal); }
    // Standard output so far, waiting up to 10 s for it to hold `expected`.
    QString standardOutput(const QString& expected)
    {
        const QDeadlineTimer deadline(10000);
        while (!m_output.contains(expected) && !deadline.hasExpired() && m_process.waitForReadyRead(50)) {
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        }
        // Reading empties the buffer of QProcess, so the text is gathered in m_output and a later
        // call still sees what an earlier one read.
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output;
    }
    // Unlike standardOutput() this keeps nothing: a second call returns only what arrived since
    // the first.
    QString standardError() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QString m_output;
};

// A served folder with a file outside it and a link inside that leads there.
class UpdateServerTest : public ::testing::Test {
protected:
    // Prepares files only; the server is left to start(), so that a test can choose when and how
    // often it runs.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/update")));
        ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/moduli/Novi folder")));
        writeFile(root() + QStringLiteral("/update/update.txt"), "[1]\r\nVer=4.2.0.118\r\nDatVer=1.10.2026\r\n");
        // The bytes run through a cycle of 251 values, for example 0, 31, 62 for i = 0, 1, 2, and
        // 28 for i = 9 (279 % 251). As 251 is prime and no divisor of usual block sizes, a lost or
        // repeated block shifts the pattern and shows up in the comparison. Zero bytes and line
        // ends occur as well, so treating the file as text would show too.
        QByteArray module;
        for (int i = 0; i < 300000; ++i) {
            module.append(static_cast<char>((i * 31) % 251));
        }
        writeFile(root() + QStringLiteral("/moduli/Merkantor.exe"), module);
        writeFile(root() + QStringLiteral("/moduli/Novi folder/Kelvara.exe"), "MZ kelvara");
        writeFile(root() + QStringLiteral("/moduli/prazan.txt"), QByteArray());
        writeFile(m_dir.filePath(QStringLiteral("tajna.txt")), "outside the served folder");
        // QFile::link() takes the target first and the name of the link second.
        ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("tajna.txt")), root() + QStringLiteral("/link.txt")));
        ASSERT_TRUE(QFile::link(root() + QStringLiteral("/update/update.txt"), root() + QStringLiteral("/inside.txt")));
    }

    QString root() const { return m_dir.filePath(QStringLiteral("root")); }
    QString readyFile() const { return m_dir.filePath(QStringLiteral("ready")); }
    QString reportsFile() const { return m_dir.filePath(QStringLiteral("reports.txt")); }
    QString accessFile() const { return m_dir.filePath(QStringLiteral("access.txt")); }

    void start()
    {
        // Port 0 lets the system pick a free port, so parallel runs do not collide; the number
        // really taken comes back through the ready file. On a repeated call the new process is
        // launched before the old one held by m_server is destroyed.
        m_server = std::make_unique<ServerProcess>(QStringList {QStringLiteral("--root"), root(),
            QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--reports"), reportsFile(),
            QStringLiteral("--ready-file"), readyFile(), QStringLiteral("--access-log"), accessFile()});
        m_port = m_server->waitForPort(readyFile());
        ASSERT_GT(m_port, 0) << m_server->standardError().toStdString();
    }
    QString url(const QString& pathAndQuery) const
    {
        // The path goes in last because it may hold escapes such as %20 or %2e, which a later
        // arg() could take for placeholders.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery);
    }
    // The HTTP status of a GET; the body and its Content-Length when it succeeds.
    int get(const QString& pathAndQuery, QByteArray* body = nullptr, qint64* contentLength = nullptr) const
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        try {
            const HttpResponse response = test::TestedHttpClient().get(url(pathAndQuery), buffer);
            if (body != nullptr) {
                *body = buffer.data();
            }
            if (contentLength != nullptr) {
                *contentLength = response.contentLength;
            }
            return response.status;
        } catch (const HttpError& error) {
            // The body and the length stay as the caller set them on this way out. A status of 0
            // means that no HTTP answer came, as after the server has ended.
            return error.status();
        }
    }
    QStringList lines(const QString& path) const
    {
        // Skipping empty parts drops the piece after the final line end; blank lines in between
        // vanish as well.
        return QString::fromUtf8(readAll(path)).split(u'\n', Qt::SkipEmptyParts);
    }

    // Declared before m_server so that it is destroyed after it: the server stops first, then its
    // folder is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<ServerProcess> m_server;
    int m_port = 0;
};

TEST_F(UpdateServerTest, ServesFilesBelowTheRootWithTheirLength)
{
    start();
    const struct {
        QString path;
        QString file;
    } cases[] = {
        {QStringLiteral("/update/update.txt"), QStringLiteral("/update/update.txt")},
        {QStringLiteral("/moduli/Merkantor.exe"), QStringLiteral("/moduli/Merkantor.exe")},
        {QStringLiteral("/moduli/Novi%20folder/Kelvara.exe"), QStringLiteral("/moduli/Novi folder/Kelvara.exe")},
        {QStringLiteral("/moduli/prazan.txt"), QStringLiteral("/moduli/prazan.txt")},
        // A link is served when it leads to a file inside the folder.
        {QStringLiteral("/inside.txt"), QStringLiteral("/update/update.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QByteArray body;
        // No file has this length, so a value that get() never filled in cannot pass, not even for
        // the empty file, where 0 is expected.
        qint64 length = -2;
        EXPECT_EQ(get(c.path, &body, &length), 200);
        const QByteArray expected = readAll(root() + c.file);
        EXPECT_EQ(body, expected);
        EXPECT_EQ(length, expected.size());
    }
}

TEST_F(UpdateServerTest, RefusesPathsOutsideTheRootAndAnswers404ForMissingFiles)
{
    start();
    // Any ".." segment is refused, even where the path would end inside the root, as in the third
    // case. Folders, the root included, get 404 like missing files, not a listing.
    const struct {
        QString path;
        int status;
    } cases[] = {
        // Encoded dots reach the server as ".." (the client would resolve plain ones itself).
        {QStringLiteral("/%2e%2e/tajna.txt"), 403},
        {QStringLiteral("/moduli/%2E%2E/%2e%2e/tajna.txt"), 403},
        {QStringLiteral("/update/%2e%2e/update/update.txt"), 403},
        {QStringLiteral("/link.txt"), 403},
        // A doubled slash stays below the root instead of naming /etc/passwd.
        {QStringLiteral("//etc/passwd"), 404},
        {QStringLiteral("/nema.txt"), 404},
        {QStringLiteral("/moduli"), 404},
        {QStringLiteral("/"), 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QByteArray body;
        EXPECT_EQ(get(c.path, &body), c.status);
        // get() fills the body only on success, so this speaks up when the outside file was really
        // handed over.
        EXPECT_FALSE(body.contains("outside the served folder"));
    }
}

TEST_F(UpdateServerTest, KeepsEachReportWithTheVerdictOnItsDigest)
{
    start();
    const QString text = QStringLiteral("[7] New version: end");
    const QString digest = GetTextDigest(text);
    const QString upperDigest = digest.toUpper();
    // A report line is text, tab, digest, tab, verdict. The digest covers the decoded text and is
    // compared with case, so the upper-case form is bad-mid. In the last case the tab sent as %09
    // is written as a backslash and t, which keeps the columns apart, and the absent mid leaves an
    // empty column.
    const struct {
        QString query;
        QString line;
    } cases[] = {
        {QStringLiteral("?txt=[7]%20New%20version:%20end&mid=") + digest,
            text + u'\t' + digest + QStringLiteral("\tok")},
        {QStringLiteral("?txt=[7]%20New%20version:%20end&mid=") + upperDigest,
            text + u'\t' + upperDigest + QStringLiteral("\tbad-mid")},
        {QStringLiteral("?txt=[7]%20New%20version:%20start&mid=") + digest,
            QStringLiteral("[7] New version: start\t") + digest + QStringLiteral("\tbad-mid")},
        {QStringLiteral("?txt=[7]%20a%09b"), QStringLiteral("[7] a\\tb\t\tbad-mid")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        QByteArray body;
        EXPECT_EQ(get(QStringLiteral("/logs/writelogfile.php") + c.query, &body), 200);
        // The answer is the same for good and bad digests; the verdict shows only in the reports
        // file.
        EXPECT_EQ(body, "1");
    }
    QStringList expected;
    for (const auto& c : cases) {
        expected << c.line;
    }
    EXPECT_EQ(lines(reportsFile()), expected);
}

// The program's own reports, escaping included, arrive whole and with a matching digest.
TEST_F(UpdateServerTest, AcknowledgesTheProgramsReports)
{
    start();
    class Source final : public RemoteLogSource {
    public:
        explicit Source(QString url)
            : m_url(std::move(url))
        {
        }
        // The port reaches RemoteLog by this address alone, so the reports arrive only if their
        // target is derived from it.
        QString ReadUpdateFileUrl() override { return m_url; }
        // The letter outside ASCII, the spaces, the ampersand and the plus sign would each be
        // damaged or split the query if sent unescaped.
        QString ReadCustomerId() override { return QStringLiteral("Šabac & Co+1"); }

    private:
        QString m_url;
    } source(QStringLiteral("127.0.0.1:%1/update/update.txt").arg(m_port));
    RemoteLog log(
        source, [] { return std::make_unique<test::TestedHttpClient>(); }, [](int) {});

    const QStringList messages {QStringLiteral("New version: start - system check"),
        QStringLiteral("New version: updated modulid: 1, new version: 4.2.0.119")};
    QStringList expected;
    for (const QString& message : messages) {
        EXPECT_TRUE(log.SendRemoteLog(message));
        const QString text = QStringLiteral("[Šabac & Co+1] ") + message;
        // Computed with Qt over the UTF-8 bytes rather than with GetTextDigest(), so an error in
        // that function cannot hide itself here.
        const QString md5
            = QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
        expected << text + u'\t' + md5 + QStringLiteral("\tok");
    }
    EXPECT_EQ(lines(reportsFile()), expected);
}

TEST_F(UpdateServerTest, AccessLogHasOneLinePerRequest)
{
    start();
    get(QStringLiteral("/update/update.txt"));
    get(QStringLiteral("/nema.txt"));
    get(QStringLiteral("/logs/writelogfile.php?txt=x&mid=y"));
    get(QStringLiteral("/link.txt"));
    // The query is left out of the log, and the report counts as 200 although its mid is wrong.
    EXPECT_EQ(lines(accessFile()),
        (QStringList {QStringLiteral("GET /update/update.txt 200"), QStringLiteral("GET /nema.txt 404"),
            QStringLiteral("GET /logs/writelogfile.php 200"), QStringLiteral("GET /link.txt 403")}));
}

TEST_F(UpdateServerTest, EndsCleanlyOnTerminationSignals)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // A ready file left by the first round would give start() the old port before the new
        // server has written its own.
        QFile::remove(readyFile());
        start();
        const QString listening = QStringLiteral("listening on 127.0.0.1:%1\n").arg(m_port);
        EXPECT_TRUE(m_server->standardOutput(listening).contains(listening));
        EXPECT_EQ(get(QStringLiteral("/update/update.txt")), 200);
        m_server->sendSignal(signal);
        EXPECT_EQ(m_server->waitForExit(), 0) << m_server->standardError().toStdString();
        EXPECT_EQ(get(QStringLiteral("/update/update.txt")), 0); // nobody listens any more
    }
}

TEST_F(UpdateServerTest, RefusesBadCommandLinesAndTakenPorts)
{
    start();
    // Exit code 2 stands for a command line that is refused, 1 for a valid one whose folder or
    // port cannot be used. 70000 is above 65535, the highest port. The last case asks for the port
    // held by the server started above.
    const struct {
        QStringList arguments;
        int exitCode;
        QString message;
    } cases[] = {
        {{QStringLiteral("--port"), QStringLiteral("0")}, 2, QStringLiteral("--root is required")},
        {{QStringLiteral("--root"), root()}, 2, QStringLiteral("--port is required")},
        {{QStringLiteral("--root"), root(), QStringLiteral("--port"), QStringLiteral("70000")}, 2,
            QStringLiteral("--port needs a number")},
        {{QStringLiteral("--root"), root(), QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--bind"),
             QStringLiteral("0.0.0.0")},
            2, QStringLiteral("unknown option: --bind")},
        {{QStringLiteral("--root"), m_dir.filePath(QStringLiteral("nema")), QStringLiteral("--port"),
             QStringLiteral("0")},
            1, QStringLiteral("the served folder does not exist")},
        {{QStringLiteral("--root"), root(), QStringLiteral("--port"), QString::number(m_port)}, 1,
            QStringLiteral("cannot listen on 127.0.0.1:%1").arg(m_port)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        ServerProcess process(c.arguments);
        // Waiting for the end first ensures that the whole error text is there to read. If a
        // server wrongly kept running, this would give -1 after 20 s and the destructor would stop
        // it.
        EXPECT_EQ(process.waitForExit(), c.exitCode);
        EXPECT_TRUE(process.standardError().contains(c.message));
    }
    // The running server was not disturbed by the one that could not take its port.
    EXPECT_EQ(get(QStringLiteral("/update/update.txt")), 200);
}

} // namespace
} // namespace vz
