/*
 * Runs DownloadToTempFile over real HTTP connections to a local test server and checks both sides
 * of each outcome: what the caller gets and what stays on disk. A test registers a reply on the
 * server, downloads its URL into the fixture's temporary folder, then looks at the returned path
 * or the raised error and at the files left there. Where nothing may be fetched, the server's list
 * of requests is the evidence. The last tests call CreateTempFileName directly, which needs no
 * server.
 */
#include "discovery/DownloadToTempFile.h"

#include "common/TestHelpers.h"
#include "common/http/TestHttpServer.h"
#include "discovery/UpdateFileSize.h"
#include "platform/http/CurlHttpClient.h"
#include "support/TempFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <system_error>

namespace vz {
namespace {

using test::TestHttpServer;
using test::TestHttpsServer;

// Accepts a tilde, one or more capital hexadecimal digits and ".tmp": "~1A2F.tmp" passes,
// "~1a2f.tmp" and "~.tmp" do not.
bool isTempName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^~[0-9A-F]+\\.tmp$"));
    return pattern.match(name).hasMatch();
}

// Bytes 0..255 repeated: NULs and CR LF must come through unchanged.
QByteArray binaryBody(qsizetype size)
{
    QByteArray body(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        body[i] = static_cast<char>(i % 256);
    }
    return body;
}

// GoogleTest builds a new fixture object for each test, so replies, recorded requests and files
// never carry over. QTemporaryDir removes its folder with the object.
class DownloadToTempFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tempFolder.isValid()); }

    QString download(const QString& url) { return DownloadToTempFile(http, url, tempFolder.path()); }

    // What the download left in the folder.
    QStringList leftFiles() const { return QDir(tempFolder.path()).entryList(QDir::Files | QDir::Hidden); }

    // The HttpError the call raised; none when it returned normally.
    std::optional<HttpError> httpErrorOf(const QString& url)
    {
        // Only HttpError is turned into a value; any other exception goes on to GoogleTest and
        // fails the test.
        try {
            download(url);
        } catch (const HttpError& error) {
            return error;
        }
        return std::nullopt;
    }

    TestHttpServer server;
    CurlHttpClient http;
    QTemporaryDir tempFolder;
};

TEST_F(DownloadToTempFileTest, WithContentLengthGivesTheNewFile)
{
    // 70000 bytes are 273 rounds of 256 plus 112, so the body ends in the middle of a round, at
    // byte value 111.
    const QByteArray body = binaryBody(70000);
    server.setFile(QStringLiteral("/update/update.txt"), body);

    const QString path = download(server.url(QStringLiteral("/update/update.txt")));

    ASSERT_FALSE(path.isEmpty());
    const QFileInfo info(path);
    EXPECT_TRUE(info.isAbsolute());
    EXPECT_EQ(info.absolutePath(), QDir(tempFolder.path()).absolutePath());
    EXPECT_TRUE(isTempName(info.fileName())) << info.fileName().toStdString();
    EXPECT_EQ(test::readAll(path), body);
    // Exactly one file may remain, so a helper file left beside the result would fail here.
    EXPECT_EQ(leftFiles(), QStringList {info.fileName()});
}

// Without a positive Content-Length the path is not given, and no file is left behind.
TEST_F(DownloadToTempFileTest, WithoutPositiveContentLengthGivesNothingAndLeavesNoFile)
{
    struct Case {
        const char* name;
        TestHttpServer::Reply reply;
    };
    TestHttpServer::Reply chunked;
    chunked.body = "[14]\r\nVer=4.2.0.119\r\nDatVer=8.3.2024\r\n";
    chunked.withContentLength = false;
    TestHttpServer::Reply empty;
    const QList<Case> cases {{"chunked, no Content-Length", chunked}, {"Content-Length 0", empty}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one folder. It is emptied and made again under the same path, so a file
        // left by the first case is not blamed on the second.
        QDir(tempFolder.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(tempFolder.path()));
        server.setReply(QStringLiteral("/update.txt"), c.reply);

        // Having no usable length is an ordinary result: the call returns an empty string and
        // raises nothing.
        EXPECT_EQ(download(server.url(QStringLiteral("/update.txt"))), QString());

        EXPECT_EQ(leftFiles(), QStringList {});
    }
}

TEST_F(DownloadToTempFileTest, RedirectIsFollowed)
{
    server.setFile(QStringLiteral("/novo/update.txt"), "[14]\r\n");
    // The redirect reply is given no body, so the text compared below can come only from the
    // second path.
    TestHttpServer::Reply moved;
    moved.status = 302;
    moved.location = server.url(QStringLiteral("/novo/update.txt"));
    server.setReply(QStringLiteral("/update.txt"), moved);

    const QString path = download(server.url(QStringLiteral("/update.txt")));

    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(test::readAll(path), QByteArray("[14]\r\n"));
}

// The error goes to the caller as the client raised it; the partial file goes.
TEST_F(DownloadToTempFileTest, FailedTransferRaisesAndLeavesNoFile)
{
    TestHttpServer::Reply dropped;
    // The connection ends after 30000 of 100000 bytes, when part of the body has already arrived.
    dropped.body = binaryBody(100000);
    dropped.dropAfterBytes = 30000;
    server.setReply(QStringLiteral("/dropped.txt"), dropped);

    // No reply is registered for this path, so the server answers 404.
    const auto missing = httpErrorOf(server.url(QStringLiteral("/missing.txt")));
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->status(), 404);
    EXPECT_TRUE(missing->message().contains(QStringLiteral("404"))) << missing->message().toStdString();
    EXPECT_TRUE(leftFiles().isEmpty());

    const auto broken = httpErrorOf(server.url(QStringLiteral("/dropped.txt")));
    ASSERT_TRUE(broken.has_value());
    EXPECT_FALSE(broken->message().isEmpty());
    EXPECT_TRUE(leftFiles().isEmpty()) << leftFiles().join(QLatin1Char(' ')).toStdString();
}

// Past the cap the transfer stops, by the Content-Length before the body or
// by the bytes as they come; up to it the file is whole.
TEST_F(DownloadToTempFileTest, FileAboveTheCapIsRefusedAndLeavesNoFile)
{
    struct Case {
        const char* name;
        qint64 size;
        bool withContentLength;
        const char* refusal; // nothing: downloaded
    };
    // The cap is 8 * 1024 * 1024 = 8388608 bytes, hence 8388609 in the first message. A chunked
    // reply announces no total, so its message can say only that the limit was passed.
    const QList<Case> cases {
        {"over, with Content-Length", MaxUpdateFileBytes + 1, true,
            "Fajl sa opisom ažuriranja je prevelik (8388609 bajtova, najviše 8 MiB)"},
        {"over, chunked", MaxUpdateFileBytes + 1, false, "Fajl sa opisom ažuriranja je prevelik (više od 8 MiB)"},
        {"at the cap", MaxUpdateFileBytes, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer::Reply reply;
        reply.body = QByteArray(c.size, 'x');
        reply.withContentLength = c.withContentLength;
        server.setReply(QStringLiteral("/update.txt"), reply);
        try {
            const QString path = download(server.url(QStringLiteral("/update.txt")));
            // Reached only when nothing was raised. A null refusal becomes an empty string and
            // passes; a case that expected a refusal fails here with its text.
            EXPECT_EQ(QString::fromUtf8(c.refusal), QString()) << "downloaded, not refused";
            EXPECT_EQ(QFileInfo(path).size(), c.size);
            // Removed by hand so that the check for leftover files below holds for the downloaded
            // case too.
            QFile::remove(path);
        } catch (const EUpdateFileTooLarge& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.refusal ? c.refusal : "(downloaded)"));
        }
        EXPECT_TRUE(leftFiles().isEmpty()) << leftFiles().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(DownloadToTempFileTest, BlankLocationFetchesNothing)
{
    for (const QString& url : {QString(), QStringLiteral("   "), QStringLiteral("\t")}) {
        EXPECT_EQ(download(url), QString());
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(leftFiles().isEmpty());
}

TEST_F(DownloadToTempFileTest, LocationWithoutSchemeGetsHttp)
{
    server.setFile(QStringLiteral("/update/update.txt"), "[51]\r\n");
    // The colon before the port must not be mistaken for the end of a scheme.
    const QString hostAndPath = QStringLiteral("127.0.0.1:%1/update/update.txt").arg(server.port());

    const QString plain = download(hostAndPath);
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_EQ(test::readAll(plain), QByteArray("[51]\r\n"));

    // The same prefix in capitals is used as it is.
    const QString capitals = download(QStringLiteral("HTTP://") + hostAndPath);
    ASSERT_FALSE(capitals.isEmpty());
    EXPECT_EQ(server.requestsFor(QStringLiteral("/update/update.txt")).size(), 2);
}

TEST_F(DownloadToTempFileTest, HttpsLocationIsKept)
{
    TestHttpsServer secure;
    secure.setFile(QStringLiteral("/update/update.txt"), "[60]\r\n");
    HttpOptions options;
    // The server's own certificate serves as the CA bundle, so that the client can verify it. The
    // options must be complete before the client is built from them.
    options.caBundlePath = secure.certificatePath();
    CurlHttpClient client(options);

    const QString path
        = DownloadToTempFile(client, secure.url(QStringLiteral("/update/update.txt")), tempFolder.path());

    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(test::readAll(path), QByteArray("[60]\r\n"));
}

// The URL would succeed if asked for, so the empty request list at the end shows that the
// temporary file is created before the server is contacted.
TEST_F(DownloadToTempFileTest, NoTemporaryFileMeansASystemErrorAndNoRequest)
{
    server.setFile(QStringLiteral("/update.txt"), "x");
    const QString notAFolder = tempFolder.filePath(QStringLiteral("fajl"));
    test::writeFile(notAFolder, "x");
    // A folder that does not exist gives ENOENT; a plain file used as a folder gives ENOTDIR.
    const QList<std::pair<QString, int>> folders {
        {tempFolder.filePath(QStringLiteral("nema")), ENOENT}, {notAFolder, ENOTDIR}};
    for (const auto& [folder, expected] : folders) {
        SCOPED_TRACE(folder.toStdString());
        try {
            DownloadToTempFile(http, server.url(QStringLiteral("/update.txt")), folder);
            ADD_FAILURE() << "no error raised";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), expected);
            // The text must be the system's message alone; std::system_error would put any extra
            // description in front of it.
            EXPECT_EQ(QString::fromLocal8Bit(error.what()),
                QString::fromStdString(std::generic_category().message(expected)));
        }
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// Restores an environment variable when it goes.
class EnvironmentOverride {
public:
    // The old state is read in the initializer list, before the body overwrites the variable.
    EnvironmentOverride(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        // qgetenv gives an empty array both for an unset and for an empty variable, so m_had
        // decides between unsetting and writing back.
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

TEST_F(DownloadToTempFileTest, WithoutFolderTheSystemTemporaryFolderIsUsed)
{
    server.setFile(QStringLiteral("/update.txt"), "[14]\r\n");
    const EnvironmentOverride tmpdir("TMPDIR", QFile::encodeName(tempFolder.path()));
    // Stops the test unless the override took effect; otherwise the download would land in the
    // machine's real temporary folder.
    ASSERT_EQ(QDir(QDir::tempPath()).absolutePath(), QDir(tempFolder.path()).absolutePath());

    const QString path = DownloadToTempFile(http, server.url(QStringLiteral("/update.txt")));

    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(tempFolder.path()).absolutePath());
    EXPECT_EQ(leftFiles().size(), 1);
}

TEST(CreateTempFileName, MakesNewEmptyPrivateFilesWithDistinctNames)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QSet<QString> names;
    for (int i = 0; i < 300; ++i) {
        const QFileInfo info(CreateTempFileName(folder.path()));
        ASSERT_TRUE(info.isFile());
        EXPECT_EQ(info.size(), 0);
        EXPECT_TRUE(isTempName(info.fileName())) << info.fileName().toStdString();
        // Keeps only the read and write bits of group and others: mode 0600 leaves nothing, 0644
        // would leave two bits and fail.
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
        names.insert(info.fileName());
    }
    // The set drops duplicates, so a repeated name would make it smaller than 300.
    EXPECT_EQ(names.size(), 300);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 300);
}

TEST(CreateTempFileName, OtherPrefixIsKept)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_TRUE(QFileInfo(CreateTempFileName(folder.path(), QStringLiteral("upd")))
                    .fileName()
                    .startsWith(QStringLiteral("upd")));
}

} // namespace
} // namespace vz
