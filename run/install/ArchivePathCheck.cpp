/*
 * Decides whether an entry name or a link target from an archive stays below the unpacking folder.
 * Names are judged by their text alone; a link target is judged by text first and then walked part
 * by part through the links on disk. The walk runs on a tree of nodes that remembers what lstat
 * found, so the code making folders and links must report them through madeFolders, madeLink and
 * forget, or later answers rest on old knowledge. A walk that climbs above the root or meets an
 * absolute link starts over on whole paths in resolveOnDisk.
 */
#include "run/install/ArchivePathCheck.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vz {

namespace {

// As the kernel: more links than this on one path count as a loop.
constexpr int MaxLinksFollowed = 40;
// Bounds the work for one link target however its links are chained.
constexpr qsizetype MaxResolvedParts = 4096;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Backslashes separate too, so "a\..\b" shows its ".." part. Empty parts vanish: "a//b" gives a
// and b.
QStringList nameParts(const QString& name)
{
    QString unified = name;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return unified.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool isAbsoluteName(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) {
        return true;
    }
    // A drive letter counts even without a slash after it, as in "C:x".
    return name.size() >= 2 && name.at(0).isLetter() && name.at(1) == QLatin1Char(':');
}

bool isInside(const QString& root, const QString& path)
{
    // The slash is needed: without it "/a/bc" would count as inside "/a/b".
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// The parts still to walk, the next one last.
void pushParts(std::vector<QString>& pending, const QString& path)
{
    // "a/b" is pushed as b, a, so taking from the back walks a first. A link's target pushed this
    // way is walked before the parts that were waiting behind the link.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
        pending.push_back(*part);
    }
}

// Where `relative` leads from `start` (a real folder), as the path walk in
// ArchivePathCheck but on whole paths: for the rare target that climbs above
// the unpacking folder or names an absolute path on the way.
QString resolveOnDisk(const QString& start, const QString& relative)
{
    // Holds no link that was followed, so cutting its last part is a true step up. An empty result
    // means the path could not be resolved.
    QString at = start;
    bool onDisk = true;
    std::vector<QString> pending;
    pushParts(pending, relative);
    int linksFollowed = 0;
    qsizetype budget = MaxResolvedParts;
    while (!pending.empty()) {
        if (--budget < 0) {
            return {};
        }
        const QString part = std::move(pending.back());
        pending.pop_back();
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            // Past a missing part or a file there is no real folder to climb from.
            if (!onDisk) {
                return {};
            }
            const qsizetype slash = at.lastIndexOf(QLatin1Char('/'));
            at = slash > 0 ? at.left(slash) : QStringLiteral("/");
            continue;
        }
        const QString next = at == QLatin1String("/") ? at + part : at + QLatin1Char('/') + part;
        if (!onDisk) {
            at = next;
            continue;
        }
        struct stat info { };
        if (::lstat(native(next).constData(), &info) != 0) {
            if (errno != ENOENT) {
                return {};
            }
            onDisk = false;
            at = next;
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            const QString target = readLink(next);
            if (++linksFollowed > MaxLinksFollowed || target.isEmpty()) {
                return {};
            }
            // A relative target goes on from the folder holding the link, so only an absolute one
            // moves the position.
            if (target.startsWith(QLatin1Char('/'))) {
                at = QStringLiteral("/");
            }
            pushParts(pending, target);
            continue;
        }
        at = next;
        onDisk = S_ISDIR(info.st_mode);
    }
    return at;
}

} // namespace

QString readLink(const QString& path)
{
    char buffer[PATH_MAX];
    const ssize_t size = ::readlink(native(path).constData(), buffer, sizeof buffer);
    // A full buffer may hold a cut-off target, so it counts as a failure, like an unreadable or
    // empty link.
    if (size <= 0 || static_cast<size_t>(size) >= sizeof buffer) {
        return {};
    }
    return QFile::decodeName(QByteArray(buffer, size));
}

CheckedName checkEntryName(const QString& name)
{
    // An empty second value means the name is accepted. "./a//b" gives a and b; "." gives no parts
    // and no reason, which stands for the root itself.
    if (isAbsoluteName(name)) {
        return {{}, QStringLiteral("apsolutna putanja")};
    }
    QStringList parts;
    for (const QString& part : nameParts(name)) {
        if (part == QLatin1String("..")) {
            return {{}, QStringLiteral("putanja sa '..'")};
        }
        if (part != QLatin1String(".")) {
            parts << part;
        }
    }
    return {parts, {}};
}

QString pathBelow(const QString& root, const QStringList& parts, qsizetype count)
{
    QString path = root;
    for (qsizetype i = 0; i < count; ++i) {
        path += QLatin1Char('/') + parts.at(i);
    }
    return path;
}

bool linkTextStaysInside(const QStringList& linkParts, const QString& target)
{
    if (target.isEmpty() || isAbsoluteName(target)) {
        return false;
    }
    // Counts the folders above the link: a/b/l has 2, so "../../x" passes and "../../../x" is
    // refused.
    qsizetype depth = linkParts.size() - 1;
    bool named = false;
    for (const QString& part : nameParts(target)) {
        if (part == QLatin1String("..")) {
            // A ".." after a name is refused because that name may be a link, and the text cannot
            // tell where its parent is.
            if (named || --depth < 0) {
                return false;
            }
        } else if (part != QLatin1String(".")) {
            named = true;
        }
    }
    return true;
}

ArchivePathCheck::ArchivePathCheck(QString root)
    : m_root(std::move(root))
{
    // Node 0 is the root, taken as a folder without asking the disk; the walks test for index 0.
    // The root should be a real path without links, as isInside compares it as text with resolved
    // paths.
    m_nodes.push_back({-1, {}, Kind::Folder, {}});
}

bool ArchivePathCheck::linkStaysInside(const QStringList& linkParts, const QString& target)
{
    if (!linkTextStaysInside(linkParts, target)) {
        return false;
    }
    const qsizetype folderDepth = linkParts.size() - 1;
    const auto byPath = [&] { return staysInsideByPath(pathBelow(m_root, linkParts, folderDepth), target); };
    // The folders above the link are taken as real folders and not looked up. For a/l with target
    // "../b/c", where b links to "d": up to the root, b is replaced by d, then c is looked up in
    // d.
    int at = nodeOf(linkParts, folderDepth);
    bool onDisk = true;
    std::vector<QString> pending;
    pushParts(pending, target);
    int linksFollowed = 0;
    qsizetype budget = MaxResolvedParts;
    while (!pending.empty()) {
        if (--budget < 0) {
            return false;
        }
        const QString part = std::move(pending.back());
        pending.pop_back();
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            if (!onDisk) {
                return false;
            }
            if (at == 0) {
                return byPath(); // above the root, perhaps to come back in
            }
            at = m_nodes[static_cast<size_t>(at)].parent;
            continue;
        }
        const int next = child(at, part);
        if (!onDisk) {
            at = next;
            continue;
        }
        if (!lookUp(next)) {
            // errno still comes from the lstat in lookUp, so no other call may come between. Only
            // a name that does not exist may be walked on by text.
            if (errno != ENOENT) {
                return false;
            }
            onDisk = false;
            at = next;
            continue;
        }
        const Node& node = m_nodes[static_cast<size_t>(next)];
        if (node.kind == Kind::Link) {
            if (++linksFollowed > MaxLinksFollowed || node.target.isEmpty()) {
                return false;
            }
            if (node.target.startsWith(QLatin1Char('/'))) {
                return byPath();
            }
            pushParts(pending, node.target);
            continue;
        }
        onDisk = node.kind == Kind::Folder;
        at = next;
    }
    return true;
}

void ArchivePathCheck::madeFolders(const QStringList& parts, qsizetype depth)
{
    int at = 0;
    for (qsizetype i = 0; i < depth; ++i) {
        at = child(at, parts.at(i));
        // Indexed only after child(), which can grow m_nodes and so invalidate references into it.
        m_nodes[static_cast<size_t>(at)].kind = Kind::Folder;
    }
}

void ArchivePathCheck::madeLink(const QStringList& parts, const QString& target)
{
    Node& node = m_nodes[static_cast<size_t>(nodeOf(parts, parts.size()))];
    node.kind = Kind::Link;
    node.target = target;
}

void ArchivePathCheck::forget(const QStringList& parts)
{
    Node& node = m_nodes[static_cast<size_t>(nodeOf(parts, parts.size()))];
    // Makes the next lookUp ask the disk again.
    node.kind = Kind::Unknown;
    node.target.clear();
}

int ArchivePathCheck::child(int parent, const QString& name)
{
    const auto key = qMakePair(parent, name);
    if (const auto found = m_children.constFind(key); found != m_children.cend()) {
        return *found;
    }
    // Nodes are only appended, so an index stays valid. A new one is Unknown, as nothing has
    // looked at the disk for it yet.
    const int index = static_cast<int>(m_nodes.size());
    m_nodes.push_back({parent, name, Kind::Unknown, {}});
    m_children.insert(key, index);
    return index;
}

int ArchivePathCheck::nodeOf(const QStringList& parts, qsizetype depth)
{
    int at = 0;
    for (qsizetype i = 0; i < depth; ++i) {
        at = child(at, parts.at(i));
    }
    return at;
}

QString ArchivePathCheck::pathOf(int node) const
{
    QStringList names;
    for (int at = node; at > 0; at = m_nodes[static_cast<size_t>(at)].parent) {
        names.prepend(m_nodes[static_cast<size_t>(at)].name);
    }
    return pathBelow(m_root, names, names.size());
}

bool ArchivePathCheck::lookUp(int node)
{
    if (m_nodes[static_cast<size_t>(node)].kind != Kind::Unknown) {
        return true;
    }
    const QString path = pathOf(node);
    struct stat info { };
    // A missing name stays Unknown and is asked for again next time, since a later entry may
    // create it.
    if (::lstat(native(path).constData(), &info) != 0) {
        return false;
    }
    Node& known = m_nodes[static_cast<size_t>(node)];
    if (S_ISLNK(info.st_mode)) {
        known.kind = Kind::Link;
        known.target = readLink(path);
    } else {
        known.kind = S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Other;
    }
    return true;
}

bool ArchivePathCheck::staysInsideByPath(const QString& start, const QString& target) const
{
    const QString resolved = resolveOnDisk(start, target);
    // A path that could not be resolved counts as leading out.
    return !resolved.isEmpty() && isInside(m_root, resolved);
}

} // namespace vz
