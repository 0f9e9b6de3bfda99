#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace vz {

// An entry's name as a path below the unpacking folder, or the reason it is refused.
struct CheckedName {
    QStringList parts;
    QString refusal;
};

// Refuses absolute names and any ".." part; "." parts are dropped, and "\"
// separates as "/" does (the names come from Windows as often as not).
CheckedName checkEntryName(const QString& name);

// `root` joined with the first `count` parts.
QString pathBelow(const QString& root, const QStringList& parts, qsizetype count);

// A ".." after a name would climb out of whatever that name turns out to be
// (a link made by an earlier entry, say), so ".." may only lead the target,
// and no further up than the link's own folder is deep.
bool linkTextStaysInside(const QStringList& linkParts, const QString& target);

// A link's target as stored; empty when it cannot be read.
QString readLink(const QString& path);

// Where links below a real folder lead, followed as the system follows them.
// What was looked at on the disk is remembered, as is what the unpacking made,
// so a deep folder or a chain of links is walked once however many entries
// pass through it; the owner reports every name it replaces or removes.
class ArchivePathCheck {
public:
    explicit ArchivePathCheck(QString root);

    // Whether a link at `linkParts` (its folders real folders) with this
    // target leads below the root as written and as resolved on disk now.
    // From the first missing part on, the rest is taken as written; a loop,
    // a ".." after a missing part or a file, or an unreadable folder refuses.
    bool linkStaysInside(const QStringList& linkParts, const QString& target);

    // What the unpacking made, so it is not looked at on disk again.
    void madeFolders(const QStringList& parts, qsizetype depth);
    void madeLink(const QStringList& parts, const QString& target);
    // A name that now stands for something else or for nothing.
    void forget(const QStringList& parts);

private:
    enum class Kind { Unknown, Folder, Link, Other };
    struct Node {
        int parent;
        QString name;
        Kind kind = Kind::Unknown;
        QString target;
    };

    int child(int parent, const QString& name);
    int nodeOf(const QStringList& parts, qsizetype depth);
    QString pathOf(int node) const;
    // Looks at the disk once for a node not known yet; false when missing.
    bool lookUp(int node);
    // The string walk for a link that leads above the root on the way.
    bool staysInsideByPath(const QString& start, const QString& target) const;

    const QString m_root;
    std::vector<Node> m_nodes;
    QHash<QPair<int, QString>, int> m_children;
};

} // namespace vz
