/*
 * Calls createTempFileName repeatedly in a throwaway folder and checks both the returned path and
 * the file it leaves on disk, since the call is expected to create the file and not merely invent
 * a name.
 */
#include "support/TempFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vz {
namespace {

bool isTempName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^~[0-9A-F]+\\.tmp$"));
    return pattern.match(name).hasMatch();
}

TEST(createTempFileName, MakesNewEmptyPrivateFilesWithDistinctNames)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QSet<QString> names;
    // Enough calls in quick succession to expose names that repeat.
    for (int i = 0; i < 300; ++i) {
        const QFileInfo info(createTempFileName(folder.path()));
        ASSERT_TRUE(info.isFile());
        EXPECT_EQ(info.size(), 0);
        EXPECT_TRUE(isTempName(info.fileName())) << info.fileName().toStdString();
        // Only the group and other bits are masked in; the owner's bits are not checked.
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
        names.insert(info.fileName());
    }
    EXPECT_EQ(names.size(), 300);
    // Counted on disk too, so a stray extra file would show.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 300);
}

TEST(createTempFileName, OtherPrefixIsKept)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_TRUE(QFileInfo(createTempFileName(folder.path(), QStringLiteral("upd")))
                    .fileName()
                    .startsWith(QStringLiteral("upd")));
}

} // namespace
} // namespace vz
