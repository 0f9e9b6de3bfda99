#include "E2eFixture.h"
#include "common/gui/MainWindowControls.h"

#include "common/QStringPrinter.h"
#include "config/Parameters.h"
#include "discovery/TrustPolicy.h"
#include "tools/pebuilder/PeBuilder.h"
#include "tools/pebuilder/ZipBuilder.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace vz::test {
namespace {

// The publisher's side: our tool, run as a publisher would run it.
class SignedUpdateTest : public E2eFixture {
protected:
    QString publish(const QStringList& arguments) const
    {
        QProcess process;
        // Key files are written relative to this directory, which is where the tests read the .pub
        // file. It must exist before the first call, since a process cannot start in a missing
        // directory; hence the mkpath at the top of each test.
        process.setWorkingDirectory(root.filePath(QStringLiteral("izdavac")));
        process.start(QStringLiteral(VZ_PUBLISH_TOOL), arguments);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failure the caller still gets whatever output there was.
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    // A section whose digest lines come from the tool's digest command.
    QByteArray section(int id, const QByteArray& version, const QString& name, const QByteArray& content) const
    {
        // Serving comes first: the digest command reads the file from serverRoot/files.
        const QString url = serve(name, content);
        const QString digest = publish({QStringLiteral("digest"), serverRoot + QStringLiteral("/files/") + name});
        // The tool's bare line feeds become CRLF to match the rest of the description. No line end
        // is added after the digest, so joining two sections relies on the tool ending its output
        // with one.
        return "[" + QByteArray::number(id) + "]\r\nVer=" + version + "\r\nDatVer=8.3.2024\r\nURL=" + url.toUtf8()
            + "\r\n" + digest.toUtf8().replace('\n', "\r\n");
    }
};

QByteArray peProgram(quint16 a, quint16 b, quint16 c, quint16 d)
{
    pe::PeOptions options;
    options.fileVersion = {a, b, c, d};
    return pe::buildPe(options);
}

QStringList listRows(const TfrmVazaZezaduz& w)
{
    QStringList rows;
    for (int i = 0; i < controlsOf(w).lvUpdProgData->topLevelItemCount(); ++i) {
        rows << controlsOf(w).lvUpdProgData->topLevelItem(i)->text(0) + QLatin1Char(' ')
                + controlsOf(w).lvUpdProgData->topLevelItem(i)->text(1);
    }
    return rows;
}

// A publication made with the publisher's tool, read by an installation that
// trusts its key, installed end to end against our update server; then the
// same publication with one byte changed on the server is refused.
TEST_F(SignedUpdateTest, SignedPublicationIsInstalledAndATamperedOneRefused)
{
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("izdavac"))));
    const QString made = publish({QStringLiteral("keygen")});
    const QByteArray publicKey
        = QByteArray::fromBase64(readAll(root.filePath(QStringLiteral("izdavac/vazazezaduz-publish.pub"))).trimmed());
    ASSERT_EQ(publicKey.size(), 32) << made.toStdString();
    install.trustedKeys = {publicKey};

    const QString knjige = root.filePath(QStringLiteral("Programi/Knjige/Knjige.exe"));
    writeProgram(knjige, 1, 0, 0, 1);
    addModule(20, knjige, QStringLiteral("1.0.0.1"));
    const QByteArray newKnjige = peProgram(1, 0, 0, 2);
    const QByteArray description = "; potpisano izdanje\r\n"
        + section(20, "1.0.0.2", QStringLiteral("Knjige.exe"), newKnjige)
        + section(99, "2.1.0.8", QStringLiteral("baza.zip"),
            zip::buildZip({{QStringLiteral("Izvestaji/FAKTURA.lst"), QByteArray("faktura v3")}}));
    offer(description);
    const QString update = serverRoot + QStringLiteral("/update/update.txt");
    const QString signedOut
        = publish({QStringLiteral("sign"), update, QStringLiteral("--expires"), QStringLiteral("7d")});
    ASSERT_TRUE(signedOut.contains(QStringLiteral("Serial: 1\n"))) << signedOut.toStdString();
    platform.startAnswer = TStartChoice {};

    TfrmVazaZezaduz& w = start({});
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&w] { return controlsOf(w).lvUpdProgData->topLevelItemCount() == 2; }, 30000))
        << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(listRows(w), (QStringList {QStringLiteral("Knjige.exe 1.0.0.2"), QStringLiteral("Dokumenti 2.1.0.8")}));
    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_EQ(readAll(knjige), newKnjige);
    EXPECT_EQ(readAll(documents + QStringLiteral("/Izvestaji/FAKTURA.lst")), QByteArray("faktura v3"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID = 20")), QStringLiteral("1.0.0.2"));
    EXPECT_EQ(messages.informations, QStringList {QStringLiteral("Ažuriranje poslovnog sistema je završeno.")});
    const QString keyId = QString::fromLatin1(SignedEnvelope::keyIdOf(publicKey));
    const QStringList lines = logLines();
    EXPECT_EQ(lines.filter(QStringLiteral("Potpis opisa ažuriranja je ispravan (ključ %1, serijski broj 1").arg(keyId))
                  .size(),
        1)
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(settings->readString(TrustPolicy::serialSettingName(SignedEnvelope::keyIdOf(publicKey)), QString()),
        QStringLiteral("1"));
    window.reset();

    // Someone on the server changes one byte of the publication (the module
    // is back at 1.0.0.1, so the change would be an offer): the next start
    // refuses it.
    writeProgram(knjige, 1, 0, 0, 1);
    QByteArray tampered = description;
    tampered.replace("Ver=1.0.0.2", "Ver=1.0.0.3");
    offer(tampered);
    TfrmVazaZezaduz& again = start({});
    again.show();
    ASSERT_TRUE(QTest::qWaitFor([&again] { return controlsOf(again).lblStartError->isVisibleTo(&again); }, 30000))
        << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(controlsOf(again).lblStartError->text(),
        QStringLiteral("Greška u obradi podataka za ažuriranje. Opis ažuriranja ne "
                       "odgovara svom potpisu (SHA256 se razlikuje)."));
    EXPECT_FALSE(controlsOf(again).btnStart->isEnabled());
    EXPECT_EQ(controlsOf(again).lvUpdProgData->topLevelItemCount(), 0);
    EXPECT_EQ(readAll(knjige), peProgram(1, 0, 0, 1));
    // The check's own report is queued, not awaited.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            return server->reportTexts().contains(QStringLiteral(
                "Update description refused (description digest mismatch): Opis ažuriranja ne odgovara svom "
                "potpisu (SHA256 se razlikuje)."));
        },
        30000))
        << server->reportTexts().join(QLatin1Char('\n')).toStdString();
}

// The body of a program file, the same at every call for the same seed.
QByteArray programBody(quint32 seed, qsizetype size)
{
    QByteArray body(size, Qt::Uninitialized);
    quint32 state = seed;
    for (auto& byte : body) {
        // Unsigned arithmetic wraps at 32 bits, and the top byte is taken because the low bits of
        // such a generator repeat quickly. Seed 1 gives state 1015568748, whose top byte is 60.
        state = state * 1664525U + 1013904223U;
        byte = static_cast<char>(state >> 24);
    }
    return body;
}

// A patch made with the publisher's tool, signed with the rest of the
// description, carries the module end to end: only the patch travels.
TEST_F(SignedUpdateTest, PatchMadeWithTheToolCarriesTheModule)
{
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("izdavac"))));
    publish({QStringLiteral("keygen")});
    install.trustedKeys
        = {QByteArray::fromBase64(readAll(root.filePath(QStringLiteral("izdavac/vazazezaduz-publish.pub"))).trimmed())};

    const QString knjige = root.filePath(QStringLiteral("Programi/Knjige/Knjige.exe"));
    QDir().mkpath(QFileInfo(knjige).path());
    QByteArray body = programBody(1, 512 * 1024);
    const QByteArray older = peProgram(1, 0, 0, 1) + body;
    writeFile(knjige, older);
    addModule(20, knjige, QStringLiteral("1.0.0.1"));
    body.replace(100000, 4000, programBody(2, 4000));
    body.replace(400000, 4000, programBody(3, 4000));
    const QByteArray newer = peProgram(1, 0, 0, 2) + body;
    const QString url = serve(QStringLiteral("Knjige.exe"), newer);
    const QString patch = serverRoot + QStringLiteral("/files/Knjige-1.0.0.1.zst");
    const QString deltaLines
        = publish({QStringLiteral("delta"), knjige, serverRoot + QStringLiteral("/files/Knjige.exe"), patch,
            QStringLiteral("--url"), server->url(QStringLiteral("/files/Knjige-1.0.0.1.zst"))});
    const QString digestLines = publish({QStringLiteral("digest"), serverRoot + QStringLiteral("/files/Knjige.exe")});
    offer("[20]\r\nVer=1.0.0.2\r\nDatVer=8.3.2024\r\nURL=" + url.toUtf8() + "\r\n"
        + (digestLines + deltaLines).toUtf8().replace('\n', "\r\n"));
    publish({QStringLiteral("sign"), serverRoot + QStringLiteral("/update/update.txt")});
    platform.startAnswer = TStartChoice {};

    TfrmVazaZezaduz& w = start({});
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&w] { return controlsOf(w).lvUpdProgData->topLevelItemCount() == 1; }, 30000))
        << logLines().join(QLatin1Char('\n')).toStdString();
    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_EQ(readAll(knjige), newer);
    EXPECT_EQ(readAll(root.filePath(QStringLiteral("Programi/Knjige/Knjige.old"))), older);
    EXPECT_EQ(scalar(QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID = 20")), QStringLiteral("1.0.0.2"));
    const QStringList lines = logLines();
    EXPECT_EQ(lines
                  .filter(QStringLiteral("Za modul 20 preuzeta je zakrpa od %1 bajtova umesto celog fajla")
                              .arg(QFileInfo(patch).size()))
                  .size(),
        1)
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(QFileInfo(patch).size() * 20, newer.size());
    EXPECT_EQ(lines.filter(QStringLiteral("Zakrpa za modul")).size(), 0);
}

} // namespace
} // namespace vz::test
