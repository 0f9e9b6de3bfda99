#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace vz::bench {

// One edit of the next release's source: `before` must occur in `file`
// exactly once and becomes `after`. With `pattern`, `before` is a regular
// expression with two captures, a text and a whole number, that must match
// once; the number is raised by one.
struct SourceEdit {
    QString file;
    QString before;
    QString after;
    bool pattern = false;
};

// Applies `edits` to the tree at `root`; empty on success, else why not.
QString applyEdits(const QString& root, const std::vector<SourceEdit>& edits);

// One rebuild of the program: its edits on the source as it is.
struct Rebuild {
    QString label;
    QString what;
    std::vector<SourceEdit> edits;
};

// The next release of the headless program: one function changed (a changed
// text and a line of logic more), as a fix is; the same with the version
// raised; and a text changed for one as long, which moves no code, to show
// what the patch costs when nothing moves.
std::vector<Rebuild> nextReleases();

// The headless program built in Release from a copy of the source tree,
// first as it is, then after each rebuild's edits, in one build folder as a
// developer rebuilds. ccache is used when it is on PATH (keyed on the copy,
// so a second run compiles almost nothing).
class OwnProgramBuilds {
public:
    OwnProgramBuilds(QString sourceRoot, QString workFolder, int jobs);

    // The built program file as it is and after each rebuild; empty
    // and error() set on any failure (the build's output is in log()).
    std::vector<QByteArray> build(const std::vector<Rebuild>& rebuilds);
    const QString& error() const { return m_error; }
    QString log() const;
    double seconds() const { return m_seconds; }
    static QString programPath() { return QStringLiteral("app/vazazezaduz-headless"); }

private:
    bool copyTree();
    bool restoreEdited(const std::vector<Rebuild>& rebuilds);
    bool run(const QStringList& arguments);

    QString m_source;
    QString m_work;
    QString m_tree;
    QString m_buildFolder;
    int m_jobs;
    QString m_error;
    double m_seconds = 0;
};

} // namespace vz::bench
