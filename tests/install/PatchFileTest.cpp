/*
 * Rebuilds a file from a reference and a zstd patch and checks both outcomes of PatchFile::apply:
 * the exact new bytes, or a PatchError with its reason and no output. The fixture gives a test its
 * own temporary folder with the reference in it; the patch is written there, directly or through
 * refusal(), before it is applied. That helper turns the exception into text the tests can
 * compare. The last test ties the output's name to InstallFiles, whose recovery has to find it
 * after a killed run.
 */
#include "InstallTestSupport.h"

#include "common/TestHelpers.h"
#include "run/install/InstallFiles.h"
#include "run/install/PatchFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vz::test {
namespace {

// GoogleTest builds a new fixture for each test, so no patch or output carries over from one test
// to the next.
class PatchFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a valid folder the paths below would point elsewhere, so the test stops before
        // it writes anything.
        ASSERT_TRUE(folder.isValid());
        writeFile(reference, older);
    }
    // The reason of the refusal; the output must then not exist.
    QString refusal(const QByteArray& patchBytes, qint64 maxOutput = -1, const QString& out = {})
    {
        // The patch is written before apply runs, so a test that passes the patch's own path as
        // the target still starts with an intact patch.
        writeFile(patch, patchBytes);
        const QString target = out.isEmpty() ? output : out;
        try {
            PatchFile::apply(reference, patch, target, maxOutput);
        } catch (const PatchError& error) {
            // Absence is checked just for the default output; the other targets tests pass in are
            // names that exist beforehand and must survive.
            EXPECT_FALSE(QFileInfo::exists(target) && target == output) << "a refused patch left its output";
            return QString::fromUtf8(error.what());
        }
        // No exception gives an empty string, which callers take as a failed expectation.
        return {};
    }
    // Hidden files are listed too, since the output's name starts with a dot and would otherwise
    // go unnoticed.
    QStringList folderContent() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    // Members are initialised in the order of declaration: the paths need the folder, and the
    // newer bytes are derived from the older ones, so the order must stay.
    QTemporaryDir folder;
    QString reference = folder.filePath(QStringLiteral("Merkantor.exe"));
    QString patch = folder.filePath(QStringLiteral("zakrpa.zst"));
    QString output = folder.filePath(QStringLiteral(".~vznovi.new"));
    QByteArray older = randomBytes(1 << 20);
    QByteArray newer = changedInPlaces(older, 4, 2000);
};

TEST_F(PatchFileTest, RebuildsTheNewFileAndLeavesTheReferenceAlone)
{
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "size declared" : "size not declared");
        // The first round leaves its output behind, and a name already in use is refused.
        QFile::remove(output);
        const QByteArray bytes = makePatch(older, newer, declared);
        // The content is about 1 MiB of random bytes, which hardly compress by themselves; a patch
        // under 20000 bytes shows that the reference is really used.
        EXPECT_LT(bytes.size(), 20000);
        writeFile(patch, bytes);

        // The limit is inclusive: exactly the new file's size passes here, while one byte less is
        // refused in the broken-patch cases.
        PatchFile::apply(reference, patch, output, newer.size());

        EXPECT_EQ(readAll(output), newer);
        EXPECT_EQ(readAll(reference), older);
    }
}

// The command-line tool's own `--patch-from` output is read the same way.
TEST_F(PatchFileTest, PatchMadeByTheZstdCommandIsApplied)
{
    const QString newFile = folder.filePath(QStringLiteral("novi"));
    writeFile(newFile, newer);
    QProcess zstd;
    zstd.start(QStringLiteral("zstd"),
        {QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("--patch-from=") + reference, newFile,
            QStringLiteral("-o"), patch});
    // Also fails when the zstd command can't be started, so the exit code is read just for a
    // process that ended within a minute.
    ASSERT_TRUE(zstd.waitForFinished(60000)) << zstd.errorString().toStdString();
    ASSERT_EQ(zstd.exitCode(), 0) << zstd.readAllStandardError().toStdString();

    PatchFile::apply(reference, patch, output);

    EXPECT_EQ(readAll(output), newer);
}

// Whatever is wrong with a patch or with the installed file, the patch is
// refused with its reason and nothing is left at the output's name.
TEST_F(PatchFileTest, BrokenPatchOrForeignReferenceLeavesNoOutput)
{
    const QByteArray good = makePatch(older, newer);
    QByteArray flipped = good;
    // XOR with a nonzero mask guarantees that the byte really changes.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
    // windowLog 31 with a mantissa of 1: 2.25 GiB, and windowLog 32.
    const QByteArray hugeWindow = QByteArray::fromHex("28b52ffd00a9") + QByteArray(16, '\0');
    const QByteArray hugerWindow = QByteArray::fromHex("28b52ffd00b0") + QByteArray(16, '\0');
    // A limit of -1 sets no output limit of the case's own, yet the 2048 MiB ceiling on the window
    // still holds. The size limit is tried twice because a patch without a declared size can be
    // caught only by what it produces, hence the different message.
    const struct {
        const char* name;
        QByteArray patch;
        QByteArray reference; // empty: the one the patch was made against
        qint64 maxOutput;
        QString reason; // a part of the refusal
    } cases[] = {
        {"a byte changed", flipped, {}, -1, QStringLiteral("oštećena")},
        {"cut short", good.left(good.size() - 7), {}, -1, QStringLiteral("nepotpuna")},
        {"cut after the header", good.left(12), {}, -1, QStringLiteral("nepotpuna")},
        {"empty", QByteArray(), {}, -1, QStringLiteral("nije zstd zapis")},
        {"not zstd", QByteArray("MZ this is a program, not a patch"), {}, -1, QStringLiteral("nije zstd zapis")},
        {"bytes after its end", good + "x", {}, -1, QStringLiteral("posle svog kraja")},
        {"two frames", good + good, {}, -1, QStringLiteral("posle svog kraja")},
        {"installed file changed locally", good, changedInPlaces(older, 1, 64), -1, QStringLiteral("kontrolni zbir")},
        {"installed file of another version", good, randomBytes(older.size()), -1, QStringLiteral("kontrolni zbir")},
        {"output above the limit", good, {}, newer.size() - 1, QStringLiteral("više od dozvoljenih")},
        {"output above the limit, its size not declared", makePatch(older, newer, false), {}, newer.size() - 1,
            QStringLiteral("obnovljeni fajl prelazi dozvoljenih %1 bajtova").arg(newer.size() - 1)},
        {"window above 2 GiB", hugeWindow, {}, -1, QStringLiteral("najviše 2048 MiB")},
        {"window of 4 GiB", hugerWindow, {}, -1, QStringLiteral("najviše 2048 MiB")},
        // Six bytes asking for 128 MiB to rebuild a file of at most 4 KiB from a small one.
        {"window far above the output's limit", QByteArray::fromHex("28b52ffd0088") + QByteArray(16, '\0'), {}, 4096,
            QStringLiteral("zakrpa traži prozor od 128 MiB, a dozvoljeno je najviše ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten every round, because an earlier case may have left a foreign reference in
        // place.
        writeFile(reference, c.reference.isEmpty() ? older : c.reference);
        const QString reason = refusal(c.patch, c.maxOutput);
        EXPECT_TRUE(reason.contains(c.reason)) << reason.toStdString();
        EXPECT_FALSE(QFileInfo::exists(output));
        // The exact listing also catches a temporary left under some other name.
        EXPECT_EQ(folderContent(), (QStringList {QStringLiteral("Merkantor.exe"), QStringLiteral("zakrpa.zst")}));
    }
}

// The rebuilt file never takes the installed file's name, nor any name in use.
TEST_F(PatchFileTest, OutputIsAlwaysANewNameBesideTheReference)
{
    const QByteArray good = makePatch(older, newer);
    const QString link = folder.filePath(QStringLiteral("veza"));
    ASSERT_TRUE(QFile::link(reference, link));
    // Four names that exist: the reference itself, another spelling of its path, a symbolic link
    // to it, and the patch. Comparing path strings would miss the second and third, and writing
    // through the link would overwrite the reference.
    for (const QString& out : {reference, folder.filePath(QStringLiteral("./Merkantor.exe")), link, patch}) {
        SCOPED_TRACE(out.toStdString());
        EXPECT_FALSE(refusal(good, -1, out).isEmpty());
        EXPECT_EQ(readAll(reference), older);
        EXPECT_EQ(readAll(patch), good);
    }
}

// A run killed while it rebuilds leaves its output under a name the next
// start's recovery removes.
TEST_F(PatchFileTest, OutputNameBesideTheModuleIsOneTheRecoveryRemoves)
{
    const QString name = InstallFiles::hiddenNewName(reference);
    EXPECT_EQ(QFileInfo(name).absolutePath(), QFileInfo(reference).absolutePath());
    // A second call gives a different name, so a leftover doesn't block the next attempt.
    EXPECT_NE(name, InstallFiles::hiddenNewName(reference));
    writeFile(patch, makePatch(older, newer));
    PatchFile::apply(reference, patch, name);
    // The exact list shows that recovery picks up the output but neither the reference nor the
    // patch lying beside it.
    EXPECT_EQ(InstallFiles::leftoverTemporaries(folder.path()), QStringList {name});
}

} // namespace
} // namespace vz::test
