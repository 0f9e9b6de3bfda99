#include "platform/QSettingsStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace vz::test {
namespace {

// Writes the file as another program would, a little later on the clock.
void writeFromOutside(const QString& path, const QByteArray& content, int secondsLater)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
    file.close();
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    const utimbuf times {info.st_atime + secondsLater, info.st_mtime + secondsLater};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

TEST(QSettingsStoreTest, ReadsWhatIsOnDiskNowNotWhatWasCached)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("user.ini"));
    QSettingsStore store(path);
    store.writeInteger(QStringLiteral("UpdateContinue"), 1);
    ASSERT_EQ(store.readInteger(QStringLiteral("UpdateContinue"), 7), 1);

    // Another instance (or the user) clears it, then removes it.
    writeFromOutside(path, "[General]\nUpdateContinue=0\n", 2);
    EXPECT_EQ(store.readInteger(QStringLiteral("UpdateContinue"), 7), 0);
    EXPECT_TRUE(store.valueExists(QStringLiteral("UpdateContinue")));
    writeFromOutside(path, "[General]\nAutorun=1\n", 4);
    EXPECT_FALSE(store.valueExists(QStringLiteral("UpdateContinue")));
    EXPECT_EQ(store.readInteger(QStringLiteral("UpdateContinue"), 7), 7);

    // What this store writes is on disk at once, for the others.
    store.writeInteger(QStringLiteral("UpdateContinue"), 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("UpdateContinue=1"));
    EXPECT_EQ(store.readInteger(QStringLiteral("Autorun"), 0), 1);
}

} // namespace
} // namespace vz::test
