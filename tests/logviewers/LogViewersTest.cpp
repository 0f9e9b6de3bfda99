/*
 * Shows updater and Listograf logs through LogViewers and checks what the page widgets hold
 * afterwards. The newest updater log goes into a grid, a Listograf log into a plain text box, and
 * each page has a label for the path. Many tests show a good log first and then a missing or
 * broken one, because nothing of the earlier log may remain. A missing log clears the path as
 * well, while a broken updater log keeps it, so the user can see which file is meant.
 */
#include "LogViewersFixture.h"

#include "support/Win1250.h"

#include <QDir>
#include <QFile>

#include <functional>

namespace vz {
namespace {

using LogViewersTest = test::LogViewersFixture;

const QString NoData = QStringLiteral("< Nema podataka za prikaz >");

TEST_F(LogViewersTest, UpdaterLogShownWithItsPath)
{
    const QString path = putUpdaterLogFromData(QStringLiteral("zovarir_ok.txt"));
    Label1->show(); // left over from an earlier run
    viewers->ShowUpdaterLog();
    EXPECT_EQ(lblUpdaterLogFile->text(), path);
    EXPECT_FALSE(Label1->isVisible());
    EXPECT_EQ(grid->topLevelItemCount(), 2);
}

TEST_F(LogViewersTest, NewestUpdaterLogIsShown)
{
    // The older log is one that gives no rows at all, as BrokenUpdaterLog checks, so the two rows
    // below can only come from the newer one.
    putUpdaterLogFromData(QStringLiteral("binary.txt"), QTime(9, 0, 0));
    const QString newest = putUpdaterLogFromData(QStringLiteral("zovarir_ok.txt"), QTime(10, 0, 0));
    viewers->ShowUpdaterLog();
    EXPECT_EQ(lblUpdaterLogFile->text(), newest);
    EXPECT_EQ(grid->topLevelItemCount(), 2);
}

TEST_F(LogViewersTest, NoUpdaterLogShowsNoData)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    // Each step runs after the earlier log has been deleted, so the folder holds no log file by
    // then.
    const Case cases[] = {
        {"no folder", [] {}},
        {"only a folder named .txt",
            [this] { QDir().mkpath(QDir(updaterLogFolder).filePath(QStringLiteral("a.txt"))); }},
        {"no program path", [this] { state.UpdaterPath.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier run's log, then the case.
        const QString earlier = putUpdaterLogFromData(QStringLiteral("zovarir_ok.txt"));
        viewers->ShowUpdaterLog();
        // Makes sure there are rows to remove; an empty grid afterwards would otherwise prove
        // nothing.
        ASSERT_EQ(grid->topLevelItemCount(), 2);
        QFile::remove(earlier);
        c.prepare();

        viewers->ShowUpdaterLog();
        EXPECT_TRUE(Label1->isVisible());
        EXPECT_EQ(Label1->text(), NoData);
        EXPECT_EQ(lblUpdaterLogFile->text(), QString());
        EXPECT_EQ(grid->topLevelItemCount(), 0) << "no row of the earlier log";
        EXPECT_EQ(grid->headerItem()->text(1), QString());
        // Undoes the case that clears the path, so that a case added after it can again show its
        // earlier log.
        state.UpdaterPath = folder.filePath(QStringLiteral("Programi/Zovarir/Zovarir.exe"));
    }
    EXPECT_TRUE(test::saveScreenshot(updaterPage, QStringLiteral("vz-viewers-updater-nodata")));
}

// The shared fixture is a plain test class, so the parameter comes in through WithParamInterface
// instead of TestWithParam.
class BrokenUpdaterLog : public test::LogViewersFixture, public ::testing::WithParamInterface<const char*> { };

TEST_P(BrokenUpdaterLog, ShowsNoDataAndKeepsThePath)
{
    // The good log is stamped an hour before the broken one. It fills the grid first, and the
    // broken one then counts as the newest.
    putUpdaterLogFromData(QStringLiteral("zovarir_ok.txt"), QTime(9, 0, 0));
    viewers->ShowUpdaterLog();
    ASSERT_EQ(grid->topLevelItemCount(), 2);

    const QString path = putUpdaterLogFromData(QString::fromLatin1(GetParam()), QTime(10, 0, 0));
    viewers->ShowUpdaterLog();
    EXPECT_TRUE(Label1->isVisible());
    EXPECT_EQ(lblUpdaterLogFile->text(), path) << "which file would not show";
    EXPECT_EQ(grid->topLevelItemCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(DataFiles, BrokenUpdaterLog,
    ::testing::Values("empty.txt", "no_size_line.txt", "size_not_numbers.txt", "size_without_comma.txt",
        "size_zero.txt", "size_negative.txt", "size_too_large.txt", "cell_without_commas.txt",
        "cell_position_not_number.txt", "width_not_number.txt", "binary.txt", "too_few_columns.txt"),
    [](const ::testing::TestParamInfo<const char*>& tested) {
        // A test name can't contain a dot, so the extension is cut off: "size_zero.txt" becomes
        // "size_zero".
        std::string name = tested.param;
        return name.substr(0, name.find('.'));
    });

TEST_F(LogViewersTest, ListografLogInWindows1250)
{
    const QString text = QStringLiteral("Listograf - ažuriranje izveštaja\r\nIzveštaj Faktura.lst: ažuriran\r\n"
                                        "Greška: izveštaj Čekovi.lst nije nađen\r\n");
    const QString path = putLog(listografLogFolder, QStringLiteral("Listograf_070313.txt"), toAnsi(text));
    viewers->ShowListografLog();
    // The text box gives its lines back with a plain \n, whatever line ends the file has.
    EXPECT_EQ(Memo1->toPlainText(),
        QStringLiteral("Listograf - ažuriranje izveštaja\nIzveštaj Faktura.lst: ažuriran\n"
                       "Greška: izveštaj Čekovi.lst nije nađen\n"));
    // The tool tip holds the full path even when the label has room for only part of it.
    EXPECT_EQ(lblListografLogFile->toolTip(), path);
    const int width = lblListografLogFile->contentsRect().width();
    EXPECT_LE(lblListografLogFile->fontMetrics().horizontalAdvance(lblListografLogFile->text()), width);
    // Whether the path fits depends on the font and on where the temporary folder lies, so both
    // outcomes are accepted. When it is cut, the file name at the end must survive.
    if (lblListografLogFile->fontMetrics().horizontalAdvance(path) > width) {
        EXPECT_TRUE(lblListografLogFile->text().contains(QChar(0x2026))) << "cut with an ellipsis";
        EXPECT_TRUE(lblListografLogFile->text().endsWith(QStringLiteral("Listograf_070313.txt")));
    } else {
        EXPECT_EQ(lblListografLogFile->text(), path);
    }
    EXPECT_TRUE(test::saveScreenshot(listografPage, QStringLiteral("vz-viewers-listograf")));
}

TEST_F(LogViewersTest, ListografLogWithByteOrderMark)
{
    // The mark selects UTF-8 here and must not show up as a character of the text.
    putLog(listografLogFolder, QStringLiteral("a.txt"), QByteArray("\xEF\xBB\xBF") + QStringLiteral("Čačak").toUtf8());
    viewers->ShowListografLog();
    EXPECT_EQ(Memo1->toPlainText(), QStringLiteral("Čačak"));
}

TEST_F(LogViewersTest, MissingListografLogLeavesNothingOfTheEarlierOne)
{
    const QString earlier = putLog(listografLogFolder, QStringLiteral("a.txt"), QByteArray("Stari izvestaj\r\n"));
    viewers->ShowListografLog();
    ASSERT_EQ(Memo1->toPlainText(), QStringLiteral("Stari izvestaj\n"));

    QFile::remove(earlier);
    viewers->ShowListografLog();
    // This page has no separate label for the message, so it stands in the text box itself, below
    // two empty lines.
    EXPECT_EQ(Memo1->toPlainText(), QStringLiteral("\n\n< Nema podataka za prikaz >"));
    EXPECT_EQ(lblListografLogFile->text(), QString());

    // A folder named like a log is no log either.
    QDir().mkpath(QDir(listografLogFolder).filePath(QStringLiteral("b.txt")));
    viewers->ShowListografLog();
    EXPECT_EQ(Memo1->toPlainText(), QStringLiteral("\n\n< Nema podataka za prikaz >"));
}

} // namespace
} // namespace vz
