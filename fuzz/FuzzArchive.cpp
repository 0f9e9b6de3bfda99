#include "FuzzSupport.h"

#include "run/install/ArchiveExtractor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vz::fuzz::check;

// <root>/archive and <root>/a/b/target: whatever lands beside the target, in
// a folder above it or in the archive is a way out of the folder.
struct Setup {
    QString root = vz::fuzz::workFolder(QStringLiteral("archive"));
    QString archive = root + QStringLiteral("/archive");
    QString outer = root + QStringLiteral("/a");
    QString target = outer + QStringLiteral("/b/target");

    Setup()
    {
        // A file above 8 MiB (a packed bomb) fails to be written instead of
        // filling the disk; the extractor must take that as an error.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {8 << 20, 8 << 20};
        check(setrlimit(RLIMIT_FSIZE, &limit) == 0, "the file size limit is set");
    }
};

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool isInside(const QString& root, const QString& path)
{
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

// What the link says, taken from the link's folder.
QString linkText(const QString& path)
{
    char buffer[PATH_MAX];
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    check(size >= 0, "a link can be read");
    const QString text = QFile::decodeName(QByteArray(buffer, size));
    return text.startsWith(QLatin1Char('/')) ? text : QFileInfo(path).path() + QLatin1Char('/') + text;
}

// Nothing beside the way down to the target, the archive as it was, and no
// link below the target that leads out of it, by its text or on the disk.
void checkNothingLeftTheTarget(const Setup& setup, const QByteArray& input)
{
    check(entries(setup.root) == QStringList({QStringLiteral("a"), QStringLiteral("archive")}),
        "nothing is written beside the folder above the target");
    check(entries(setup.outer) == QStringList(QStringLiteral("b")), "nothing is written two folders above the target");
    check(entries(setup.outer + QStringLiteral("/b")) == QStringList(QStringLiteral("target")),
        "nothing is written beside the target");
    const QFileInfo targetInfo(setup.target);
    check(targetInfo.isDir() && !targetInfo.isSymLink(), "the target stays a folder");
    QFile archive(setup.archive);
    check(archive.open(QIODevice::ReadOnly) && archive.readAll() == input, "the archive is not written");
    struct stat archiveStat { };
    check(::stat(QFile::encodeName(setup.archive).constData(), &archiveStat) == 0, "the archive is there");

    const QString root = targetInfo.canonicalFilePath();
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isSymLink()) {
            check(isInside(root, QDir::cleanPath(linkText(path))), "a link's text leads below the target");
            const QString real = info.canonicalFilePath();
            check(real.isEmpty() || isInside(root, real), "a link leads below the target on the disk");
            continue;
        }
        struct stat fileStat { };
        if (::lstat(QFile::encodeName(path).constData(), &fileStat) == 0) {
            check(fileStat.st_ino != archiveStat.st_ino || fileStat.st_dev != archiveStat.st_dev,
                "no hard link to a file outside");
        }
    }
}

void makeWritable(const QString& folder)
{
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
        QDirIterator::Subdirectories);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    while (it.hasNext()) {
        QFile::setPermissions(it.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

} // namespace

// The format is told by the 7z signature, as the package's address would tell it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Setup setup;
    const QByteArray input = vz::fuzz::bytes(data, size);
    {
        QFile archive(setup.archive);
        check(archive.open(QIODevice::WriteOnly | QIODevice::Truncate) && archive.write(input) == input.size(),
            "the archive is written");
    }
    check(QDir().mkpath(setup.target), "the target is made");
    const auto format = input.startsWith(QByteArrayView("7z\xBC\xAF\x27\x1C", 6))
        ? vz::ArchiveExtractor::Format::SevenZip
        : vz::ArchiveExtractor::Format::Zip;
    try {
        vz::ArchiveExtractor extractor(setup.archive, format);
        extractor.extractAll(setup.target,
            [](const QString&, const QString& reason) { check(!reason.isEmpty(), "a refused entry is explained"); });
    } catch (const vz::ArchiveError& error) {
        check(!error.message().isEmpty(), "a failure is explained");
    }
    checkNothingLeftTheTarget(setup, input);
    makeWritable(setup.outer);
    check(QDir(setup.outer).removeRecursively(), "the unpacked files are removed");
    return 0;
}
