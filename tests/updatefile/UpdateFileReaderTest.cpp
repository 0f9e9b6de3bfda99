/*
 * Runs UpdateFileReader over typed-in and stored update descriptions and checks which sections
 * become records. A test fills the installed list, chooses CheckType (0 compares versions, other
 * values dates), perhaps sets the reader's signed mark or customer, and parses. It then looks at
 * the returned verdict with lastError, at the records and flags in state, and at skippedSections
 * and heldBack for offers left out without failing the file. Readings append to state, so loops
 * over cases clear it first. The first class works mostly from a hand-filled list; the second also
 * reads versions and dates from a test database.
 */
#include "UpdateFileFixture.h"

#include "discovery/UpdateFileSize.h"
#include "pebuilder/PeBuilder.h"
#include "support/Rollout.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>

#include <cstdio>

namespace vz {
namespace {

using test::at;
using test::UpdateFileFixture;

// Runs on the shared database, which is fine because no test of this class inserts rows.
class UpdateFileReaderTest : public UpdateFileFixture {
protected:
    // The installation the broken files are written against: each of 14, 60
    // and 50 would be accepted in either mode if it were reached.
    void installUsualModules()
    {
        install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7, 21, 30));
        install(60, QStringLiteral("6.0.0.0"), at(2024, 1, 1));
        install(50, QStringLiteral("1.0.0.0"), at(2020, 1, 1));
    }
    // Clears what a reading adds. aUpdProgInfo points at a record held by the list, so it must be
    // dropped together with it. The installed list, CheckType and the reader's own signed mark and
    // customer stay as they were.
    void resetReading()
    {
        state.UpdProgInfoList.clear();
        state.aUpdProgInfo = nullptr;
        state.ImaNovaVerzija = false;
        state.NewVazaZezaduz = false;
    }
    // Builds one section with CRLF line ends. The extra lines must bring their own line ends, or
    // the next section's header would run into them.
    static QByteArray section(qint32 id, const QByteArray& ver, const QByteArray& datVer, const QByteArray& extra = {})
    {
        return "[" + QByteArray::number(id) + "]\r\nVer=" + ver + "\r\nDatVer=" + datVer + "\r\n" + extra;
    }
};

TEST_F(UpdateFileReaderTest, FileWithoutSectionsIsReadWithoutRecords)
{
    installUsualModules();
    const QList<QByteArray> contents {"", "\r\n\r\n", "; samo komentar\r\nVer=9.9.9.9\r\nDatVer=1.1.2030\r\n"};
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(content.toStdString());
        EXPECT_TRUE(parse(content));
        EXPECT_TRUE(state.UpdProgInfoList.empty());
        EXPECT_FALSE(state.ImaNovaVerzija);
        EXPECT_EQ(state.aUpdProgInfo, nullptr);
    }
}

// These give false, unlike an empty file, which is read successfully and offers nothing. The
// caller can thus tell "no description" from "no news".
TEST_F(UpdateFileReaderTest, MissingFileOrNoNameIsUnreadable)
{
    installUsualModules();
    EXPECT_FALSE(reader->ParseUpdateFile(QString()));
    EXPECT_FALSE(reader->ParseUpdateFile(folder.filePath(QStringLiteral("nema.txt"))));
    EXPECT_FALSE(reader->ParseUpdateFile(folder.path())) << "a folder is no file";
    EXPECT_TRUE(state.UpdProgInfoList.empty());
}

// Each file offers 14 (accepted), then the fault, then 50, which is never reached.
TEST_F(UpdateFileReaderTest, FaultEndsTheReadingAndKeepsEarlierRecordsInBothModes)
{
    installUsualModules();
    // Twelve faults in two modes make 24 readings. They cover the section name, the version, the
    // date and the digest.
    const QStringList brokenFiles {
        QStringLiteral("word-section.ini"),
        QStringLiteral("empty-section-name.ini"),
        QStringLiteral("hex-section-name.ini"),
        QStringLiteral("section-id-out-of-range.ini"),
        QStringLiteral("three-part-version.ini"),
        QStringLiteral("missing-datver.ini"),
        QStringLiteral("empty-datver.ini"),
        QStringLiteral("foreign-date-format.ini"),
        QStringLiteral("impossible-date.ini"),
        QStringLiteral("sha256-too-short.ini"),
        QStringLiteral("sha256-not-hex.ini"),
        QStringLiteral("sha256-with-label.ini"),
    };
    for (const qint32 checkType : {0, 1}) {
        for (const QString& name : brokenFiles) {
            SCOPED_TRACE(QStringLiteral("%1, CheckType %2").arg(name).arg(checkType).toStdString());
            // Without this the records would pile up and the second file would already show 14
            // twice.
            resetReading();
            // The faults lie in the form of the file, so the way of comparing must not change the
            // outcome.
            settings.CheckType = checkType;
            EXPECT_FALSE(reader->ParseUpdateFile(test::testDataPath(QStringLiteral("updatefile/") + name)));
            EXPECT_FALSE(reader->lastError().isEmpty());
            EXPECT_EQ(ids(), QList<qint32> {14});
            EXPECT_TRUE(state.ImaNovaVerzija) << "set by the record accepted before the fault";
            // Stops here on an empty list, because back() on it would be undefined behaviour.
            ASSERT_FALSE(state.UpdProgInfoList.empty());
            EXPECT_EQ(state.aUpdProgInfo, state.UpdProgInfoList.back().get());
        }
    }
}

// Two different verdicts without an offer: binary rubbish fails, while a page of HTML succeeds
// with no records. A true result therefore does not mean that something was found; the list has to
// be looked at.
TEST_F(UpdateFileReaderTest, GarbageIsUnreadableAndAWebPageHasNoSections)
{
    installUsualModules();
    EXPECT_FALSE(reader->ParseUpdateFile(test::testDataPath(QStringLiteral("updatefile/garbage.bin"))));
    EXPECT_TRUE(state.UpdProgInfoList.empty());
    // A login page served in place of the file has no sections, so nothing is offered.
    EXPECT_TRUE(reader->ParseUpdateFile(test::testDataPath(QStringLiteral("updatefile/html-page.ini"))));
    EXPECT_TRUE(state.UpdProgInfoList.empty());
    EXPECT_FALSE(state.ImaNovaVerzija);
}

TEST_F(UpdateFileReaderTest, Utf16FileWithByteOrderMarkIsRead)
{
    installUsualModules();
    EXPECT_TRUE(reader->ParseUpdateFile(test::testDataPath(QStringLiteral("updatefile/utf16-bom.ini"))));
    ASSERT_EQ(ids(), QList<qint32> {14});
    // The letter š shows that the text was decoded as UTF-16 and not merely stripped of its zero
    // bytes.
    EXPECT_EQ(state.UpdProgInfoList[0]->URL, QStringLiteral("http://127.0.0.1/Izveštaji/Listograf.exe"));
}

TEST_F(UpdateFileReaderTest, VersionModeTakesOnlyStrictlyHigherVersionsOfInstalledModules)
{
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7, 21, 30));
    install(30, QStringLiteral("0.0.3.1"), at(2024, 1, 1)); // counts as no version
    install(31, QStringLiteral("0.1.0.0"), at(2024, 1, 1));
    struct Case {
        qint32 id;
        QByteArray offered;
        QByteArray date;
        bool accepted;
    };
    const QList<Case> cases {
        {14, "4.2.0.118", "1.1.2030", false}, // same version, however late the date
        {14, "4.2.0.119", "1.1.2000", true}, // higher version, however early the date
        {14, "4.2.1.0", "1.1.2030", true},
        {14, "4.3.0.0", "1.1.2030", true},
        {14, "4.2.0.117", "1.1.2030", false},
        {14, "4.1.65535.65535", "1.1.2030", false},
        {14, "", "1.1.2030", false}, // empty Ver is 0.0.0.0, not an error
        {14, "   ", "1.1.2030", false},
        {77, "1.0.0.0", "1.1.2030", false}, // not installed
        {30, "9.0.0.0", "1.1.2030", false},
        {31, "0.1.0.1", "1.1.2030", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("[%1] Ver=%2").arg(c.id).arg(QString::fromLatin1(c.offered)).toStdString());
        resetReading();
        // True in the refused rows as well: a section that is not newer, or not installed, is no
        // fault of the file.
        EXPECT_TRUE(parse(section(c.id, c.offered, c.date)));
        EXPECT_EQ(state.UpdProgInfoList.size(), c.accepted ? 1u : 0u);
        EXPECT_EQ(state.ImaNovaVerzija, c.accepted);
    }
}

TEST_F(UpdateFileReaderTest, DateModeTakesOnlyStrictlyLaterDatesOfInstalledModules)
{
    settings.CheckType = 1;
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7, 21, 30));
    install(40, QStringLiteral("1.0.0.0"), 0); // a folder: date 0 is a date
    // NoDate is not an early date but the lack of one, so even 1.1.2030 is not taken for 41, while
    // 40 with date 0 accepts 1.1.1900.
    install(41, QStringLiteral("1.0.0.0"), NoDate);
    struct Case {
        qint32 id;
        QByteArray offered;
        QByteArray date;
        bool accepted;
        // Compared only in accepted rows; the 0 in the others is a filler.
        TDateTime storedDate;
    };
    // The installed moment is 7.3.2024 21:30:00. The same second is refused and one second later
    // is taken. The plain date 7.3.2024 means 00:00 and is too early, but 8.3.2024 at 00:00 is
    // late enough.
    const QList<Case> cases {
        {14, "4.2.0.118", "7.3.2024 21:30:00", false, 0},
        {14, "1.0.0.0", "7.3.2024 21:30:01", true, at(2024, 3, 7, 21, 30, 1)}, // the version does not count
        {14, "9.0.0.0", "7.3.2024 21:29:59", false, 0},
        {14, "9.0.0.0", "7.3.2024", false, 0}, // a date alone is midnight
        {14, "", "8.3.2024", true, at(2024, 3, 8)},
        {14, "", "08.03.2024 09:05:00", true, at(2024, 3, 8, 9, 5)},
        {77, "1.0.0.0", "1.1.2030", false, 0}, // not installed
        {40, "1.0.0.0", "1.1.1900", true, at(1900, 1, 1)},
        {41, "1.0.0.0", "1.1.2030", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("[%1] DatVer=%2").arg(c.id).arg(QString::fromLatin1(c.date)).toStdString());
        resetReading();
        EXPECT_TRUE(parse(section(c.id, c.offered, c.date)));
        // Must stop the test on a wrong count, since the next step indexes the first record.
        ASSERT_EQ(state.UpdProgInfoList.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(state.UpdProgInfoList[0]->Date, c.storedDate);
        }
    }
}

// The same calendar day written by different regional habits. The version equals the installed
// one, which does not matter in date mode, and the rows all lie after 7.3.2024 21:30, so a missing
// record means that the date was misread.
TEST_F(UpdateFileReaderTest, DatVerInTheFormsOfTheMachinesLocale)
{
    settings.CheckType = 1;
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7, 21, 30));
    // In the en_US row the month comes first and PM counts: 3/12/2026 10:15:00 PM is 12 March at
    // 22:15. The Serbian rows also allow a dot after the year and a time without seconds.
    const struct {
        const char* locale;
        QByteArray date;
        TDateTime stored;
    } cases[] = {
        {"sr_RS", "12.3.2026 10:15:00", at(2026, 3, 12, 10, 15)},
        {"sr_RS", "12.3.2026.", at(2026, 3, 12)},
        {"sr_Latn_RS", "12.03.2026. 10:15", at(2026, 3, 12, 10, 15)},
        {"en_US", "3/12/2026 10:15:00 PM", at(2026, 3, 12, 22, 15)},
        {"de_DE", "12.03.2026 10:15:00", at(2026, 3, 12, 10, 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " DatVer=" + c.date.toStdString());
        // Assigned into the fixture's member, because the reader was built on that object; a new
        // local object would not reach it.
        regional = RegionalSettings::fromLocale(QLocale(QString::fromLatin1(c.locale)));
        resetReading();
        EXPECT_TRUE(parse(section(14, "4.2.0.118", c.date)));
        ASSERT_EQ(state.UpdProgInfoList.size(), 1u);
        EXPECT_EQ(state.UpdProgInfoList[0]->Date, c.stored);
    }
}

TEST_F(UpdateFileReaderTest, AnyCheckTypeButZeroComparesDates)
{
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7, 21, 30));
    // Older version, later date: only the date comparison takes it.
    const QByteArray file = section(14, "4.0.0.0", "9.3.2024");
    // The negative value and the 2 show that the test is for zero, not for the value 1.
    for (const qint32 checkType : {-1, 1, 2}) {
        SCOPED_TRACE(checkType);
        resetReading();
        settings.CheckType = checkType;
        EXPECT_TRUE(parse(file));
        EXPECT_EQ(ids(), QList<qint32> {14});
    }
    resetReading();
    settings.CheckType = 0;
    EXPECT_TRUE(parse(file));
    EXPECT_TRUE(state.UpdProgInfoList.empty());
}

TEST_F(UpdateFileReaderTest, RecordCarriesOfferInstalledValuesUrlAndDigest)
{
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7, 21, 30));
    // Names of keys in any case, a quoted value, blanks around values.
    EXPECT_TRUE(parse("[14]\r\n"
                      "ver = 4.2.0.119 \r\n"
                      "DATVER=8.3.2024 10:15:00\r\n"
                      "Url=\"http://127.0.0.1/Listograf/Listograf.exe\"\r\n"
                      "sha256=E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855\r\n"
                      "Opis=ignored\r\n"));
    // The unknown key Opis must neither fail the section nor add anything to it.
    ASSERT_EQ(state.UpdProgInfoList.size(), 1u);
    const TUpdateInfo& info = *state.UpdProgInfoList[0];
    EXPECT_EQ(info.Modul, 14);
    EXPECT_EQ(SimpleVersionToStr(info.Version), QStringLiteral("4.2.0.119"));
    // The installed values are copied into the record next to the offered ones, so a later step
    // can show both.
    EXPECT_EQ(SimpleVersionToStr(info.OldVersion), QStringLiteral("4.2.0.118"));
    EXPECT_EQ(info.Date, at(2024, 3, 8, 10, 15));
    EXPECT_EQ(info.OldDate, at(2024, 3, 7, 21, 30));
    EXPECT_EQ(info.URL, QStringLiteral("http://127.0.0.1/Listograf/Listograf.exe"));
    // The file gives the digest in capitals; the record holds it in lower case, so later
    // comparisons can rely on one form.
    EXPECT_EQ(info.sha256, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // Compares addresses: the pointer must lead to the record in the list, not to a copy.
    EXPECT_EQ(state.aUpdProgInfo, &info);
    EXPECT_TRUE(state.ImaNovaVerzija);
}

TEST_F(UpdateFileReaderTest, EmptyUrlAndNoDigestStillMakeARecord)
{
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7, 21, 30));
    install(60, QStringLiteral("6.0.0.0"), at(2024, 1, 1));
    // In section 14 the keys are present but empty, in section 60 they are absent. Both must come
    // out as empty strings, and an empty SHA256 is not treated as a malformed one.
    EXPECT_TRUE(
        parse(section(14, "4.2.0.119", "8.3.2024", "URL=\r\nSHA256=\r\n") + section(60, "6.0.0.1", "2.1.2024")));
    ASSERT_EQ(ids(), (QList<qint32> {14, 60}));
    for (const auto& info : state.UpdProgInfoList) {
        EXPECT_TRUE(info->URL.isEmpty());
        EXPECT_TRUE(info->sha256.isEmpty());
    }
}

TEST_F(UpdateFileReaderTest, DigestOfASectionNotTakenIsNotLookedAt)
{
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7, 21, 30));
    install(60, QStringLiteral("6.0.0.0"), at(2024, 1, 1));
    EXPECT_TRUE(
        parse(section(14, "4.2.0.118", "8.3.2024", "SHA256=nije-digest\r\n") + section(60, "6.0.0.1", "2.1.2024")));
    EXPECT_EQ(ids(), QList<qint32> {60});
}

// A taken section whose digest is malformed is refused without a trace: an
// offer of this program must not flag a self-update that will never come.
TEST_F(UpdateFileReaderTest, MalformedDigestOfATakenSectionLeavesNoSelfUpdateFlag)
{
    // Module 51 is the one whose accepted offer sets NewVazaZezaduz.
    install(51, QStringLiteral("1.0.0.0"), at(2024, 1, 1));
    EXPECT_FALSE(parse(section(51, "9.0.0.0", "8.3.2024", "SHA256=xyz\r\n")));
    // Holds only while the digest is checked before the flag is set; swapping the two steps would
    // leave the flag raised with no record behind it.
    EXPECT_FALSE(state.NewVazaZezaduz);
    EXPECT_EQ(reader->lastError(), QStringLiteral("Sekcija [51]: SHA256: 'xyz' nije ispravan SHA256 zapis."));
}

// Size bounds a module's download; anything but a whole number of bytes makes
// the file unreadable, as a malformed digest does.
TEST_F(UpdateFileReaderTest, SizeOfATakenSectionIsAWholeNumberOfBytes)
{
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7));
    // A size of -1 means that none was given, which an explicit 0 must stay distinct from. The
    // value 1234567890123456789 would still fit in a qint64, whose top is about 9.22e18, so it is
    // refused by a limit on the size and not by overflow.
    const struct {
        QByteArray extra;
        qint64 size;
        QString error;
    } cases[] = {
        {"Size=1048576\r\n", 1048576, {}},
        {"Size=0\r\n", 0, {}},
        {{}, -1, {}},
        {"Size=\r\n", -1, {}},
        {"Size=-5\r\n", -1, QStringLiteral("Sekcija [14]: Size: '-5' nije ispravna veličina u bajtovima.")},
        {"Size=1 MB\r\n", -1, QStringLiteral("Sekcija [14]: Size: '1 MB' nije ispravna veličina u bajtovima.")},
        {"Size=1234567890123456789\r\n", -1,
            QStringLiteral("Sekcija [14]: Size: '1234567890123456789' nije ispravna veličina u bajtovima.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.toStdString());
        resetReading();
        // The reading must succeed exactly in the rows that expect no error.
        EXPECT_EQ(parse(section(14, "4.2.0.119", "8.3.2024", c.extra)), c.error.isEmpty());
        EXPECT_EQ(reader->lastError(), c.error);
        // A failed row leaves no record to look at, so its size is not compared.
        if (c.error.isEmpty()) {
            ASSERT_EQ(state.UpdProgInfoList.size(), 1u);
            EXPECT_EQ(state.UpdProgInfoList[0]->size, c.size);
        }
    }
}

// Only the patch made against the installed version is taken, only next to
// the full file's digest and with a well-formed digest and size of its own;
// a patch offer that cannot be used is named and leaves the full file offered.
TEST_F(UpdateFileReaderTest, PatchOfferIsTakenForTheInstalledVersionOnly)
{
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7));
    const QByteArray full = "SHA256=" + QByteArray(64, 'a') + "\r\n";
    // In capitals on purpose: the record is expected to hold it in lower case.
    const QByteArray patchDigest = QByteArray(64, 'B');
    const QByteArray offer = "Delta.4.2.0.117=http://127.0.0.1/p117.zst\r\nDeltaSHA256.4.2.0.117=" + QByteArray(64, 'c')
        + "\r\nDelta.4.2.0.118=http://127.0.0.1/p118.zst\r\n";
    // The common start of each refusal; the rows append the reason.
    const QString refused
        = QStringLiteral("Sekcija [14]: zakrpa Delta.4.2.0.118 nije prihvaćena, modul se preuzima ceo: ");
    // The installed version is part of the key's name, as in Delta.4.2.0.118. The second row
    // writes deltasha256 in lower case and must still match. When there is no patch for the
    // installed version at all, nothing is noted, since nothing was refused.
    const struct {
        const char* name;
        QByteArray extra;
        QString url; // empty: no patch taken
        qint64 size;
        QString note;
    } cases[] = {
        {"taken with its size",
            full + offer + "DeltaSHA256.4.2.0.118=" + patchDigest + "\r\nDeltaSize.4.2.0.118=4096\r\n",
            QStringLiteral("http://127.0.0.1/p118.zst"), 4096, {}},
        {"taken without a size", full + offer + "deltasha256.4.2.0.118=" + patchDigest + "\r\n",
            QStringLiteral("http://127.0.0.1/p118.zst"), -1, {}},
        {"no patch for the installed version", full + "Delta.4.2.0.117=http://127.0.0.1/p117.zst\r\n", {}, -1, {}},
        {"no full digest", offer + "DeltaSHA256.4.2.0.118=" + patchDigest + "\r\n", {}, -1,
            refused + QStringLiteral("bez SHA256 celog fajla ne može da se proveri.")},
        {"no patch digest", full + offer, {}, -1, refused + QStringLiteral("nedostaje DeltaSHA256.4.2.0.118.")},
        {"patch digest not hex", full + offer + "DeltaSHA256.4.2.0.118=xyz\r\n", {}, -1,
            refused + QStringLiteral("DeltaSHA256.4.2.0.118: 'xyz' nije ispravan SHA256 zapis.")},
        {"patch size not a number",
            full + offer + "DeltaSHA256.4.2.0.118=" + patchDigest + "\r\nDeltaSize.4.2.0.118=4 KB\r\n", {}, -1,
            refused + QStringLiteral("DeltaSize.4.2.0.118: '4 KB' nije ispravna veličina u bajtovima.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetReading();
        // True even in the rows with a bad patch digest or size: faults that would end the reading
        // in SHA256 or Size only cost the patch here.
        ASSERT_TRUE(parse(section(14, "4.2.0.119", "8.3.2024", c.extra))) << reader->lastError().toStdString();
        ASSERT_EQ(ids(), QList<qint32> {14});
        const TUpdateInfo& info = *state.UpdProgInfoList[0];
        EXPECT_EQ(info.delta.has_value(), !c.url.isEmpty());
        if (info.delta) {
            EXPECT_EQ(info.delta->URL, c.url);
            // The starting version of the patch must equal the installed one, because a patch fits
            // only the file it was made from.
            EXPECT_EQ(SimpleVersionToStr(info.delta->from), QStringLiteral("4.2.0.118"));
            EXPECT_EQ(info.delta->sha256, QString::fromLatin1(patchDigest.toLower()));
            EXPECT_EQ(info.delta->size, c.size);
        }
        // Exactly one note for a refused patch and none otherwise. The list must also start empty
        // at each reading, or notes of earlier rows would remain.
        EXPECT_EQ(reader->skippedSections(), c.note.isEmpty() ? QStringList {} : QStringList {c.note});
    }
}

// What changed: a short text, a notes file with its digest, or neither (a
// description of before reads as it did). A notes file that cannot be
// checked is left out on its own; the module is offered all the same.
TEST_F(UpdateFileReaderTest, ReleaseNotesAreAShortTextOrAFileWithItsDigest)
{
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7));
    // Carries Size as well as SHA256, because the signed rows would otherwise lose the whole
    // section and not just the notes.
    const QByteArray full = "SHA256=" + QByteArray(64, 'a') + "\r\nSize=1000\r\n";
    const QByteArray notesDigest = QByteArray(64, 'D');
    const QString refused = QStringLiteral("Sekcija [14]: beleške o izmenama NotesURL nisu prihvaćene: ");
    // Blanks around Notes are cut, and a semicolon inside the value does not start a comment.
    // Unsigned, an address without a digest is kept; signed, it is dropped while the short text
    // beside it stays. A digest without an address is ignored silently.
    const struct {
        const char* name;
        QByteArray extra;
        bool signedFile;
        QString notes;
        QString url;
        QString digest;
        QString note; // the reason logged; empty: none
    } cases[] = {
        {"none", full, false, {}, {}, {}, {}},
        {"short text", full + "Notes=  Brzi izvestaji; ispravljen obracun PDV-a  \r\n", false,
            QStringLiteral("Brzi izvestaji; ispravljen obracun PDV-a"), {}, {}, {}},
        {"file with digest", full + "NotesURL=127.0.0.1/moduli/Listograf.txt\r\nNotesSHA256=" + notesDigest + "\r\n",
            true, {}, QStringLiteral("127.0.0.1/moduli/Listograf.txt"), QString::fromLatin1(notesDigest.toLower()), {}},
        {"text and file", full + "notes=Kratko\r\nnotesurl=127.0.0.1/n.txt\r\n", false, QStringLiteral("Kratko"),
            QStringLiteral("127.0.0.1/n.txt"), {}, {}},
        {"signed file without digest", full + "Notes=Kratko\r\nNotesURL=127.0.0.1/n.txt\r\n", true,
            QStringLiteral("Kratko"), {}, {}, refused + QStringLiteral("potpisan opis mora da navede i NotesSHA256.")},
        {"digest not hex", full + "NotesURL=127.0.0.1/n.txt\r\nNotesSHA256=abc\r\n", false, {}, {}, {},
            refused + QStringLiteral("NotesSHA256: 'abc' nije ispravan SHA256 zapis.")},
        {"digest without a file", full + "NotesSHA256=" + notesDigest + "\r\n", false, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetReading();
        // The mark stays on the reader after a parse, so each row must set it, to false as well as
        // to true.
        reader->setSigned(c.signedFile);
        // Trouble with the notes must not fail the file or lose the module.
        ASSERT_TRUE(parse(section(14, "4.2.0.119", "8.3.2024", c.extra))) << reader->lastError().toStdString();
        ASSERT_EQ(ids(), QList<qint32> {14});
        const TUpdateInfo& info = *state.UpdProgInfoList[0];
        EXPECT_EQ(info.notes, c.notes);
        // Empty for a refused notes file, so no later step can fetch an address that could not be
        // checked.
        EXPECT_EQ(info.notesUrl, c.url);
        EXPECT_EQ(info.notesSha256, c.digest);
        EXPECT_EQ(reader->skippedSections(), c.note.isEmpty() ? QStringList {} : QStringList {c.note});
    }
}

// A package unpacks into a folder; a patch offered for it is not looked at.
TEST_F(UpdateFileReaderTest, PackageSectionTakesNoPatch)
{
    // Written out in full because install would give the entry an .exe path, and this one has to
    // be a folder.
    state.LocalProgInfoList.append(
        {QStringLiteral("/opt/erp/Dokumenti"), 99, StrToSimpleVersion(QStringLiteral("1.0.0.12")), at(2024, 3, 7)});
    EXPECT_TRUE(parse(section(99, "1.0.0.13", "8.3.2024", "Delta.1.0.0.12=http://127.0.0.1/p.zst\r\n")));
    ASSERT_EQ(ids(), QList<qint32> {99});
    EXPECT_FALSE(state.UpdProgInfoList[0]->delta.has_value());
    // The patch has no digest and there is no digest of the full file, which for a program would
    // be noted as a refusal. Silence shows that the patch keys were not examined.
    EXPECT_EQ(reader->skippedSections(), QStringList {});
}

// Under a signed description a taken section without SHA256 or Size is
// left out and named, and leaves no trace; the rest of the file is read.
TEST_F(UpdateFileReaderTest, SignedDescriptionLeavesOutSectionsWithoutADigest)
{
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7));
    install(51, QStringLiteral("1.0.0.3"), at(2024, 3, 7));
    install(60, QStringLiteral("6.0.0.0"), at(2024, 3, 7));
    // Module 1 tests the second condition: its section has a digest but no Size.
    install(1, QStringLiteral("4.2.0.118"), at(2024, 3, 7));
    const QByteArray digest = "SHA256=" + QByteArray(64, 'a') + "\r\n";
    // Only section 60 gets both keys and can pass when the file is signed.
    const QByteArray sized = digest + "Size=4096\r\n";
    // Without Size nothing would bound what the section's address may stream.
    const QByteArray file = section(14, "4.2.0.119", "8.3.2024") + section(51, "1.0.0.4", "8.3.2024")
        + section(60, "6.1.0.0", "8.3.2024", sized) + section(50, "1.0.0.0", "8.3.2024")
        + section(1, "4.2.0.119", "8.3.2024", digest);
    reader->setSigned(true);
    EXPECT_TRUE(parse(file));
    // 60 stands between left-out sections, so the reading has to go on past a refusal to reach it
    // and to name module 1 afterwards.
    EXPECT_EQ(ids(), QList<qint32> {60});
    EXPECT_TRUE(state.UpdProgInfoList[0]->isSigned);
    EXPECT_FALSE(state.NewVazaZezaduz) << "a left-out offer of this program flags nothing";
    const QString why = QStringLiteral("potpisan opis ažuriranja mora za svaki modul da navede SHA256.");
    // 14 and 51 lack both keys and are named for SHA256, which is therefore checked before Size.
    // Section 50 lacks them too but is not mentioned: it is not installed, so it is not taken in
    // the first place.
    EXPECT_EQ(reader->skippedSections(),
        (QStringList {QStringLiteral("Sekcija [14] nije prihvaćena: ") + why,
            QStringLiteral("Sekcija [51] nije prihvaćena: ") + why,
            QStringLiteral("Sekcija [1] nije prihvaćena: potpisan opis ažuriranja mora za svaki modul da navede "
                           "Size.")}));

    resetReading();
    // The same bytes, unsigned: the missing keys are now accepted and only 50, which is not
    // installed, stays out.
    reader->setSigned(false);
    EXPECT_TRUE(parse(file));
    EXPECT_EQ(ids(), (QList<qint32> {14, 51, 60, 1}));
    EXPECT_FALSE(state.UpdProgInfoList[0]->isSigned);
    EXPECT_EQ(reader->skippedSections(), QStringList {});
}

// A customer whose bucket for the release lies inside (or outside) a 10 % share.
QString customerFor(qint32 module, const char* version, bool inside)
{
    // Tries KUPAC-0, KUPAC-1 and so on. There is no other way out of the loop, so it depends on
    // the buckets falling on both sides of the 10 % line. The result belongs to one module and
    // version; for another pair the same customer may fall on the other side.
    for (int i = 0;; ++i) {
        const QString id = QStringLiteral("KUPAC-%1").arg(i);
        if (Rollout::offered(Rollout::bucket(id, module, StrToSimpleVersion(QString::fromLatin1(version))), 10)
            == inside) {
            return id;
        }
    }
}

TEST_F(UpdateFileReaderTest, RolloutShareOffersTheReleaseOnlyToItsCustomers)
{
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7));
    install(51, QStringLiteral("1.0.0.3"), at(2024, 3, 7));
    install(60, QStringLiteral("6.0.0.0"), at(2024, 3, 7));
    // 14 and 51 are limited to a tenth of the customers, with the key spelt in two ways; 60 has no
    // limit and goes to everyone.
    const QByteArray file = section(14, "4.2.0.119", "8.3.2024", "Rollout=10\r\n")
        + section(51, "1.0.0.4", "8.3.2024", "rollout = 10\r\n") + section(60, "6.1.0.0", "8.3.2024");

    const struct {
        QString customer;
        QList<qint32> ids;
        bool newSelf;
        int heldBack;
    } cases[] = {
        {customerFor(14, "4.2.0.119", true), {14, 60}, false, 1},
        {customerFor(14, "4.2.0.119", false), {60}, false, 2},
    };
    for (const auto& c : cases) {
        resetReading();
        // Kept by the reader across resetReading, so it must be set for each case.
        reader->setCustomerId(c.customer);
        EXPECT_TRUE(parse(file)) << c.customer.toStdString();
        // The table holds what is known in advance; module 51 is added below if this customer
        // falls inside its share.
        QList<qint32> expected = c.ids;
        // The customer was picked for module 14 only. The bucket also depends on the module and
        // version, so the answer for 51 has to be computed.
        const bool selfIn
            = Rollout::offered(Rollout::bucket(c.customer, 51, StrToSimpleVersion(QStringLiteral("1.0.0.4"))), 10);
        if (selfIn) {
            // Goes before 60 to keep the order of the file: {14, 60} becomes {14, 51, 60}.
            expected.insert(expected.indexOf(60), 51);
        }
        EXPECT_EQ(ids(), expected) << c.customer.toStdString();
        EXPECT_EQ(state.NewVazaZezaduz, selfIn) << "a held-back offer of this program flags nothing";
        // All three sections are newer than what is installed, so whatever is not offered must be
        // held back. With {14, 60} expected, that is 3 - 2 = 1.
        EXPECT_EQ(reader->heldBack().size(), 3 - expected.size()) << c.customer.toStdString();
        // Holding back is a planned outcome and is reported apart from refusals.
        EXPECT_EQ(reader->skippedSections(), QStringList {});
    }
    // A customer outside the share, to check the exact wording once.
    reader->setCustomerId(customerFor(14, "4.2.0.119", false));
    resetReading();
    EXPECT_TRUE(parse(section(14, "4.2.0.119", "8.3.2024", "Rollout=10\r\n")));
    EXPECT_EQ(reader->heldBack(),
        QStringList {QStringLiteral(
            "Sekcija [14]: verzija 4.2.0.119 se uvodi postepeno (Rollout=10) i ovoj instalaciji još nije ponuđena.")});
}

TEST_F(UpdateFileReaderTest, RolloutZeroHaltsAndAnUnreadableShareOffersToNobody)
{
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7));
    install(60, QStringLiteral("6.0.0.0"), at(2024, 3, 7));
    // A customer inside a 10 % share, so a refusal below comes from the value of Rollout and not
    // from the bucket.
    reader->setCustomerId(customerFor(14, "4.2.0.119", true));
    EXPECT_TRUE(parse(section(14, "4.2.0.119", "8.3.2024", "Rollout=0\r\n") + section(60, "6.1.0.0", "8.3.2024")));
    EXPECT_EQ(ids(), QList<qint32> {60});
    // A halt counts as held back, with its own wording, because 0 is a valid share.
    EXPECT_EQ(reader->heldBack(),
        QStringList {QStringLiteral(
            "Sekcija [14]: uvođenje verzije 4.2.0.119 je zaustavljeno (Rollout=0); verzija se ne nudi.")});

    // A word, a number above 100, one below 0 and a number with a trailing sign. None of them
    // falls back to a full share.
    for (const QByteArray& value : {QByteArray("desetak"), QByteArray("150"), QByteArray("-1"), QByteArray("10 %")}) {
        resetReading();
        // The file still reads as a whole. An unreadable share costs only its section, unlike an
        // unreadable Size, which ends the reading.
        EXPECT_TRUE(parse(section(14, "4.2.0.119", "8.3.2024", "Rollout=" + value + "\r\n")));
        EXPECT_EQ(ids(), QList<qint32> {}) << value.constData();
        // Reported as a refused section and not as held back, since no valid share was given.
        EXPECT_EQ(reader->skippedSections(),
            QStringList {QStringLiteral("Sekcija [14] nije prihvaćena: Rollout: '%1' nije ceo broj od 0 do 100.")
                             .arg(QString::fromLatin1(value))});
    }
    // Full share and no key read as before, for any customer.
    for (const QByteArray& extra : {QByteArray("Rollout=100\r\n"), QByteArray()}) {
        resetReading();
        EXPECT_TRUE(parse(section(14, "4.2.0.119", "8.3.2024", extra)));
        EXPECT_EQ(ids(), QList<qint32> {14});
        EXPECT_EQ(reader->heldBack(), QStringList {});
    }
}

TEST_F(UpdateFileReaderTest, RecordsFollowFileOrderAndModule51MarksANewUpdater)
{
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7));
    install(50, QStringLiteral("3.0.0.0"), at(2024, 3, 7));
    install(51, QStringLiteral("1.0.0.3"), at(2024, 3, 7));
    install(60, QStringLiteral("6.0.0.0"), at(2024, 3, 7));
    // The order is deliberately not by number. Section 50 comes last but offers the installed
    // version, so the last record created is 51 and not the last section of the file.
    EXPECT_TRUE(parse(section(60, "6.1.0.0", "8.3.2024") + section(14, "4.2.0.119", "8.3.2024")
        + section(51, "1.0.0.4", "8.3.2024") + section(50, "3.0.0.0", "8.3.2024")));
    EXPECT_EQ(ids(), (QList<qint32> {60, 14, 51}));
    EXPECT_EQ(state.aUpdProgInfo, state.UpdProgInfoList.back().get()) << "the record created last";
    EXPECT_TRUE(state.NewVazaZezaduz);
    EXPECT_TRUE(state.ImaNovaVerzija);
}

TEST_F(UpdateFileReaderTest, Module51NotTakenLeavesTheFlagAlone)
{
    // The same version as offered below, so 51 is present in the file but not taken.
    install(51, QStringLiteral("1.0.0.4"), at(2024, 3, 7));
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7));
    EXPECT_TRUE(parse(section(51, "1.0.0.4", "8.3.2024") + section(14, "4.2.0.119", "8.3.2024")));
    EXPECT_EQ(ids(), QList<qint32> {14});
    EXPECT_FALSE(state.NewVazaZezaduz);

    // Nor does a reading clear a flag that an earlier one set.
    state.NewVazaZezaduz = true;
    // This file does not mention 51 at all. Whoever needs the flag to describe one reading must
    // clear it beforehand.
    EXPECT_TRUE(parse(section(14, "4.2.0.120", "8.3.2024")));
    EXPECT_TRUE(state.NewVazaZezaduz);
}

// Within one reading only one database entry is taken; this shows that the limit starts anew with
// the next reading.
TEST_F(UpdateFileReaderTest, ReadingAppendsAndEachReadingMayTakeADatabaseEntryAgain)
{
    install(99, QStringLiteral("2.1.0.7"), at(2024, 1, 15));
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7));
    const QString file = writeUpdateFile(section(99, "2.1.0.8", "16.1.2024") + section(14, "4.2.0.119", "8.3.2024"));
    EXPECT_TRUE(reader->ParseUpdateFile(file));
    EXPECT_TRUE(reader->ParseUpdateFile(file));
    // Nothing removes duplicates across readings: two passes over two sections give four records.
    EXPECT_EQ(ids(), (QList<qint32> {99, 14, 99, 14}));
    EXPECT_TRUE(QFile::exists(file)) << "the file is left in place";
}

TEST_F(UpdateFileReaderTest, SelectUpdateGivesInstalledValuesAlsoWhenNotTaken)
{
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7, 21, 30));
    TSimpleVersion installedVersion;
    // An arbitrary value that is neither the installed date nor NoDate, so it shows whether the
    // call wrote to it.
    TDateTime installedDate = 12345;
    // False because the versions are equal, yet both output arguments are filled; the later
    // offered date has no say in version mode.
    EXPECT_FALSE(reader->SelectUpdate(
        14, StrToSimpleVersion(QStringLiteral("4.2.0.118")), at(2030, 1, 1), installedVersion, installedDate));
    EXPECT_EQ(SimpleVersionToStr(installedVersion), QStringLiteral("4.2.0.118"));
    EXPECT_EQ(installedDate, at(2024, 3, 7, 21, 30));

    // The outputs still hold the values of module 14, so for an unknown module they must be
    // overwritten and not just left alone.
    EXPECT_FALSE(reader->SelectUpdate(
        77, StrToSimpleVersion(QStringLiteral("1.0.0.0")), at(2030, 1, 1), installedVersion, installedDate));
    EXPECT_FALSE(IsVersionSet(installedVersion));
    EXPECT_EQ(installedDate, NoDate);
}

// Many sections, long values, ignored lines up to the cap: the reading must
// go through to the end and take the offers among them. One byte more and
// the file is refused unread. Not a timing test; the figure is printed.
TEST_F(UpdateFileReaderTest, FileUpToTheCapIsReadToTheEndAndABiggerOneNotAtAll)
{
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7));
    install(60, QStringLiteral("6.0.0.0"), at(2024, 3, 7));
    const QByteArray url = "URL=http://127.0.0.1/" + QByteArray(300, 'a') + "\r\n";
    // A comment line that the reader has to pass over, to add bulk without meaning.
    const QByteArray noise = "; " + QByteArray(700, '-') + "\r\n";
    const QByteArray last = section(14, "4.2.0.119", "8.3.2024");
    // The first offer stands at the very start and the other at the very end, so both are found
    // only if nothing in between stops the reading.
    QByteArray content = section(60, "6.0.0.1", "8.3.2024");
    content.reserve(MaxUpdateFileBytes + 1);
    int id = 1000;
    // One filler section takes 1065 bytes (38 for the header and two keys, 323 for the address,
    // 704 for the comment). Stopping 2048 bytes short leaves more than 983 after the last one, so
    // the count of dashes below stays positive.
    while (content.size() + 2048 + last.size() < MaxUpdateFileBytes) {
        content += section(id++, "1.0.0.0", "1.1.2024", url + noise);
    }
    // Fills the gap exactly; the 4 stands for the "; " in front and the CRLF behind.
    content += "; " + QByteArray(MaxUpdateFileBytes - content.size() - last.size() - 4, '-') + "\r\n";
    content += last;
    // Guards the arithmetic above: the test means something only if the file is exactly at the
    // cap.
    ASSERT_EQ(content.size(), MaxUpdateFileBytes);

    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(parse(content));
    // The filler sections are counted by id; the 2 adds sections 60 and 14.
    std::printf("[ figures  ] %d sections, %lld bytes read in %lld ms\n", id - 1000 + 2,
        static_cast<long long>(content.size()), static_cast<long long>(timer.elapsed()));
    EXPECT_EQ(ids(), (QList<qint32> {60, 14}));
    EXPECT_EQ(reader->lastError(), QString());

    resetReading();
    // The extra byte is a harmless comment sign, so only the length, 8388609 against 8388608, can
    // be the reason for the refusal.
    EXPECT_FALSE(parse(content + ";"));
    EXPECT_EQ(
        reader->lastError(), QStringLiteral("Fajl sa opisom ažuriranja je prevelik (8388609 bajtova, najviše 8 MiB)"));
    EXPECT_TRUE(state.UpdProgInfoList.empty()) << "nothing of it is read";
}

// These tests insert rows that the reader looks up, so each gets its own database; in a shared one
// the rows of one test would change the results of the next.
class UpdateFileDatabaseTest : public UpdateFileFixture {
protected:
    UpdateFileDatabaseTest()
        : UpdateFileFixture(false)
    {
    }

    // CONFIG 2.1.0.7 of 15.1.2024 10:20:30; business database 3.4.5.6 of 1.2.2024 08:00.
    void loadInventoryWithDatabases()
    {
        // The inventory gets 99 from a MODUL row whose path is a folder that really exists.
        const QString documents = folder.filePath(QStringLiteral("Dokumenti"));
        ASSERT_TRUE(QDir().mkpath(documents));
        addModule(99, documents, QStringLiteral("2.1.0.7"), QDateTime(QDate(2024, 1, 15), QTime(10, 20, 30)));
        addAlias(1, QStringLiteral("1.0.0.0"), QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
        addAlias(2, QStringLiteral("3.4.5.6"), QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
        QString errorText;
        ASSERT_TRUE(inventory->LoadLocalProgInfo(state.LocalProgInfoList, errorText)) << errorText.toStdString();
        // Checks the ground the tests stand on. Module 100 has no MODUL row; it comes into the
        // list from the ALIAS rows.
        ASSERT_TRUE(HasLocalModule(state.LocalProgInfoList, 99));
        ASSERT_TRUE(HasLocalModule(state.LocalProgInfoList, 100));
    }
    static QByteArray section(qint32 id, const QByteArray& ver, const QByteArray& datVer)
    {
        return "[" + QByteArray::number(id) + "]\r\nVer=" + ver + "\r\nDatVer=" + datVer
            + "\r\nURL=http://127.0.0.1/db.zip\r\n";
    }
};

TEST_F(UpdateFileDatabaseTest, OnlyTheFirstDatabaseEntryThatPassesIsTaken)
{
    loadInventoryWithDatabases();
    struct Case {
        const char* name;
        QByteArray file;
        QStringList expected;
    };
    const QList<Case> cases {
        {"99 before 100", section(99, "2.1.0.8", "1.1.2030") + section(100, "3.5.0.0", "1.1.2030"),
            {QStringLiteral("99 2.1.0.8<-2.1.0.7")}},
        {"100 before 99", section(100, "3.5.0.0", "1.1.2030") + section(99, "2.1.0.8", "1.1.2030"),
            {QStringLiteral("100 3.5.0.0<-3.4.5.6")}},
        {"99 not newer does not use up the turn",
            section(99, "2.1.0.7", "1.1.2030") + section(100, "3.5.0.0", "1.1.2030"),
            {QStringLiteral("100 3.5.0.0<-3.4.5.6")}},
        {"a repeated section is read once, with its first values",
            section(99, "2.1.0.8", "1.1.2030") + section(100, "3.5.0.0", "1.1.2030")
                + section(99, "2.2.0.0", "1.1.2030"),
            {QStringLiteral("99 2.1.0.8<-2.1.0.7")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the list is compared here, so the flags need not be reset.
        state.UpdProgInfoList.clear();
        EXPECT_TRUE(parse(c.file));
        EXPECT_EQ(records(), c.expected);
    }
}

TEST_F(UpdateFileDatabaseTest, DateModeComparesDatabaseDates)
{
    loadInventoryWithDatabases();
    settings.CheckType = 1;
    // 100 is offered with exactly the stored second and fails despite its high version. 99 is one
    // second later than 10:20:30 and passes despite its low one.
    EXPECT_TRUE(parse(section(100, "9.0.0.0", "1.2.2024 08:00:00") + section(99, "1.0.0.0", "15.1.2024 10:20:31")));
    ASSERT_EQ(ids(), QList<qint32> {99});
    EXPECT_EQ(state.UpdProgInfoList[0]->OldDate, at(2024, 1, 15, 10, 20, 30));

    state.UpdProgInfoList.clear();
    // One second after the stored 08:00:00 is enough, now that 99 does not compete.
    EXPECT_TRUE(parse(section(100, "1.0.0.0", "1.2.2024 08:00:01")));
    ASSERT_EQ(ids(), QList<qint32> {100});
    EXPECT_EQ(state.UpdProgInfoList[0]->OldDate, at(2024, 2, 1, 8, 0));
    EXPECT_EQ(SimpleVersionToStr(state.UpdProgInfoList[0]->OldVersion), QStringLiteral("3.4.5.6"));
}

TEST_F(UpdateFileDatabaseTest, BusinessDatabaseIsAskedAtTheMomentOfReading)
{
    loadInventoryWithDatabases();
    // The database moved on after the inventory was built.
    addAlias(3, QStringLiteral("4.0.0.0"), QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    EXPECT_TRUE(parse(section(100, "3.5.0.0", "1.1.2030")));
    EXPECT_TRUE(state.UpdProgInfoList.empty()) << "the inventory's 3.4.5.6 must not be used";
    EXPECT_TRUE(parse(section(100, "4.0.0.1", "1.1.2030")));
    EXPECT_EQ(records(), QStringList {QStringLiteral("100 4.0.0.1<-4.0.0.0")});
    // The date must come from the new row as well, so that version and date describe the same
    // state.
    EXPECT_EQ(state.UpdProgInfoList[0]->OldDate, at(2024, 3, 1, 9, 0));
}

// Module 99 is not in the installed list here, which is what "without CONFIG database" means in
// this test.
TEST_F(UpdateFileDatabaseTest, WithoutConfigDatabaseVersionModeDoesNotAskTheDatabase)
{
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7));
    // A stored version that would make any lookup fail.
    addAlias(1, QStringLiteral("1.2"), QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
    const QByteArray file = section(14, "4.2.0.119", "8.3.2024") + section(100, "9.0.0.0", "1.1.2030");

    // Had the stored 1.2 been looked up, the reading would have failed; success shows that section
    // 100 was passed over before any lookup.
    EXPECT_TRUE(parse(file));
    EXPECT_EQ(ids(), QList<qint32> {14});

    // Comparing dates asks it all the same, and the bad version ends the reading.
    state.UpdProgInfoList.clear();
    settings.CheckType = 1;
    EXPECT_FALSE(parse(file));
    // 14 was taken before the failure, by its later date, and is kept like any record accepted
    // ahead of a fault.
    EXPECT_EQ(ids(), QList<qint32> {14});
}

TEST_F(UpdateFileDatabaseTest, WithoutConfigDatabaseDateModeStillTakesTheBusinessDatabase)
{
    settings.CheckType = 1;
    addAlias(1, QStringLiteral("3.4.5.6"), QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
    // Neither 99 nor 100 is in the installed list, yet the offer is taken: the installed values
    // come straight from the ALIAS row. Midnight of 2.2.2024 is later than 1.2.2024 08:00.
    EXPECT_TRUE(parse(section(100, "3.5.0.0", "2.2.2024")));
    EXPECT_EQ(records(), QStringList {QStringLiteral("100 3.5.0.0<-3.4.5.6")});
}

TEST_F(UpdateFileDatabaseTest, UnreadableStoredVersionEndsTheReading)
{
    install(14, QStringLiteral("4.2.0.118"), at(2024, 3, 7));
    // With 99 installed, version mode does ask the business database, so the two-part version 3.4
    // is met and fails.
    install(99, QStringLiteral("2.1.0.7"), at(2024, 1, 15));
    addAlias(1, QStringLiteral("3.4"), QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
    install(60, QStringLiteral("6.0.0.0"), at(2024, 3, 7));
    // 60 would be acceptable but stands after the failing section, so it must not appear.
    EXPECT_FALSE(parse(section(14, "4.2.0.119", "8.3.2024") + section(100, "9.0.0.0", "1.1.2030")
        + section(60, "6.0.0.1", "8.3.2024")));
    EXPECT_EQ(ids(), QList<qint32> {14});
    EXPECT_TRUE(state.ImaNovaVerzija);
}

TEST_F(UpdateFileDatabaseTest, MissingStoredDateIsNoDate)
{
    install(99, QStringLiteral("2.1.0.7"), at(2024, 1, 15));
    // The version is there but the date is left empty.
    addAlias(1, QStringLiteral("3.4.5.6"), QVariant());
    settings.CheckType = 1;
    // With no date to compare against, no offered date counts as later, not even 2030.
    EXPECT_TRUE(parse(section(100, "9.0.0.0", "1.1.2030")));
    EXPECT_TRUE(state.UpdProgInfoList.empty());
    settings.CheckType = 0;
    EXPECT_TRUE(parse(section(100, "9.0.0.0", "1.1.2030")));
    ASSERT_EQ(ids(), QList<qint32> {100});
    // In version mode the missing date does not prevent the offer; the record passes it on as
    // NoDate.
    EXPECT_EQ(state.UpdProgInfoList[0]->OldDate, NoDate);
}

// The whole way: program files with version resources, MODUL rows, the
// inventory built from them, and the file read against it.
TEST_F(UpdateFileDatabaseTest, OffersAreComparedWithTheBuiltInventory)
{
    // Writes a small program file with the given version in its resources and returns its path, so
    // the inventory has to read the version from the file as it would from an installed one.
    const auto program = [this](const QString& name, pe::VersionParts version) {
        pe::PeOptions options;
        options.fileVersion = version;
        QString path = folder.filePath(name);
        test::writeFile(path, pe::buildPe(options));
        return path;
    };
    addModule(14, program(QStringLiteral("Listograf.exe"), {4, 2, 0, 118}));
    addModule(51, program(QStringLiteral("VazaZezaduz.exe"), {1, 0, 0, 3}));
    addModule(60, program(QStringLiteral("FIBS.exe"), {6, 0, 0, 0}));
    // A MODUL row whose file does not exist; its offer below must give no record.
    addModule(120, folder.filePath(QStringLiteral("nema/Nema.exe")));
    // After the rows and files above, because the inventory is built from what exists at this
    // moment.
    loadInventoryWithDatabases();

    // Three of the six fall away: 60 has the same version, 120 has no file, and 99 is newer but
    // comes after 100, which has taken the one place for databases.
    EXPECT_TRUE(parse(section(100, "3.5.0.0", "1.1.2030") + section(14, "4.2.0.119", "1.1.2030")
        + section(60, "6.0.0.0", "1.1.2030") + section(120, "1.0.0.0", "1.1.2030") + section(99, "2.1.0.8", "1.1.2030")
        + section(51, "1.0.0.4", "1.1.2030")));
    EXPECT_EQ(records(),
        (QStringList {QStringLiteral("100 3.5.0.0<-3.4.5.6"), QStringLiteral("14 4.2.0.119<-4.2.0.118"),
            QStringLiteral("51 1.0.0.4<-1.0.0.3")}));
    EXPECT_TRUE(state.NewVazaZezaduz);
    EXPECT_TRUE(state.ImaNovaVerzija);
    // 51 is both the last section of the file and the last record created, so the pointer must
    // lead to it.
    EXPECT_EQ(state.aUpdProgInfo->Modul, 51);
    EXPECT_EQ(state.aUpdProgInfo->URL, QStringLiteral("http://127.0.0.1/db.zip"));
}

} // namespace
} // namespace vz
