#include "common/QStringPrinter.h"
#include "common/TestHelpers.h"
#include "config/IniFile.h"
#include "discovery/KeyList.h"
#include "discovery/SignedEnvelope.h"
#include "pebuilder/PeBuilder.h"
#include "platform/Clock.h"
#include "run/install/PatchFile.h"
#include "support/Rollout.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vz::test {
namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The real tool, in a folder of its own that is also its working folder.
class PublishToolTest : public ::testing::Test {
protected:
    ToolRun publish(const QStringList& arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(folder.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("VAZAZEZADUZ_PUBLISH_KEY"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VZ_PUBLISH_TOOL), arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(QLatin1Char(' ')).toStdString();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }
    QString path(const QString& name) const { return folder.filePath(name); }
    QByteArray publicKey() const
    {
        return QByteArray::fromBase64(readAll(path(QStringLiteral("vazazezaduz-publish.pub"))).trimmed());
    }

    QTemporaryDir folder;
    const QByteArray description = "[14]\r\nVer=4.2.0.119\r\nDatVer=8.3.2026\r\nURL=http://127.0.0.1/L.exe\r\nSHA256="
        + QByteArray(64, 'c') + "\r\nSize=1000\r\n";
};

mode_t modeOf(const QString& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// The private key is written for its owner only and never shown; the public
// key is shown as the installation file wants it.
TEST_F(PublishToolTest, KeygenWritesThePrivateKeyForItsOwnerOnlyAndNeverPrintsIt)
{
    const ToolRun made = publish({QStringLiteral("keygen")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    const QString keyFile = path(QStringLiteral("vazazezaduz-publish.key"));
    EXPECT_EQ(modeOf(keyFile), mode_t(0600));
    const QByteArray pem = readAll(keyFile);
    ASSERT_TRUE(pem.startsWith("-----BEGIN PRIVATE KEY-----\n")) << pem.toStdString();
    const QByteArray secret = pem.split('\n').at(1);
    ASSERT_FALSE(secret.isEmpty());
    EXPECT_FALSE(made.out.contains(QString::fromLatin1(secret)));
    EXPECT_FALSE(made.err.contains(QString::fromLatin1(secret)));
    EXPECT_FALSE(made.out.contains(QStringLiteral("PRIVATE KEY")));
    const QByteArray key = publicKey();
    EXPECT_EQ(key.size(), 32);
    EXPECT_TRUE(made.out.contains(QStringLiteral("[Trust] PublicKeys=") + QString::fromLatin1(key.toBase64())))
        << made.out.toStdString();
    EXPECT_TRUE(made.out.contains(QStringLiteral("KeyId: ") + QString::fromLatin1(SignedEnvelope::keyIdOf(key))));

    // A second keygen must not destroy the key that signs what customers trust.
    const ToolRun again = publish({QStringLiteral("keygen")});
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_TRUE(again.err.contains(QStringLiteral("već postoji"))) << again.err.toStdString();
    EXPECT_EQ(readAll(keyFile), pem);
}

// What the tool signs the program accepts; the serial counts up by itself.
TEST_F(PublishToolTest, SignAndVerifyAgreeWithTheProgram)
{
    ASSERT_EQ(publish({QStringLiteral("keygen"), QStringLiteral("--key"), QStringLiteral("izdavac.key")}).exitCode, 0);
    const QString update = path(QStringLiteral("update.txt"));
    writeFile(update, description);

    const ToolRun first = publish({QStringLiteral("sign"), QStringLiteral("update.txt"), QStringLiteral("--key"),
        QStringLiteral("izdavac.key"), QStringLiteral("--expires"), QStringLiteral("2d"), QStringLiteral("--location"),
        QStringLiteral("127.0.0.1/update/update.txt")});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.err.isEmpty()) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("Location: http://127.0.0.1/update/update.txt\n")))
        << first.out.toStdString();
    const QByteArray key = QByteArray::fromBase64(readAll(path(QStringLiteral("izdavac.pub"))).trimmed());
    QString error;
    const std::optional<SignedEnvelope> envelope
        = SignedEnvelope::parse(readAll(update + QStringLiteral(".sig")), &error);
    ASSERT_TRUE(envelope) << error.toStdString();
    EXPECT_EQ(envelope->serial, 1);
    EXPECT_EQ(envelope->location, QByteArray("http://127.0.0.1/update/update.txt"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_GT(envelope->expires, now.addDays(2).addSecs(-600));
    EXPECT_LE(envelope->expires, now.addDays(2));
    EXPECT_TRUE(verifyEnvelope(readAll(update + QStringLiteral(".sig")), description, {key}, now).accepted());
    EXPECT_EQ(readAll(path(QStringLiteral("izdavac.serial"))), QByteArray("1\n"));

    for (const QString& given : {path(QStringLiteral("izdavac.pub")), QString::fromLatin1(key.toBase64())}) {
        const ToolRun verified = publish({QStringLiteral("verify"), QStringLiteral("update.txt"), given});
        EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
        EXPECT_TRUE(verified.out.startsWith(QStringLiteral("Potpis je ispravan.\n"))) << verified.out.toStdString();
    }

    const ToolRun second = publish(
        {QStringLiteral("sign"), QStringLiteral("update.txt"), QStringLiteral("--key"), QStringLiteral("izdavac.key")});
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains(QStringLiteral("Serial: 2\n"))) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains(QStringLiteral("Location: http://127.0.0.1/update/update.txt\n")))
        << "signed again, it keeps the published place";

    // A serial already used, or a lower one, is never signed: installations refuse it.
    const QByteArray published = readAll(update + QStringLiteral(".sig"));
    for (const char* reused : {"1", "2"}) {
        const ToolRun lower = publish({QStringLiteral("sign"), QStringLiteral("update.txt"), QStringLiteral("--key"),
            QStringLiteral("izdavac.key"), QStringLiteral("--serial"), QString::fromLatin1(reused)});
        EXPECT_EQ(lower.exitCode, 2);
        EXPECT_TRUE(lower.err.contains(
            QStringLiteral("--serial %1 nije veći od poslednjeg potpisanog (2)").arg(QString::fromLatin1(reused))))
            << lower.err.toStdString();
    }
    EXPECT_EQ(readAll(update + QStringLiteral(".sig")), published);
    EXPECT_EQ(readAll(path(QStringLiteral("izdavac.serial"))), QByteArray("2\n"));

    // A new key goes on above the published serial, so the rotation closes the old key's serials.
    ASSERT_EQ(publish({QStringLiteral("keygen"), QStringLiteral("--key"), QStringLiteral("novi.key")}).exitCode, 0);
    const ToolRun rotated = publish(
        {QStringLiteral("sign"), QStringLiteral("update.txt"), QStringLiteral("--key"), QStringLiteral("novi.key")});
    ASSERT_EQ(rotated.exitCode, 0) << rotated.err.toStdString();
    EXPECT_TRUE(rotated.out.contains(QStringLiteral("Serial: 3\n"))) << rotated.out.toStdString();
    EXPECT_EQ(readAll(path(QStringLiteral("novi.serial"))), QByteArray("3\n"));
    // Back to the first key for the rest of this test.
    ASSERT_EQ(publish({QStringLiteral("sign"), QStringLiteral("update.txt"), QStringLiteral("--key"),
                          QStringLiteral("izdavac.key")})
                  .exitCode,
        0);

    // A changed description, another key: refused with the program's reason.
    writeFile(update, description + "[60]\r\n");
    const ToolRun changed
        = publish({QStringLiteral("verify"), QStringLiteral("update.txt"), path(QStringLiteral("izdavac.pub"))});
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_EQ(changed.err, QStringLiteral("Opis ažuriranja ne odgovara svom potpisu (SHA256 se razlikuje).\n"));
    ASSERT_EQ(publish({QStringLiteral("keygen"), QStringLiteral("--key"), QStringLiteral("drugi.key")}).exitCode, 0);
    writeFile(update, description);
    const ToolRun otherKey
        = publish({QStringLiteral("verify"), QStringLiteral("update.txt"), path(QStringLiteral("drugi.pub"))});
    EXPECT_EQ(otherKey.exitCode, 1);
    EXPECT_EQ(otherKey.err,
        QStringLiteral("Opis ažuriranja je potpisan ključem koji nije među pouzdanim (%1).\n")
            .arg(QString::fromLatin1(SignedEnvelope::keyIdOf(key))));
}

TEST_F(PublishToolTest, RolloutSetsTheShareKeepsEveryOtherByteAndSignsWithTheNextSerial)
{
    ASSERT_EQ(publish({QStringLiteral("keygen")}).exitCode, 0);
    const QString update = path(QStringLiteral("update.txt"));
    const QByteArray other = "; komentar ostaje\r\n[60]\r\nVer=6.1.0.0\r\nDatVer=8.3.2026\r\n";
    writeFile(update, description + other);
    ASSERT_EQ(publish({QStringLiteral("sign"), QStringLiteral("update.txt")}).exitCode, 0);

    const ToolRun set = publish({QStringLiteral("rollout"), QStringLiteral("update.txt"), QStringLiteral("14"),
        QStringLiteral("10"), QStringLiteral("--customer"), QStringLiteral("KUPAC-7")});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_EQ(readAll(update), description + "Rollout=10\r\n" + other) << "added after the section's last key";
    EXPECT_TRUE(set.out.contains(QStringLiteral("Serial: 2\n"))) << set.out.toStdString();
    const int first = Rollout::firstShare(
        Rollout::bucket(QStringLiteral("KUPAC-7"), 14, StrToSimpleVersion(QStringLiteral("4.2.0.119"))));
    EXPECT_TRUE(set.out.contains(
        QStringLiteral("Kupac 'KUPAC-7': modul 14, verzija 4.2.0.119 mu se nudi od Rollout=%1 (sada Rollout=10: %2)")
            .arg(first)
            .arg(first <= 10 ? QStringLiteral("nudi se") : QStringLiteral("ne nudi se"))))
        << set.out.toStdString();
    EXPECT_TRUE(verifyEnvelope(
        readAll(update + QStringLiteral(".sig")), readAll(update), {publicKey()}, QDateTime::currentDateTimeUtc())
                    .accepted());

    // Raised, then halted: the one line is replaced each time.
    for (const char* percent : {"30", "0"}) {
        const ToolRun changed = publish({QStringLiteral("rollout"), QStringLiteral("update.txt"), QStringLiteral("14"),
            QString::fromLatin1(percent)});
        ASSERT_EQ(changed.exitCode, 0) << changed.err.toStdString();
        EXPECT_EQ(readAll(update), description + "Rollout=" + percent + "\r\n" + other);
        EXPECT_EQ(TIniFile::fromBytes(readAll(update)).readString(QStringLiteral("14"), QStringLiteral("Rollout")),
            QString::fromLatin1(percent));
        EXPECT_TRUE(verifyEnvelope(
            readAll(update + QStringLiteral(".sig")), readAll(update), {publicKey()}, QDateTime::currentDateTimeUtc())
                        .accepted());
    }
    EXPECT_EQ(readAll(path(QStringLiteral("vazazezaduz-publish.serial"))), QByteArray("4\n"));

    // Only shown: nothing changes.
    const QByteArray before = readAll(update);
    const ToolRun shown = publish({QStringLiteral("rollout"), QStringLiteral("update.txt"), QStringLiteral("14"),
        QStringLiteral("--customer"), QStringLiteral("KUPAC-7")});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_TRUE(shown.out.endsWith(QStringLiteral("(sada Rollout=0: ne nudi se)\n"))) << shown.out.toStdString();
    EXPECT_EQ(readAll(update), before);

    const struct {
        QStringList arguments;
        int exitCode;
    } refused[] = {
        {{QStringLiteral("rollout"), QStringLiteral("update.txt"), QStringLiteral("15"), QStringLiteral("10")}, 3},
        {{QStringLiteral("rollout"), QStringLiteral("update.txt"), QStringLiteral("14"), QStringLiteral("101")}, 2},
        {{QStringLiteral("rollout"), QStringLiteral("update.txt"), QStringLiteral("14")}, 2},
        {{QStringLiteral("rollout"), QStringLiteral("update.txt"), QStringLiteral("14"), QStringLiteral("10"),
             QStringLiteral("--key"), QStringLiteral("nema.key")},
            3},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(publish(c.arguments).exitCode, c.exitCode) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(readAll(update), before) << "a refused change leaves the description alone";
    }
}

TEST_F(PublishToolTest, SignWarnsOfSectionsWithoutADigestOrASizeAndOfALongValidity)
{
    ASSERT_EQ(publish({QStringLiteral("keygen")}).exitCode, 0);
    writeFile(path(QStringLiteral("update.txt")), description + "[60]\r\nVer=6.1.0.0\r\n");
    const ToolRun signedRun = publish(
        {QStringLiteral("sign"), QStringLiteral("update.txt"), QStringLiteral("--expires"), QStringLiteral("91d")});
    EXPECT_EQ(signedRun.exitCode, 0);
    EXPECT_EQ(signedRun.err,
        QStringLiteral("Upozorenje: sekcija [60] nema SHA256; program je neće prihvatiti (vidite "
                       "naredbu digest).\n"
                       "Upozorenje: sekcija [60] nema Size; program je neće prihvatiti (vidite naredbu digest).\n"
                       "Upozorenje: bez --location potpis važi na svakoj lokaciji; instalacija sa [Trust] "
                       "RequireLocation=1 ga odbija.\n"
                       "Upozorenje: potpis važi više od 90 dana; program sa podrazumevanim podešavanjem ([Trust] "
                       "MaxSignatureDays) ga odbija.\n"));
}

TEST_F(PublishToolTest, DigestPrintsTheLinesOfASection)
{
    const QByteArray module = "MZ modul sa nekim sadržajem";
    writeFile(path(QStringLiteral("Listograf.exe")), module);
    const ToolRun run = publish({QStringLiteral("digest"), QStringLiteral("Listograf.exe")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out,
        QStringLiteral("SHA256=%1\nSize=%2\n")
            .arg(QString::fromLatin1(QCryptographicHash::hash(module, QCryptographicHash::Sha256).toHex()))
            .arg(module.size()));
}

// The notes lines are what the program reads back: the same digest, the
// location given or the file's name; a file the program would refuse is
// refused here already; signing warns of a notes file without its digest.
TEST_F(PublishToolTest, NotesPrintsTheLinesOfASectionAndRefusesWhatTheProgramWould)
{
    const QByteArray notes = "Šta je novo u 4.2.0.119:\n- brži izveštaji\n- ispravljen obračun PDV-a\n";
    writeFile(path(QStringLiteral("Listograf.txt")), notes);
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(notes, QCryptographicHash::Sha256).toHex());
    ToolRun run = publish({QStringLiteral("notes"), QStringLiteral("Listograf.txt")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("NotesURL=Listograf.txt\nNotesSHA256=%1\n").arg(digest));
    run = publish({QStringLiteral("notes"), QStringLiteral("Listograf.txt"), QStringLiteral("--url"),
        QStringLiteral("127.0.0.1/moduli/Listograf.txt")});
    EXPECT_EQ(run.out, QStringLiteral("NotesURL=127.0.0.1/moduli/Listograf.txt\nNotesSHA256=%1\n").arg(digest));

    const struct {
        const char* name;
        QByteArray content;
    } refused[] = {
        {"Windows-1250, not UTF-8", "Bele\x9Ake o izmenama"},
        {"a control character", "Beleške\x01"},
        {"over 64 KiB", QByteArray(64 * 1024 + 1, 'a')},
    };
    for (const auto& c : refused) {
        writeFile(path(QStringLiteral("bad.txt")), c.content);
        run = publish({QStringLiteral("notes"), QStringLiteral("bad.txt")});
        EXPECT_EQ(run.exitCode, 3) << c.name;
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
    }

    ASSERT_EQ(publish({QStringLiteral("keygen")}).exitCode, 0);
    writeFile(path(QStringLiteral("update.txt")), description + "NotesURL=127.0.0.1/n.txt\r\n");
    const ToolRun signedRun = publish({QStringLiteral("sign"), QStringLiteral("update.txt")});
    EXPECT_EQ(signedRun.exitCode, 0);
    EXPECT_EQ(signedRun.err,
        QStringLiteral("Upozorenje: sekcija [14] ima NotesURL bez NotesSHA256; program neće prikazati te "
                       "beleške (vidite naredbu notes).\n"
                       "Upozorenje: bez --location potpis važi na svakoj lokaciji; instalacija sa [Trust] "
                       "RequireLocation=1 ga odbija.\n"));
}

TEST_F(PublishToolTest, WrongUseAndUnusableFilesHaveTheirExitCodes)
{
    ASSERT_EQ(publish({QStringLiteral("keygen")}).exitCode, 0);
    writeFile(path(QStringLiteral("update.txt")), description);
    // Owner-only, so that used as a key it fails for what it holds, not for its mode.
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("update.txt")), QFile::ReadOwner | QFile::WriteOwner));
    writeFile(path(QStringLiteral("javni.key")), readAll(path(QStringLiteral("vazazezaduz-publish.key"))));
    ASSERT_TRUE(QFile::setPermissions(
        path(QStringLiteral("javni.key")), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    struct Case {
        QStringList arguments;
        int exitCode;
        QString error; // the start of standard error
    };
    const QString tool = QStringLiteral("vazazezaduz-publish: ");
    const QList<Case> cases {
        {{}, 2, tool + QStringLiteral("naredba nije zadata")},
        {{QStringLiteral("objavi")}, 2, tool + QStringLiteral("nepoznata naredba 'objavi'")},
        {{QStringLiteral("sign")}, 2, tool + QStringLiteral("sign traži tačno jedan opis ažuriranja")},
        {{QStringLiteral("sign"), QStringLiteral("a"), QStringLiteral("b")}, 2,
            tool + QStringLiteral("sign traži tačno jedan opis ažuriranja")},
        {{QStringLiteral("sign"), QStringLiteral("update.txt"), QStringLiteral("--key")}, 2,
            tool + QStringLiteral("opcija --key traži vrednost")},
        {{QStringLiteral("sign"), QStringLiteral("update.txt"), QStringLiteral("--expires"), QStringLiteral("uskoro")},
            2, tool + QStringLiteral("--expires 'uskoro' nije broj dana (30d)")},
        {{QStringLiteral("sign"), QStringLiteral("update.txt"), QStringLiteral("--expires"),
             QStringLiteral("2001-01-01T00:00:00Z")},
            2, tool + QStringLiteral("rok važenja 2001-01-01T00:00:00Z je već prošao")},
        {{QStringLiteral("sign"), QStringLiteral("update.txt"), QStringLiteral("--serial"), QStringLiteral("-1")}, 2,
            tool + QStringLiteral("--serial '-1' nije ceo broj")},
        {{QStringLiteral("sign"), QStringLiteral("update.txt"), QStringLiteral("--potpis"), QStringLiteral("x")}, 2,
            tool + QStringLiteral("nepoznata opcija --potpis")},
        {{QStringLiteral("keygen"), QStringLiteral("suvisno")}, 2, tool + QStringLiteral("keygen ne prima argumente")},
        {{QStringLiteral("verify"), QStringLiteral("update.txt")}, 2,
            tool + QStringLiteral("verify traži opis ažuriranja i javni ključ")},
        {{QStringLiteral("verify"), QStringLiteral("update.txt"), QStringLiteral("nije-kljuc")}, 2,
            tool + QStringLiteral("javni ključ 'nije-kljuc' nije base64 zapis od 32 bajta")},
        {{QStringLiteral("digest")}, 2, tool + QStringLiteral("digest traži tačno jedan fajl")},
        {{QStringLiteral("digest"), QStringLiteral("nema.exe")}, 3,
            tool + QStringLiteral("fajl 'nema.exe' ne može da se pročita")},
        {{QStringLiteral("sign"), QStringLiteral("nema.txt")}, 3,
            tool + QStringLiteral("Opis ažuriranja 'nema.txt' ne može da se pročita")},
        {{QStringLiteral("sign"), QStringLiteral("update.txt"), QStringLiteral("--key"), QStringLiteral("nema.key")}, 3,
            tool + QStringLiteral("privatni ključ 'nema.key' ne postoji")},
        {{QStringLiteral("sign"), QStringLiteral("update.txt"), QStringLiteral("--key"), QStringLiteral("javni.key")},
            3, tool + QStringLiteral("privatni ključ 'javni.key' smeju da čitaju i drugi korisnici")},
        {{QStringLiteral("sign"), QStringLiteral("update.txt"), QStringLiteral("--key"), QStringLiteral("update.txt")},
            3, tool + QStringLiteral("'update.txt' nije Ed25519 privatni ključ")},
        {{QStringLiteral("verify"), QStringLiteral("update.txt"), path(QStringLiteral("vazazezaduz-publish.pub"))}, 1,
            QStringLiteral("Opis ažuriranja nije potpisan: nema fajla sa potpisom")},
        {{QStringLiteral("delta"), QStringLiteral("update.txt"), QStringLiteral("update.txt")}, 2,
            tool + QStringLiteral("delta traži stari fajl, novi fajl i ime zakrpe")},
        {{QStringLiteral("delta"), QStringLiteral("update.txt"), QStringLiteral("update.txt"), QStringLiteral("p.zst")},
            2,
            tool
                + QStringLiteral("verzija starog fajla 'update.txt' ne može da se pročita; zadajte je opcijom --from")},
        {{QStringLiteral("delta"), QStringLiteral("update.txt"), QStringLiteral("update.txt"), QStringLiteral("p.zst"),
             QStringLiteral("--from"), QStringLiteral("4.2")},
            2, tool + QStringLiteral("--from '4.2' nije verzija oblika 4.2.0.118")},
        {{QStringLiteral("delta"), QStringLiteral("update.txt"), QStringLiteral("update.txt"),
             QStringLiteral("javni.key"), QStringLiteral("--from"), QStringLiteral("1.0.0.1")},
            3, tool + QStringLiteral("'javni.key' već postoji; zakrpa se ne piše preko postojećeg fajla")},
        {{QStringLiteral("delta"), QStringLiteral("nema.exe"), QStringLiteral("update.txt"), QStringLiteral("p.zst"),
             QStringLiteral("--from"), QStringLiteral("1.0.0.1")},
            3, tool + QStringLiteral("Stari fajl 'nema.exe' ne može da se pročita")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const ToolRun run = publish(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.startsWith(c.error)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("update.txt.sig")))) << "nothing was signed";
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("p.zst")))) << "no patch was made";

    const ToolRun help = publish({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Upotreba: vazazezaduz-publish <naredba> [opcije]\n")));
    EXPECT_TRUE(help.err.isEmpty());
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// The patch rebuilds the new file from the old one, also for the zstd
// command; the printed lines are the section's, with the old file's version.
TEST_F(PublishToolTest, DeltaWritesAPatchAndPrintsTheLinesOfItsSection)
{
    pe::PeOptions options;
    options.fileVersion = {4, 2, 0, 118};
    const QByteArray older = pe::buildPe(options) + randomBytes(1 << 20);
    QByteArray newer = older;
    for (const qsizetype at : {qsizetype(100000), qsizetype(500000), qsizetype(900000)}) {
        newer.replace(at, 3000, randomBytes(3000));
    }
    writeFile(path(QStringLiteral("Merkantor-stari.exe")), older);
    writeFile(path(QStringLiteral("Merkantor.exe")), newer);

    const ToolRun run = publish({QStringLiteral("delta"), QStringLiteral("Merkantor-stari.exe"),
        QStringLiteral("Merkantor.exe"), QStringLiteral("Merkantor-4.2.0.118.zst")});

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString patch = path(QStringLiteral("Merkantor-4.2.0.118.zst"));
    const QByteArray bytes = readAll(patch);
    EXPECT_LT(bytes.size() * 20, newer.size());
    EXPECT_EQ(run.out,
        QStringLiteral("Delta.4.2.0.118=Merkantor-4.2.0.118.zst\nDeltaSHA256.4.2.0.118=%1\nDeltaSize.4.2.0.118=%2\n")
            .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()))
            .arg(bytes.size()));
    EXPECT_TRUE(
        run.err.contains(QString::fromLatin1(QCryptographicHash::hash(newer, QCryptographicHash::Sha256).toHex())))
        << run.err.toStdString();

    const QString rebuilt = path(QStringLiteral("obnovljen"));
    PatchFile::apply(path(QStringLiteral("Merkantor-stari.exe")), patch, rebuilt, newer.size());
    EXPECT_EQ(readAll(rebuilt), newer);
    QProcess zstd;
    zstd.start(QStringLiteral("zstd"),
        {QStringLiteral("-q"), QStringLiteral("-d"),
            QStringLiteral("--patch-from=") + path(QStringLiteral("Merkantor-stari.exe")), patch, QStringLiteral("-o"),
            path(QStringLiteral("zstd-obnovljen"))});
    ASSERT_TRUE(zstd.waitForFinished(60000));
    EXPECT_EQ(zstd.exitCode(), 0) << zstd.readAllStandardError().toStdString();
    EXPECT_EQ(readAll(path(QStringLiteral("zstd-obnovljen"))), newer);

    // --from and --url set the version and the location.
    const ToolRun given = publish({QStringLiteral("delta"), QStringLiteral("Merkantor-stari.exe"),
        QStringLiteral("Merkantor.exe"), QStringLiteral("drugi.zst"), QStringLiteral("--from"),
        QStringLiteral("4.2.0.117"), QStringLiteral("--url"), QStringLiteral("http://127.0.0.1/moduli/drugi.zst")});
    ASSERT_EQ(given.exitCode, 0) << given.err.toStdString();
    EXPECT_TRUE(given.out.startsWith(
        QStringLiteral("Delta.4.2.0.117=http://127.0.0.1/moduli/drugi.zst\nDeltaSHA256.4.2.0.117=")))
        << given.out.toStdString();
}

// The signature covers the description's every byte: a patch line changed
// after signing is refused like any other.
TEST_F(PublishToolTest, SignatureCoversThePatchLines)
{
    ASSERT_EQ(publish({QStringLiteral("keygen")}).exitCode, 0);
    const QByteArray lines = "Delta.4.2.0.118=http://127.0.0.1/L-118.zst\r\nDeltaSHA256.4.2.0.118="
        + QByteArray(64, 'd') + "\r\nDeltaSize.4.2.0.118=4096\r\n";
    const QString update = path(QStringLiteral("update.txt"));
    writeFile(update, description + lines);
    ASSERT_EQ(publish({QStringLiteral("sign"), QStringLiteral("update.txt")}).exitCode, 0);
    const QString key = path(QStringLiteral("vazazezaduz-publish.pub"));
    EXPECT_EQ(publish({QStringLiteral("verify"), QStringLiteral("update.txt"), key}).exitCode, 0);

    const struct {
        const char* from;
        const char* to;
    } changes[] = {{"L-118.zst", "L-119.zst"}, {"dddd\r\nDeltaSize", "ddde\r\nDeltaSize"}, {"=4096", "=4097"},
        {"Delta.4.2.0.118=", "Delta.4.2.0.117="}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.from);
        QByteArray changed = description + lines;
        ASSERT_TRUE(changed.contains(change.from));
        writeFile(update, changed.replace(change.from, change.to));
        const ToolRun run = publish({QStringLiteral("verify"), QStringLiteral("update.txt"), key});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, QStringLiteral("Opis ažuriranja ne odgovara svom potpisu (SHA256 se razlikuje).\n"));
    }
}

// The root key signs the list of publishing keys: its version never goes
// back or repeats, a key left out is said to be revoked, and what the tool
// makes is what the program accepts; several --key options sign one
// description with each key (k of n).
TEST_F(PublishToolTest, KeylistMakesAListTheProgramAcceptsAndNeverReusesAVersion)
{
    const QString update = path(QStringLiteral("update.txt"));
    writeFile(update, description);
    for (const QString& name : {QStringLiteral("root.key"), QStringLiteral("a.key"), QStringLiteral("b.key")}) {
        ASSERT_EQ(publish({QStringLiteral("keygen"), QStringLiteral("--key"), path(name)}).exitCode, 0);
    }
    const auto keyOf = [this](const QString& name) { return QByteArray::fromBase64(readAll(path(name)).trimmed()); };
    const QByteArray root = keyOf(QStringLiteral("root.pub"));
    const QByteArray a = keyOf(QStringLiteral("a.pub"));
    const QByteArray b = keyOf(QStringLiteral("b.pub"));

    const ToolRun first = publish({QStringLiteral("keylist"), update, QStringLiteral("--root"),
        path(QStringLiteral("root.key")), path(QStringLiteral("a.pub")), path(QStringLiteral("b.pub"))});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("Version: 1\n"))) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("[Trust] RootKeys=") + QString::fromLatin1(root.toBase64())));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    KeyListVerdict list = verifyKeyList(readAll(update + QStringLiteral(".keys")), {root}, now);
    ASSERT_TRUE(list.accepted()) << list.reason.toStdString();
    EXPECT_EQ(list.list.keys, (QList<QByteArray> {a, b}));
    EXPECT_EQ(list.list.threshold, 1);
    EXPECT_GT(now.daysTo(list.list.expires), 360);

    // A used or lower version is refused and the published list stays.
    const QByteArray published = readAll(update + QStringLiteral(".keys"));
    for (const QString& version : {QStringLiteral("1"), QStringLiteral("0")}) {
        const ToolRun reused = publish({QStringLiteral("keylist"), update, QStringLiteral("--root"),
            path(QStringLiteral("root.key")), QStringLiteral("--version"), version, path(QStringLiteral("a.pub"))});
        EXPECT_EQ(reused.exitCode, 2) << version.toStdString();
        EXPECT_TRUE(reused.err.contains(QStringLiteral("nije veća od poslednje liste (1)")))
            << reused.err.toStdString();
    }
    EXPECT_EQ(readAll(update + QStringLiteral(".keys")), published);
    const ToolRun tooMany = publish({QStringLiteral("keylist"), update, QStringLiteral("--root"),
        path(QStringLiteral("root.key")), QStringLiteral("--threshold"), QStringLiteral("3"),
        path(QStringLiteral("a.pub")), path(QStringLiteral("b.pub"))});
    EXPECT_EQ(tooMany.exitCode, 2);
    const ToolRun smallOrder = publish({QStringLiteral("keylist"), update, QStringLiteral("--root"),
        path(QStringLiteral("root.key")), QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")});
    EXPECT_EQ(smallOrder.exitCode, 2);
    EXPECT_TRUE(smallOrder.err.contains(QStringLiteral("nije upotrebljiv"))) << smallOrder.err.toStdString();

    // Revoking a: the next version lists b alone.
    const ToolRun revoke = publish({QStringLiteral("keylist"), update, QStringLiteral("--root"),
        path(QStringLiteral("root.key")), path(QStringLiteral("b.pub"))});
    ASSERT_EQ(revoke.exitCode, 0) << revoke.err.toStdString();
    EXPECT_TRUE(revoke.out.contains(QStringLiteral("Version: 2\n")));
    EXPECT_TRUE(revoke.out.contains(QStringLiteral("Opozvan: ") + QString::fromLatin1(SignedEnvelope::keyIdOf(a))))
        << revoke.out.toStdString();

    // Both keys again, two of two asked; the description signed by both.
    const ToolRun both = publish({QStringLiteral("keylist"), update, QStringLiteral("--root"),
        path(QStringLiteral("root.key")), QStringLiteral("--threshold"), QStringLiteral("2"),
        path(QStringLiteral("a.pub")), path(QStringLiteral("b.pub"))});
    ASSERT_EQ(both.exitCode, 0) << both.err.toStdString();
    list = verifyKeyList(readAll(update + QStringLiteral(".keys")), {root}, now);
    ASSERT_TRUE(list.accepted()) << list.reason.toStdString();
    EXPECT_EQ(list.list.version, 3);
    EXPECT_EQ(list.list.threshold, 2);
    const ToolRun signedByBoth = publish({QStringLiteral("sign"), update, QStringLiteral("--key"),
        path(QStringLiteral("a.key")), QStringLiteral("--key"), path(QStringLiteral("b.key")),
        QStringLiteral("--location"), QStringLiteral("127.0.0.1/update/update.txt")});
    ASSERT_EQ(signedByBoth.exitCode, 0) << signedByBoth.err.toStdString();
    const QByteArray envelope = readAll(update + QStringLiteral(".sig"));
    EXPECT_TRUE(envelope.startsWith("Format: VazaZezaduz-Signature-3\nSerial: 1\n")) << envelope.toStdString();
    EXPECT_TRUE(verifyEnvelope(envelope, description, list.list.keys, now, 2).accepted());
    const ToolRun verified
        = publish({QStringLiteral("verify"), update, QStringLiteral("--root"), path(QStringLiteral("root.pub"))});
    EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    EXPECT_TRUE(verified.out.contains(QStringLiteral("Threshold: 2\n"))) << verified.out.toStdString();

    // One of two keys is not enough for the list, as the program says.
    ASSERT_EQ(
        publish({QStringLiteral("sign"), update, QStringLiteral("--key"), path(QStringLiteral("a.key"))}).exitCode, 0);
    const ToolRun one
        = publish({QStringLiteral("verify"), update, QStringLiteral("--root"), path(QStringLiteral("root.pub"))});
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_TRUE(one.err.contains(QStringLiteral("nema dovoljno potpisa"))) << one.err.toStdString();
    EXPECT_TRUE(readAll(update + QStringLiteral(".sig")).contains("Serial: 2\n"))
        << "the serial goes on over both keys";
}

} // namespace
} // namespace vz::test
