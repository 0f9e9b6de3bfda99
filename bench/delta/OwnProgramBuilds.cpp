/*
 * Builds the headless program from a copy of the source tree, first unchanged and then once for
 * each set of edits, and hands back the programs' bytes. build() leads: it copies the tree,
 * configures once, and before each later build puts the edited files back and applies the next
 * set. All steps share one build folder, so the later ones compile only what changed. Edits are
 * never written to the source tree itself. A failing step leaves its reason in m_error and ends
 * the whole build with an empty list, while cmake's output collects in build.log.
 */
#include "OwnProgramBuilds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <utility>

namespace vz::bench {

namespace {

// Returns an empty string on success, otherwise the message to show. The text or pattern must
// occur exactly once, so that an edit which no longer fits the source is reported instead of doing
// nothing or changing a second place.
QString applyEdit(const QString& root, const SourceEdit& edit)
{
    QFile file(root + QLatin1Char('/') + edit.file);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("%1 cannot be read").arg(edit.file);
    }
    QString text = QString::fromUtf8(file.readAll());
    // Closed here because the same QFile is opened again below for writing.
    file.close();
    if (edit.pattern) {
        const QRegularExpression expression(edit.before);
        auto matches = expression.globalMatch(text);
        if (!matches.hasNext()) {
            return QStringLiteral("%1 no longer matches %2").arg(edit.file, edit.before);
        }
        const QRegularExpressionMatch match = matches.next();
        if (matches.hasNext()) {
            return QStringLiteral("%1 matches %2 more than once").arg(edit.file, edit.before);
        }
        bool number = false;
        // The pattern must have two groups: the text to keep and the whole number to raise.
        const qlonglong value = match.captured(2).toLongLong(&number);
        if (!number) {
            return QStringLiteral("%1: '%2' is not a whole number").arg(edit.file, match.captured(2));
        }
        // A match ending in "VERSION 1.4.9" becomes "VERSION 1.4.10". The whole match is replaced
        // by the two groups, so a pattern with text after the second group would lose that text.
        text.replace(match.capturedStart(), match.capturedLength(), match.captured(1) + QString::number(value + 1));
    } else {
        // Needed before the replace below, which changes every occurrence it finds.
        const qsizetype count = text.count(edit.before);
        if (count != 1) {
            return QStringLiteral("%1 holds the text to change %2 times instead of once: the benchmark's edit needs "
                                  "to follow the source")
                .arg(edit.file)
                .arg(count);
        }
        text.replace(edit.before, edit.after);
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        return QStringLiteral("%1 cannot be written").arg(edit.file);
    }
    return {};
}

// What a source tree holds besides the source: build folders (ours are
// named build*, any other has a CMakeCache.txt), the repository, what the
// demo and the package build leave.
bool isLeftOut(const QFileInfo& entry, bool topLevel)
{
    const QString name = entry.fileName();
    // These names count only at the top of the tree; deeper down a folder called build* is copied
    // like any other.
    if (topLevel
        && (name.startsWith(QLatin1String("build")) || name == QLatin1String("demo-run")
            || name.startsWith(QLatin1String("obj-")) || name == QLatin1String("Log"))) {
        return true;
    }
    return name == QLatin1String(".git") || name == QLatin1String(".cache")
        || (entry.isDir() && QFileInfo::exists(entry.filePath() + QStringLiteral("/CMakeCache.txt")));
}

// Copies recursively and stops at the first failure, leaving what was copied so far. Symbolic
// links are not copied, so a link back up the tree cannot make it run in circles.
bool copyFolder(const QString& from, const QString& to, bool topLevel)
{
    if (!QDir().mkpath(to)) {
        return false;
    }
    const QFileInfoList entries
        = QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (isLeftOut(entry, topLevel)) {
            continue;
        }
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // Subfolders are passed false, which ends the top-level name rules. QFile::copy refuses an
        // existing target, so the destination has to start out empty.
        if (entry.isDir() ? !copyFolder(entry.filePath(), target, false) : !QFile::copy(entry.filePath(), target)) {
            return false;
        }
    }
    return true;
}

} // namespace

// Applies the edits in order and stops at the first message; edits made before it stay in the
// files.
QString applyEdits(const QString& root, const std::vector<SourceEdit>& edits)
{
    for (const SourceEdit& edit : edits) {
        if (QString error = applyEdit(root, edit); !error.isEmpty()) {
            return error;
        }
    }
    return {};
}

// Each entry is a complete set of edits to the original source, not an addition to the entry
// before, which is why the second repeats changedFunction. The texts to find must match the source
// to the letter, spaces included.
std::vector<Rebuild> nextReleases()
{
    const SourceEdit changedFunction {QStringLiteral("logging/status/StatusReport.cpp"),
        QStringLiteral("    if (!module.date.isEmpty()) {\n"
                       "        line += QStringLiteral(\"  (%1)\").arg(module.date);\n"
                       "    }\n"),
        QStringLiteral("    if (!module.date.isEmpty()) {\n"
                       "        line += QStringLiteral(\"  (datum %1)\").arg(module.date);\n"
                       "    } else if (module.version.isEmpty()) {\n"
                       "        line += QStringLiteral(\"  (bez verzije i datuma)\");\n"
                       "    }\n")};
    // The outermost parentheses belong to the raw string. Group 1 runs up to the second dot of the
    // version and group 2 is the last number, which applyEdit raises by one.
    const SourceEdit raisedVersion {QStringLiteral("CMakeLists.txt"),
        QStringLiteral(R"((project\(VazaZezaduz VERSION \d+\.\d+\.)(\d+))"), {}, true};
    // Only the brackets change and the text keeps its length, so the code after it has no reason
    // to move.
    const SourceEdit changedText {QStringLiteral("logging/status/StatusReport.cpp"),
        QStringLiteral("line += QStringLiteral(\"  (%1)\").arg(module.date);"),
        QStringLiteral("line += QStringLiteral(\"  [%1]\").arg(module.date);")};
    return {{QStringLiteral("own program, one function changed"),
                QStringLiteral("vazazezaduz-headless rebuilt with one function changed (a text and a line of logic)"),
                {changedFunction}},
        {QStringLiteral("own program, and the version raised"),
            QStringLiteral("the same, and the project's version raised by one"), {changedFunction, raisedVersion}},
        {QStringLiteral("own program, no code moved"),
            QStringLiteral("vazazezaduz-headless rebuilt with one text changed for one as long: what the patch costs "
                           "when no code moves"),
            {changedText}}};
}

// Only sets the paths; nothing is touched on disk until build(). m_tree is made from m_work and
// m_buildFolder from m_tree, so the class must declare them in that order.
OwnProgramBuilds::OwnProgramBuilds(QString sourceRoot, QString workFolder, int jobs)
    : m_source(std::move(sourceRoot))
    , m_work(std::move(workFolder))
    , m_tree(m_work + QStringLiteral("/source"))
    , m_buildFolder(m_tree + QStringLiteral("/build"))
    , m_jobs(jobs)
{
}

QString OwnProgramBuilds::log() const
{
    QFile file(m_work + QStringLiteral("/build.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Clears an earlier copy first, and with it the build folder inside, because copyFolder cannot
// overwrite files.
bool OwnProgramBuilds::copyTree()
{
    QDir(m_tree).removeRecursively();
    if (!copyFolder(m_source, m_tree, true)) {
        m_error = QStringLiteral("the source tree %1 cannot be copied to %2").arg(m_source, m_tree);
        return false;
    }
    return true;
}

// Puts back the files of all the rebuilds, not just the last one applied, so it need not know
// which step came before. A file named twice is simply copied twice.
bool OwnProgramBuilds::restoreEdited(const std::vector<Rebuild>& rebuilds)
{
    for (const Rebuild& rebuild : rebuilds) {
        for (const SourceEdit& edit : rebuild.edits) {
            const QString target = m_tree + QLatin1Char('/') + edit.file;
            // Removed first because QFile::copy does not replace an existing file.
            QFile::remove(target);
            if (!QFile::copy(m_source + QLatin1Char('/') + edit.file, target)) {
                m_error = QStringLiteral("%1 cannot be copied back").arg(edit.file);
                return false;
            }
        }
    }
    return true;
}

bool OwnProgramBuilds::run(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Paths below the copy are hashed relative to it, so a copy in another
    // temporary folder finds the objects of the last run.
    environment.insert(QStringLiteral("CCACHE_BASEDIR"), m_tree);
    // Keeps the current directory out of ccache's hash, which would otherwise differ with each
    // temporary folder.
    environment.insert(QStringLiteral("CCACHE_NOHASHDIR"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_tree);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Append, so that the configure step and every build stay together in one log.
    process.setStandardOutputFile(m_work + QStringLiteral("/build.log"), QIODevice::Append);
    process.start(QStringLiteral("cmake"), arguments);
    // No time limit, since a full build can take long. The exit code means something only after a
    // normal exit, so that is checked first.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("cmake %1 failed (%2)")
                      .arg(arguments.join(QLatin1Char(' ')),
                          process.error() == QProcess::FailedToStart ? QStringLiteral("cmake not found")
                                                                     : QStringLiteral("see the build output"));
        return false;
    }
    return true;
}

std::vector<QByteArray> OwnProgramBuilds::build(const std::vector<Rebuild>& rebuilds)
{
    // Covers the copy, the configuring and all builds together.
    QElapsedTimer timer;
    timer.start();
    if (!copyTree()) {
        return {};
    }
    QStringList configure {QStringLiteral("-S"), m_tree, QStringLiteral("-B"), m_buildFolder,
        QStringLiteral("-DCMAKE_BUILD_TYPE=Release"), QStringLiteral("-DVZ_BUILD_TESTS=OFF"),
        QStringLiteral("-DVZ_BUILD_BENCH=OFF"), QStringLiteral("-DVZ_BUILD_FLEET=OFF")};
    // Without ninja, cmake picks its default generator.
    if (!QStandardPaths::findExecutable(QStringLiteral("ninja")).isEmpty()) {
        configure << QStringLiteral("-G") << QStringLiteral("Ninja");
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("ccache")).isEmpty()) {
        configure << QStringLiteral("-DCMAKE_C_COMPILER_LAUNCHER=ccache")
                  << QStringLiteral("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache");
    }
    if (!run(configure)) {
        return {};
    }
    std::vector<QByteArray> programs;
    const QStringList make {QStringLiteral("--build"), m_buildFolder, QStringLiteral("-j"), QString::number(m_jobs),
        QStringLiteral("--target"), QFileInfo(programPath()).fileName()};
    // Step 0 builds the unchanged source and step n the edits of rebuilds[n - 1], so three
    // rebuilds give four programs.
    for (std::size_t step = 0; step <= rebuilds.size(); ++step) {
        if (step > 0) {
            // The assignment keeps the message and tests it at once; success leaves m_error empty.
            if (!restoreEdited(rebuilds) || !(m_error = applyEdits(m_tree, rebuilds[step - 1].edits)).isEmpty()) {
                return {};
            }
        }
        if (!run(make)) {
            return {};
        }
        QFile program(m_buildFolder + QLatin1Char('/') + programPath());
        if (!program.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("the build made no %1").arg(programPath());
            return {};
        }
        // Read into memory now, because the next step builds over the same file.
        programs.push_back(program.readAll());
    }
    // Set only when every build succeeded.
    m_seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return programs;
}

} // namespace vz::bench
