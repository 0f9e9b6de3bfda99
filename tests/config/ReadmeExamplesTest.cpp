/*
 * Runs the configuration examples printed in the README through the program's own readers, so the
 * documentation cannot drift from what the code accepts. Each block is cut out of the text, sorted
 * into update description or installation file, written to a temporary file and parsed. The checks
 * then look for values that swallowed a comment or stray blanks, and compare some settings with
 * the printed text. An edit to the README alone can therefore make this test fail.
 */
#include "ConfigFixture.h"
#include "config/Inventory.h"
#include "config/LoadedSettings.h"
#include "discovery/UpdateFileReader.h"
#include "support/UpdateOffer.h"
#include "support/WholeNumber.h"

#include <QLocale>
#include <QRegularExpression>

namespace vz {
namespace {

using test::ConfigFixture;

// The ```ini blocks of the README, as printed.
QStringList iniBlocksOfTheReadme()
{
    // The path is fixed when the test is compiled, so the source tree must still be in place when
    // it runs.
    const QString readme = QString::fromUtf8(test::readAll(QStringLiteral(VZ_SOURCE_DIR "/README.md")));
    QStringList blocks;
    QString block;
    bool inside = false;
    for (const QString& line : readme.split(QLatin1Char('\n'))) {
        // The opening fence must be exactly this once trimmed; a fence with further words after
        // "ini" is not picked up. Any line starting with a fence closes the block, and a block
        // that is never closed is dropped.
        if (!inside && line.trimmed() == QStringLiteral("```ini")) {
            inside = true;
            block.clear();
        } else if (inside && line.trimmed().startsWith(QStringLiteral("```"))) {
            inside = false;
            blocks << block;
        } else if (inside) {
            // The line goes in untrimmed, so indents and trailing comments reach the readers just
            // as a user would copy them.
            block += line + QLatin1Char('\n');
        }
    }
    return blocks;
}

// Sections named by a module id make an update description file; any other
// block is an installation file.
bool isUpdateDescription(const QString& block)
{
    // The multiline option lets the match start at any line, so comments above the first section
    // do no harm. Only that first section decides: [14] makes an update description, [Unattended]
    // or no section at all an installation file.
    static const QRegularExpression section(
        QStringLiteral("^\\s*\\[([^\\]]*)\\]"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch first = section.match(block);
    return first.hasMatch() && parseWholeNumber(first.captured(1)).has_value();
}

// A value that carries a comment or blanks from the line it was written on.
bool hasSomethingGlued(const QString& value)
{
    // A mark counts as a comment at the start of the value or after a blank. "update.txt ; note"
    // is caught, while "page#part" passes as a legitimate value.
    static const QRegularExpression comment(QStringLiteral("(^|\\s)[;#]"));
    return value != value.trimmed() || value.contains(comment);
}

// Takes from the fixture the temporary folder and the data module that Inventory needs.
class ReadmeExamples : public ConfigFixture { };

TEST_F(ReadmeExamples, EveryIniBlockReadsAsPrinted)
{
    const QStringList blocks = iniBlocksOfTheReadme();
    ASSERT_FALSE(blocks.isEmpty());
    int installationFiles = 0;
    for (const QString& block : blocks) {
        // Prints the whole block with any failure, since the loop gives no other hint which
        // example is at fault.
        SCOPED_TRACE(block.toStdString());
        const QString path = folder.filePath(QStringLiteral("example.ini"));
        test::writeFile(path, block.toUtf8());
        if (isUpdateDescription(block)) {
            // Set against an installation older than anything offered, so every section makes a record.
            UpdateOffer state;
            LoadedSettings loaded;
            loaded.CheckType = 0;
            static const QRegularExpression section(
                QStringLiteral("^\\s*\\[(\\d+)\\]"), QRegularExpression::MultilineOption);
            for (const QRegularExpressionMatch& match : section.globalMatch(block)) {
                const qint32 id = match.captured(1).toInt();
                state.LocalProgInfoList.append(
                    {QStringLiteral("/opt/erp/%1").arg(id), id, StrToSimpleVersion(QStringLiteral("0.1.0.0")), 0});
            }
            // A fixed locale keeps the reading of dates independent of the machine that runs the
            // test.
            const RegionalSettings serbian = RegionalSettings::fromLocale(QLocale(QStringLiteral("sr_Latn_RS")));
            const Inventory inventory(*dm, serbian);
            UpdateFileReader reader(state, loaded, inventory, serbian);
            // Being readable is not enough: offers and held back sections together must equal the
            // installed entries made above. With two sections, one offer and one held back pass,
            // but one offer alone fails and prints the skipped sections.
            ASSERT_TRUE(reader.ParseUpdateFile(path)) << "the update description file example is unreadable";
            // A section with a rollout share may hold this installation back; it is still read.
            ASSERT_EQ(state.UpdProgInfoList.size() + static_cast<size_t>(reader.heldBack().size()),
                static_cast<size_t>(state.LocalProgInfoList.size()))
                << reader.skippedSections().join(QLatin1Char('\n')).toStdString();
            for (const auto& offer : state.UpdProgInfoList) {
                EXPECT_FALSE(hasSomethingGlued(offer->URL)) << offer->URL.toStdString();
                EXPECT_TRUE(IsDateSet(offer->Date));
            }
            continue;
        }
        // Reached by installation files alone, as the branch above ends with continue.
        ++installationFiles;
        const InstallSettings read = InstallSettings::fromFile(path);
        const QString values[] = {read.server, read.database, read.user, read.passwordFile, read.defaultUpdaterPath,
            read.defaultListografPath};
        for (const QString& value : values) {
            EXPECT_FALSE(hasSomethingGlued(value)) << value.toStdString();
        }
        // A blank inside a host would mean that the list was split wrongly or that a comment stuck
        // to its last entry.
        for (const QString& host : read.pingList()) {
            EXPECT_FALSE(host.contains(QRegularExpression(QStringLiteral("\\s")))) << host.toStdString();
        }
        // The unattended policy as printed: the window and the interval read back.
        EXPECT_TRUE(read.unattendedError.isEmpty()) << read.unattendedError.toStdString();
        // Captures up to the first blank, so a trailing comment is left out. The result is
        // compared with text(), so the README has to print the window in that same form, without
        // blanks around the hyphen.
        static const QRegularExpression window(QStringLiteral("^Window=(\\S+)"), QRegularExpression::MultilineOption);
        if (const QRegularExpressionMatch printedWindow = window.match(block); printedWindow.hasMatch()) {
            ASSERT_TRUE(read.unattended.window.has_value());
            EXPECT_EQ(read.unattended.window->text(), printedWindow.captured(1));
        }
        static const QRegularExpression digest(QStringLiteral("RequireDigest\\s*=\\s*([01])"));
        const QRegularExpressionMatch printed = digest.match(block);
        // Compared only where the block prints the key with 0 or 1; other blocks leave the default
        // unchecked.
        if (printed.hasMatch()) {
            EXPECT_EQ(read.requireDigest, printed.captured(1) == QStringLiteral("1"));
        }
    }
    // Fails if every block was taken for an update description, in which case none of the
    // installation checks would have run.
    EXPECT_GT(installationFiles, 0);
}

} // namespace
} // namespace vz
