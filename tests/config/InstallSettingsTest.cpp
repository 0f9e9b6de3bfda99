#include "config/InstallSettings.h"

#include "common/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vz {
namespace {

class InstallSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        m_savedConf = qgetenv("VAZAZEZADUZ_CONF");
        m_savedPassword = qgetenv("ISC_PASSWORD");
        qunsetenv("VAZAZEZADUZ_CONF");
    }
    void TearDown() override
    {
        restore("VAZAZEZADUZ_CONF", m_savedConf);
        restore("ISC_PASSWORD", m_savedPassword);
    }
    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    QString write(const QString& name, const QByteArray& content, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
    {
        const QString path = dir.filePath(name);
        test::writeFile(path, content);
        QFile::setPermissions(path, permissions);
        return path;
    }

    QTemporaryDir dir;

private:
    QByteArray m_savedConf;
    QByteArray m_savedPassword;
};

TEST_F(InstallSettingsTest, DefaultsWhenNoFileIsFound)
{
    if (QFile::exists(QStringLiteral("/etc/vazazezaduz/vazazezaduz.conf"))) {
        GTEST_SKIP() << "a machine-wide installation file exists";
    }
    const InstallSettings settings = InstallSettings::load(dir.path());
    EXPECT_TRUE(settings.sourcePath.isEmpty());
    EXPECT_EQ(settings.server, QStringLiteral("localhost"));
    EXPECT_EQ(settings.database, QStringLiteral("ConfigKNT"));
    EXPECT_EQ(settings.user, QStringLiteral("SYSDBA"));
    EXPECT_EQ(settings.pingList().size(), 3);
}

TEST_F(InstallSettingsTest, FileBesideTheProgramAndEnvironmentOverride)
{
    write(QStringLiteral("vazazezaduz.conf"), "[Database]\nServer=127.0.0.1\nDatabase=/data/config.fdb\n"
                                              "[Network]\nPingHosts= 127.0.0.1 ;;localhost\n"
                                              "[Updates]\nRequireDigest=1\n");
    InstallSettings settings = InstallSettings::load(dir.path());
    EXPECT_TRUE(settings.requireDigest);
    EXPECT_EQ(settings.sourcePath, dir.filePath(QStringLiteral("vazazezaduz.conf")));
    EXPECT_EQ(settings.server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings.database, QStringLiteral("/data/config.fdb"));
    EXPECT_EQ(settings.user, QStringLiteral("SYSDBA"));
    EXPECT_EQ(settings.pingList(), (QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}));

    const QString other = write(QStringLiteral("other.conf"), "[Database]\nServer=\nUser=demo\n");
    qputenv("VAZAZEZADUZ_CONF", QFile::encodeName(other));
    settings = InstallSettings::load(dir.path());
    EXPECT_EQ(settings.sourcePath, other);
    EXPECT_TRUE(settings.server.isEmpty()) << "an empty server selects the embedded engine";
    EXPECT_EQ(settings.database, QStringLiteral("ConfigKNT"));
    EXPECT_EQ(settings.user, QStringLiteral("demo"));
    EXPECT_FALSE(settings.requireDigest) << "the digest is optional unless the installation asks for it";
}

TEST_F(InstallSettingsTest, PasswordFromEnvironmentOrOwnerOnlyFile)
{
    qputenv("ISC_PASSWORD", "from-env");
    InstallSettings settings;
    EXPECT_EQ(settings.connectionSettings().password, QStringLiteral("from-env"));

    write(QStringLiteral("secret"), "s3cr'et\r\nsecond line\n");
    const QString conf = write(QStringLiteral("vazazezaduz.conf"), "[Database]\nPasswordFile=secret\n");
    settings = InstallSettings::fromFile(conf);
    EXPECT_EQ(settings.passwordFile, dir.filePath(QStringLiteral("secret")));
    EXPECT_EQ(settings.connectionSettings().password, QStringLiteral("s3cr'et"));
}

TEST_F(InstallSettingsTest, RefusesAPasswordFileOthersCanRead)
{
    const struct {
        QFile::Permissions permissions;
        const char* expected;
    } cases[] = {
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, "drugi korisnici"},
        {QFile::ReadOwner | QFile::ReadOther, "drugi korisnici"},
    };
    for (const auto& c : cases) {
        write(QStringLiteral("secret"), "Zq9x7\n", c.permissions);
        const InstallSettings settings =
            InstallSettings::fromFile(write(QStringLiteral("vazazezaduz.conf"), "[Database]\nPasswordFile=secret\n"));
        try {
            (void)settings.connectionSettings();
            ADD_FAILURE() << "accepted a password file readable by others";
        } catch (const InstallSettingsError& error) {
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.expected))) << error.message().toStdString();
            EXPECT_FALSE(error.message().contains(QStringLiteral("Zq9x7")));
        }
    }
    const InstallSettings missing =
        InstallSettings::fromFile(write(QStringLiteral("vazazezaduz.conf"), "[Database]\nPasswordFile=/nonexistent/pw\n"));
    EXPECT_THROW((void)missing.connectionSettings(), InstallSettingsError);
}

} // namespace
} // namespace vz
