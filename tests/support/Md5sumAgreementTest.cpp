/*
 * Compares the MD5 code with the system's md5sum program, which serves as an independent
 * reference. Each test writes its inputs to temporary files, computes its own digests, then has
 * md5sum hash all the files in one call and compares the two lists by position. Both lists must
 * therefore keep the order of the paths, and md5sum must be found on the search path.
 */
#include "common/QStringPrinter.h"
#include "support/MessageDigest5.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <random>
#include <vector>

namespace vz {
namespace {

// Lower-case digests printed by the system's md5sum, one per file, in order.
QStringList md5sumOf(const QStringList& paths)
{
    QProcess process;
    process.start(QStringLiteral("md5sum"), paths);
    // waitForFinished is also false when the program could not be started. The 60 seconds cover
    // the whole batch, and the empty list returned on failure stops the caller at its size check,
    // before it indexes anything.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "md5sum failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    QStringList digests;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty()) {
            // Each output line is the digest, a separator and the path; the first 32 characters
            // are the digest.
            digests << QString::fromLatin1(line.left(32));
        }
    }
    return digests;
}

TEST(MD5, AgreesWithMd5sumOnRandomInputs)
{
    // Most sizes sit around padding and block limits. 55 bytes plus the 80h byte and the 8-byte
    // count fill exactly one 64-byte block, while 56 bytes need a second one; 119 and 120 repeat
    // this one block later.
    const std::vector<qsizetype> sizes = {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 121, 127, 128, 129, 191, 192, 500,
        1000, 1023, 1024, 4095, 4096, 4097, 10000, 65535, 65536, 65537, 100000, 131072, 199999, 204800};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // The fixed seed repeats the same data and chunk sizes on each run with the same standard
    // library, so a failure can be reproduced.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> chunkSize(1, 5000);

    QStringList paths;
    QStringList ours;
    for (const qsizetype size : sizes) {
        QByteArray data(size, '\0');
        for (char& c : data) {
            c = static_cast<char>(byte(rng));
        }
        const QString path = dir.filePath(QStringLiteral("input-%1.bin").arg(size));
        test::writeFile(path, data);
        paths << path;

        // Random chunk sizes exercise every way a block can be split across calls.
        const std::shared_ptr<IMD5> md5 = CreateMD5();
        // The step is the size of the piece actually cut, as mid shortens the last one. For size 0
        // the loop does not run, so that digest is completed without any Update.
        for (qsizetype pos = 0; pos < data.size();) {
            const QByteArray piece = data.mid(pos, chunkSize(rng));
            md5->Update(piece, static_cast<quint32>(piece.size()));
            pos += piece.size();
        }
        // AsString gives upper-case digits, md5sum lower-case ones.
        ours << md5->AsString().toLower();
    }

    const QStringList theirs = md5sumOf(paths);
    ASSERT_EQ(theirs.size(), ours.size());
    for (qsizetype i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i], theirs[i]) << "size " << sizes[static_cast<std::size_t>(i)];
    }
}

TEST(MD5, TextDigestIsLowerCaseMd5OfUtf8)
{
    const QStringList texts = {
        QString(),
        QStringLiteral("[] New version: db update"),
        QStringLiteral("[7] New version: end"),
        QStringLiteral("Ažuriranje poslovnog sistema je završeno."),
        QStringLiteral("ČĆŽŠĐ čćžšđ"),
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    QStringList paths;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("text-%1.txt").arg(i));
        test::writeFile(path, texts[i].toUtf8());
        paths << path;
    }

    const QStringList theirs = md5sumOf(paths);
    ASSERT_EQ(theirs.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // No toLower here: the lower case of GetTextDigest is part of what is checked.
        EXPECT_EQ(GetTextDigest(texts[i]), theirs[i]) << texts[i].toStdString();
    }
    EXPECT_EQ(
        GetTextDigest(QStringLiteral("[] New version: db update")), QStringLiteral("12bf61aeb66e3b2d13ed6a29bbdbb7f9"));
}

} // namespace
} // namespace vz
