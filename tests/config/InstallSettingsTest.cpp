/*
 * Writes small installation files into a temporary folder, has InstallSettings read them, and
 * compares the fields or the Serbian error message that comes out. A case either hands one file to
 * fromFile() or lets load() choose among a program folder, a machine-wide folder and the
 * environment. Errors come at two moments: a bad switch or key already stops fromFile(), while the
 * password file is judged only when connectionSettings() is called. The environment is shared by
 * the whole process, so the fixture saves two variables before each case and puts them back after
 * it.
 */
#include "config/InstallSettings.h"

#include "common/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

namespace vz {
namespace {

class InstallSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // qgetenv gives a null array for a variable that is not set, and restore() depends on
        // that.
        m_savedConf = qgetenv("VAZAZEZADUZ_CONF");
        m_savedPassword = qgetenv("ISC_PASSWORD");
        // The variable takes precedence over the folder given to load(), so a value from the shell
        // that runs the tests would replace the files under test.
        qunsetenv("VAZAZEZADUZ_CONF");
    }
    // Runs also after a failed ASSERT in the case, so a variable set there does not leak into the
    // next one.
    void TearDown() override
    {
        restore("VAZAZEZADUZ_CONF", m_savedConf);
        restore("ISC_PASSWORD", m_savedPassword);
    }
    // Tests for null and not for empty: a variable that was not set is removed again, while one
    // that was set to an empty value gets that empty value back.
    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    // Writes a file into the temporary folder and returns its full path. The default is read and
    // write for the owner alone, which a password file must have to be accepted. Cases reuse one
    // name in a loop, each call giving the file its new content.
    QString write(const QString& name, const QByteArray& content,
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
    {
        const QString path = dir.filePath(name);
        test::writeFile(path, content);
        // The permissions are set explicitly, so the umask of the shell running the tests does not
        // decide whether a password file is accepted.
        QFile::setPermissions(path, permissions);
        return path;
    }

    // Each case has its own fixture object and so its own folder, removed with its files when the
    // object is destroyed.
    QTemporaryDir dir;

private:
    QByteArray m_savedConf;
    QByteArray m_savedPassword;
};

TEST_F(InstallSettingsTest, DefaultsWhenNoFileIsFound)
{
    // The second folder does not exist, which keeps a file installed on the test machine out of
    // the result.
    const InstallSettings settings
        = InstallSettings::load(dir.path(), dir.filePath(QStringLiteral("no-machine-folder")));
    // No file is not an error: load() returns the defaults, and the empty sourcePath tells that
    // nothing was read.
    EXPECT_TRUE(settings.sourcePath.isEmpty());
    EXPECT_EQ(settings.server, QStringLiteral("localhost"));
    EXPECT_EQ(settings.database, QStringLiteral("ConfigKNT"));
    EXPECT_EQ(settings.user, QStringLiteral("SYSDBA"));
    EXPECT_EQ(settings.pingList().size(), 3);
}

TEST_F(InstallSettingsTest, MachineWideFileWhenNoneBesideTheProgram)
{
    const QString machine = dir.filePath(QStringLiteral("etc"));
    ASSERT_TRUE(QDir().mkpath(machine));
    QFile file(QDir(machine).filePath(QStringLiteral("vazazezaduz.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Database]\nServer=127.0.0.1\n");
    // Closing writes out what QFile still buffers; before that load() could find an empty file.
    file.close();
    const QString program = dir.filePath(QStringLiteral("program"));
    // The program folder exists but holds no settings file, so the search has to go on to the
    // machine-wide folder.
    ASSERT_TRUE(QDir().mkpath(program));

    const InstallSettings settings = InstallSettings::load(program, machine);

    EXPECT_EQ(settings.sourcePath, file.fileName());
    EXPECT_EQ(settings.server, QStringLiteral("127.0.0.1"));
}

TEST_F(InstallSettingsTest, FileBesideTheProgramAndEnvironmentOverride)
{
    // The host list has a leading blank, an empty entry between two semicolons and a blank before
    // the last name. pingList() has to drop the empty entry and trim the others, which leaves two
    // hosts.
    write(QStringLiteral("vazazezaduz.conf"),
        "[Database]\nServer=127.0.0.1\nDatabase=/data/config.fdb\n"
        "[Network]\nPingHosts= 127.0.0.1;; localhost\n"
        "[Updates]\nRequireDigest=1\n");
    InstallSettings settings = InstallSettings::load(dir.path());
    EXPECT_TRUE(settings.requireDigest);
    EXPECT_EQ(settings.sourcePath, dir.filePath(QStringLiteral("vazazezaduz.conf")));
    EXPECT_EQ(settings.server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings.database, QStringLiteral("/data/config.fdb"));
    // The file names no user, so this one field keeps its default while the others come from the
    // file.
    EXPECT_EQ(settings.user, QStringLiteral("SYSDBA"));
    EXPECT_EQ(settings.pingList(), (QStringList {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}));

    const QString other = write(QStringLiteral("other.conf"), "[Database]\nServer=\nUser=demo\n");
    qputenv("VAZAZEZADUZ_CONF", QFile::encodeName(other));
    // The folder still holds vazazezaduz.conf from above, so this shows that the file named in the
    // environment wins over the one beside the program.
    settings = InstallSettings::load(dir.path());
    EXPECT_EQ(settings.sourcePath, other);
    // A key with an empty value is not the same as a missing key: without the Server line the
    // result would be localhost.
    EXPECT_TRUE(settings.server.isEmpty()) << "an empty server selects the embedded engine";
    // The files are not merged. The one beside the program says /data/config.fdb, yet the database
    // is the default, since other.conf does not name one.
    EXPECT_EQ(settings.database, QStringLiteral("ConfigKNT"));
    EXPECT_EQ(settings.user, QStringLiteral("demo"));
    EXPECT_FALSE(settings.requireDigest) << "the digest is optional unless the installation asks for it";
}

TEST_F(InstallSettingsTest, PasswordFromEnvironmentOrOwnerOnlyFile)
{
    qputenv("ISC_PASSWORD", "from-env");
    // No file is involved: with no password file set, connectionSettings() takes the password from
    // the environment.
    InstallSettings settings;
    EXPECT_EQ(settings.connectionSettings().password, QStringLiteral("from-env"));

    // Only the first line counts, without its CR LF, and the quote inside belongs to the password:
    // the result is s3cr'et. ISC_PASSWORD is still set here, so the file also has to win over the
    // environment.
    write(QStringLiteral("secret"), "s3cr'et\r\nsecond line\n");
    const QString conf = write(QStringLiteral("vazazezaduz.conf"), "[Database]\nPasswordFile=secret\n");
    settings = InstallSettings::fromFile(conf);
    // A relative name is resolved against the folder of the settings file, not against the working
    // directory.
    EXPECT_EQ(settings.passwordFile, dir.filePath(QStringLiteral("secret")));
    EXPECT_EQ(settings.connectionSettings().password, QStringLiteral("s3cr'et"));
}

TEST_F(InstallSettingsTest, RefusesAPasswordFileOthersCanRead)
{
    // Group and others are tried one at a time, so a check that looked at only one of the two bits
    // would fail here.
    const struct {
        QFile::Permissions permissions;
        const char* expected;
    } cases[] = {
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, "drugi korisnici"},
        {QFile::ReadOwner | QFile::ReadOther, "drugi korisnici"},
    };
    for (const auto& c : cases) {
        write(QStringLiteral("secret"), "Zq9x7\n", c.permissions);
        // Reading the settings file must succeed; the password file is examined only in
        // connectionSettings(), inside the try block.
        const InstallSettings settings
            = InstallSettings::fromFile(write(QStringLiteral("vazazezaduz.conf"), "[Database]\nPasswordFile=secret\n"));
        try {
            (void)settings.connectionSettings();
            ADD_FAILURE() << "accepted a password file readable by others";
        } catch (const InstallSettingsError& error) {
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.expected))) << error.message().toStdString();
            // The error text may name the file but must not show its content; the made-up password
            // is easy to find in a message.
            EXPECT_FALSE(error.message().contains(QStringLiteral("Zq9x7")));
        }
    }
    const InstallSettings missing = InstallSettings::fromFile(
        write(QStringLiteral("vazazezaduz.conf"), "[Database]\nPasswordFile=/nonexistent/pw\n"));
    // A password file that is named but missing is an error, and not a reason to go on without a
    // password.
    EXPECT_THROW((void)missing.connectionSettings(), InstallSettingsError);
}

TEST_F(InstallSettingsTest, PasswordFileFailuresAreSaidInSerbian)
{
    // Writes a settings file with the given password file and returns the error text. Relative
    // names refer to files in the temporary folder, since the settings file lies there.
    const auto refusal = [this](const QString& passwordFile) {
        const InstallSettings settings = InstallSettings::fromFile(
            write(QStringLiteral("vazazezaduz.conf"), "[Database]\nPasswordFile=" + passwordFile.toUtf8() + "\n"));
        try {
            (void)settings.connectionSettings();
        } catch (const InstallSettingsError& error) {
            return error.message();
        }
        // None of the phrases looked for below occurs in this word, so a password file that was
        // wrongly accepted fails the check.
        return QStringLiteral("accepted");
    };
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    write(QStringLiteral("empty"), "", ownerOnly);
    EXPECT_TRUE(refusal(QStringLiteral("empty")).contains(QStringLiteral("je prazan")));
    // The file is not empty, but its first line is, and only that line is the password; the
    // message is therefore the same as for zero bytes.
    write(QStringLiteral("only-break"), "\n", ownerOnly);
    EXPECT_TRUE(refusal(QStringLiteral("only-break")).contains(QStringLiteral("je prazan")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    EXPECT_TRUE(refusal(QStringLiteral("folder")).contains(QStringLiteral("nije običan fajl")));
    EXPECT_TRUE(refusal(QStringLiteral("/nonexistent/pw")).contains(QStringLiteral("ne postoji")));
    // A file of another user (as root installs it) cannot be the desktop
    // user's secret: the message names both users and the fix.
    const QString foreign = write(QStringLiteral("foreign"), "Zq9x7\n", ownerOnly);
    // Picks an owner other than the user running the test: user 65534 when that is root, and
    // otherwise root, whose ID is 0.
    const uid_t other = ::geteuid() == 0 ? 65534 : 0;
    if (::geteuid() == 0) {
        // Only root may give a file away, hence the two branches. The group argument -1 leaves the
        // group as it is.
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), other, static_cast<gid_t>(-1)), 0);
    } else {
        // A link cannot be created under a name that is taken, so the file written above goes
        // first.
        QFile::remove(foreign);
        // The link itself belongs to the test user and its target to root, so the message has to
        // be about the target's owner. An ordinary user cannot read the target either, so
        // ownership must be reported without its content.
        ASSERT_TRUE(QFile::link(QStringLiteral("/etc/shadow"), foreign)) << "a file of root beside";
    }
    const QString message = refusal(QStringLiteral("foreign"));
    EXPECT_TRUE(message.contains(QStringLiteral("pripada korisniku"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("chown"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Zq9x7")));
}

TEST_F(InstallSettingsTest, CommentsAndBlanksAroundAValueAreNotPartOfIt)
{
    // A semicolon or hash starts a comment at the beginning of a value or after a blank or tab.
    // Directly after other characters it belongs to the value, so db;1#2 stays whole. Quotes of
    // either kind protect both signs and the blanks around them, and are themselves removed.
    const struct {
        const char* line;
        const char* server;
    } cases[] = {
        {"Server=localhost          ; empty: open the database file with the embedded engine", "localhost"},
        {"Server = 127.0.0.1\t; loopback", "127.0.0.1"},
        {"Server=127.0.0.1 # loopback", "127.0.0.1"},
        {"Server=   ; nothing: the embedded engine", ""},
        {"Server=#nothing", ""},
        {"Server=db;1#2", "db;1#2"},
        {"Server=\"db ; 1\"   ; quoted", "db ; 1"},
        {"Server='db # 1'", "db # 1"},
        {"Server=  db  ", "db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The lines around the one under test carry comments too: whole lines, one after the
        // section name and one after the user, set off by a tab. A reader that failed on any of
        // these would lose the server or the user.
        const QString conf = write(QStringLiteral("vazazezaduz.conf"),
            QByteArray("; the test machine\n# also a comment\n[Database]   ; connection\n") + c.line
                + "\nUser=demo\t# the user\n");
        const InstallSettings settings = InstallSettings::fromFile(conf);
        EXPECT_EQ(settings.server, QString::fromUtf8(c.server));
        EXPECT_EQ(settings.user, QStringLiteral("demo"));
    }
    // The semicolon has two roles in PingHosts: without a blank before it, it separates hosts, and
    // after blanks it starts the comment. The list therefore ends with host3.
    const InstallSettings settings = InstallSettings::fromFile(write(QStringLiteral("vazazezaduz.conf"),
        "[Database]\nPasswordFile=/etc/vazazezaduz/db.password   ; optional\n"
        "[Network]\nPingHosts=host1;host2;host3   ; hosts pinged in turn\n[Updates]\nRequireDigest=1   ; 1: only with "
        "SHA256\n"));
    EXPECT_EQ(settings.passwordFile, QStringLiteral("/etc/vazazezaduz/db.password"));
    EXPECT_EQ(
        settings.pingList(), (QStringList {QStringLiteral("host1"), QStringLiteral("host2"), QStringLiteral("host3")}));
    EXPECT_TRUE(settings.requireDigest);
}

// A switch that says neither 0 nor 1 is not taken for "off": the digest check must not be lost to a typo.
TEST_F(InstallSettingsTest, YesNoValueOtherThanZeroOrOneStopsTheStart)
{
    // A value of nullopt means that the file must be refused. The text is compared and not read as
    // a number, so 01 is refused although it equals one. In "1;" the semicolon follows without a
    // blank and stays in the value, while "; off" is all comment and leaves an empty value,
    // refused as well.
    const struct {
        const char* value;
        std::optional<bool> requireDigest;
    } cases[] = {
        {"1", true},
        {" 0 ", false},
        {"1\t# on", true},
        {"2", std::nullopt},
        {"yes", std::nullopt},
        {"true", std::nullopt},
        {"", std::nullopt},
        {"1 0", std::nullopt},
        {"01", std::nullopt},
        {"1;", std::nullopt},
        {"; off", std::nullopt},
        {"on # comment", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("RequireDigest=") + c.value);
        const QString conf
            = write(QStringLiteral("vazazezaduz.conf"), QByteArray("[Updates]\nRequireDigest=") + c.value + "\n");
        if (c.requireDigest) {
            // Blanks and a comment are removed before the comparison, so " 0 " counts as 0 and "1"
            // with a tab and a comment as 1.
            EXPECT_EQ(InstallSettings::fromFile(conf).requireDigest, *c.requireDigest);
            continue;
        }
        try {
            (void)InstallSettings::fromFile(conf);
            ADD_FAILURE() << "accepted";
        } catch (const InstallSettingsError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("RequireDigest"))) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("0 ili 1"))) << error.message().toStdString();
        }
    }
    // A missing key is allowed and means off; only a key that is there with an empty value is
    // refused.
    EXPECT_FALSE(InstallSettings::fromFile(write(QStringLiteral("vazazezaduz.conf"), "[Updates]\n")).requireDigest);
    try {
        (void)InstallSettings::fromFile(write(QStringLiteral("vazazezaduz.conf"), "[Updates]\nRequireDigest=da\n"));
        ADD_FAILURE() << "accepted";
    } catch (const InstallSettingsError& error) {
        // The message quotes the value as it stands in the file, so the user can find the line.
        EXPECT_TRUE(error.message().contains(QStringLiteral("RequireDigest='da'"))) << error.message().toStdString();
    }
}

// Trusted keys are base64 of 32 bytes each, separated by ";" (a rotation
// lists two); a key that is anything else, or a required signature without
// a key, stops the start with the key or the setting named.
TEST_F(InstallSettingsTest, TrustedKeysAndRequiredSignature)
{
    // 32 equal bytes give 44 base64 characters. Two different fill bytes let the comparisons below
    // tell the keys and their order apart.
    const QByteArray first = QByteArray(32, '\x11').toBase64();
    const QByteArray second = QByteArray(32, '\x22').toBase64();
    const InstallSettings none = InstallSettings::fromFile(write(QStringLiteral("vazazezaduz.conf"), "[Trust]\n"));
    EXPECT_TRUE(none.trustedKeys.isEmpty());
    EXPECT_FALSE(none.requireSignature);

    // Base64 has no semicolon, so the separator is unambiguous; the one after the blanks starts a
    // comment and does not add a third key.
    const InstallSettings two = InstallSettings::fromFile(write(QStringLiteral("vazazezaduz.conf"),
        "[Trust]\nPublicKeys=" + first + ";" + second + "   ; stari i novi ključ\nRequireSignature=1\n"));
    // The fields hold the decoded bytes, 32 for each key, in the order of the file.
    EXPECT_EQ(two.trustedKeys, (QList<QByteArray> {QByteArray(32, '\x11'), QByteArray(32, '\x22')}));
    EXPECT_TRUE(two.requireSignature);
    // MaxSignatureDays is not in this file, so 90 is the default; the next file sets 30 and has to
    // replace it.
    EXPECT_EQ(two.maxSignatureDays, 90);
    EXPECT_FALSE(two.requireLocation) << "an installation from before keeps reading its publisher's signatures";
    EXPECT_TRUE(two.channel.isEmpty());

    const InstallSettings bound = InstallSettings::fromFile(write(QStringLiteral("vazazezaduz.conf"),
        "[Trust]\nPublicKeys=" + first + "\nMaxSignatureDays=30\nRequireLocation=1\nChannel=beta\n"));
    EXPECT_EQ(bound.maxSignatureDays, 30);
    EXPECT_TRUE(bound.requireLocation);
    EXPECT_EQ(bound.channel, QStringLiteral("beta"));
    EXPECT_TRUE(bound.rootKeys.isEmpty());

    // A root key alone is enough for RequireSignature: the keys come from its list.
    const InstallSettings rooted = InstallSettings::fromFile(
        write(QStringLiteral("vazazezaduz.conf"), "[Trust]\nRootKeys=" + second + "\nRequireSignature=1\n"));
    EXPECT_EQ(rooted.rootKeys, QList<QByteArray> {QByteArray(32, '\x22')});
    // Root keys are kept in a field of their own and do not appear among the trusted keys.
    EXPECT_TRUE(rooted.trustedKeys.isEmpty());

    // The messages name the settings file by its full path, which is the one that write() returns
    // for the name used in the loop.
    const QString path = dir.filePath(QStringLiteral("vazazezaduz.conf"));
    // Each content has a single fault. In the first, 40 base64 characters decode to 30 bytes, and
    // the valid key before them does not save the line; the message quotes only the bad key.
    // MaxSignatureDays=0 lies just below the allowed range of 1 to 3650. The entry with RootKeys
    // shows that those keys pass the same check and that the message names their own setting.
    const struct {
        QByteArray content;
        QString error;
    } refused[] = {
        {"[Trust]\nPublicKeys=" + first + ";" + first.left(40) + "\n",
            QStringLiteral(
                "Instalacioni fajl '%1': javni ključ '%2' u [Trust] PublicKeys nije ispravan (očekuje se base64 "
                "zapis od 32 bajta).")
                .arg(path, QString::fromLatin1(first.left(40)))},
        {"[Trust]\nPublicKeys=ključ\n",
            QStringLiteral("Instalacioni fajl '%1': javni ključ 'ključ' u [Trust] PublicKeys nije ispravan (očekuje se "
                           "base64 zapis od 32 bajta).")
                .arg(path)},
        // Keys of small order verify forged signatures; the others are no key at all.
        {"[Trust]\nPublicKeys=" + first + ";AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n",
            QStringLiteral(
                "Instalacioni fajl '%1': javni ključ 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=' u [Trust] "
                "PublicKeys nije upotrebljiv: je tačka malog reda (takvim ključem potpis može da se "
                "krivotvori bez privatnog ključa).")
                .arg(path)},
        {"[Trust]\nPublicKeys=xxdqcD1N2E+6PAt2DRBnDyogU/osOczGTsf9d5KsA/o=\n",
            QStringLiteral(
                "Instalacioni fajl '%1': javni ključ 'xxdqcD1N2E+6PAt2DRBnDyogU/osOczGTsf9d5KsA/o=' u [Trust] "
                "PublicKeys nije upotrebljiv: je tačka malog reda (takvim ključem potpis može da se "
                "krivotvori bez privatnog ključa).")
                .arg(path)},
        {"[Trust]\nPublicKeys=AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n",
            QStringLiteral(
                "Instalacioni fajl '%1': javni ključ 'AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=' u [Trust] "
                "PublicKeys nije upotrebljiv: nije tačka krive Ed25519 zapisana u kanonskom obliku.")
                .arg(path)},
        {"[Trust]\nPublicKeys=8P///////////////////////////////////////38=\n",
            QStringLiteral(
                "Instalacioni fajl '%1': javni ključ '8P///////////////////////////////////////38=' u [Trust] "
                "PublicKeys nije upotrebljiv: nije tačka krive Ed25519 zapisana u kanonskom obliku.")
                .arg(path)},
        {"[Trust]\nPublicKeys=" + first + "\nMaxSignatureDays=0\n",
            QStringLiteral("Instalacioni fajl '%1': vrednost [Trust] MaxSignatureDays='0' nije ispravna, dozvoljeno je "
                           "od 1 do 3650.")
                .arg(path)},
        {"[Trust]\nPublicKeys=" + first + "\nRequireLocation=da\n",
            QStringLiteral(
                "Instalacioni fajl '%1': vrednost [Trust] RequireLocation='da' nije ispravna, dozvoljeno je 0 "
                "ili 1.")
                .arg(path)},
        {"[Trust]\nRequireSignature=1\n",
            QStringLiteral(
                "Instalacioni fajl '%1': [Trust] RequireSignature=1 traži bar jedan javni ključ u PublicKeys ili "
                "RootKeys.")
                .arg(path)},
        {"[Trust]\nRootKeys=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\nRequireSignature=1\n",
            QStringLiteral(
                "Instalacioni fajl '%1': javni ključ 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=' u [Trust] "
                "RootKeys nije upotrebljiv: je tačka malog reda (takvim ključem potpis može da se "
                "krivotvori bez privatnog ključa).")
                .arg(path)},
        {"[Trust]\nPublicKeys=" + first + "\nRequireSignature=da\n",
            QStringLiteral(
                "Instalacioni fajl '%1': vrednost [Trust] RequireSignature='da' nije ispravna, dozvoljeno je 0 "
                "ili 1.")
                .arg(path)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.content.toStdString());
        try {
            (void)InstallSettings::fromFile(write(QStringLiteral("vazazezaduz.conf"), c.content));
            ADD_FAILURE() << "accepted";
        } catch (const InstallSettingsError& error) {
            // Compared as a whole and not by a phrase, so the file, the setting and the quoted
            // value must all be right.
            EXPECT_EQ(error.message(), c.error);
        }
    }
}

// The installation file is written on Linux, in UTF-8; one from Windows is in its code page.
TEST_F(InstallSettingsTest, Utf8OrWindowsCodePage)
{
    // Letters outside ASCII in a path show a wrong decoding at once. The file need not exist,
    // since fromFile() only notes its name.
    const QString path = QString::fromUtf8("/home/đorđe/šifra");
    InstallSettings settings = InstallSettings::fromFile(
        write(QStringLiteral("vazazezaduz.conf"), "[Database]\nPasswordFile=" + path.toUtf8() + "\n"));
    EXPECT_EQ(settings.passwordFile, path);
    // A lone byte 9A is not valid UTF-8, and in the Windows code page 1250 it is "š". The string
    // is split after it because a hex escape takes in all hex digits that follow, and "e" and "f"
    // are such digits.
    settings = InstallSettings::fromFile(write(QStringLiteral("vazazezaduz.conf"),
        "[Database]\nUser=\x9A"
        "ef\n"));
    EXPECT_EQ(settings.user, QString::fromUtf8("šef"));
    // Not an installation file at all: refused without reading it whole.
    EXPECT_THROW(InstallSettings::fromFile(write(QStringLiteral("big.conf"), QByteArray(1024 * 1024 + 1, ';'))),
        InstallSettingsError);
}

} // namespace
} // namespace vz
