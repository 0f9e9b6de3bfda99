/*
 * Resolves the root once to its canonical path, then judges each request path against it: first by
 * its text, then by where it really leads on disk.
 */
#include "tools/updateserver/StaticFolder.h"

#include <QFileInfo>

#include <stdexcept>

namespace vz::updateserver {

StaticFolder::StaticFolder(const QString& root)
    : m_root(QFileInfo(root).canonicalFilePath())
{
    if (m_root.isEmpty() || !QFileInfo(m_root).isDir()) {
        throw std::runtime_error("the served folder does not exist: " + root.toStdString());
    }
}

StaticFolder::Lookup StaticFolder::find(const QString& path) const
{
    if (!path.startsWith(u'/') || path.contains(QChar(u'\0'))) {
        return {Status::Refused, {}};
    }
    const QStringList segments = path.split(u'/');
    // Whole segments are compared, so a name such as "a..b" passes.
    if (segments.contains(QStringLiteral(".."))) {
        return {Status::Refused, {}};
    }
    const QFileInfo requested(m_root + path);
    // A link whose target is gone also counts as not existing and ends here.
    if (!requested.exists()) {
        return {Status::Missing, {}};
    }
    // Links are followed to where they really lead; that place must be inside the folder too.
    const QString real = requested.canonicalFilePath();
    if (real == m_root) {
        return {Status::Missing, {}};
    }
    // The slash keeps a sibling out: with root "/srv/www", the path "/srv/www2/x" does not match
    // "/srv/www/". A root of "/" already ends in one.
    const QString inside = m_root.endsWith(u'/') ? m_root : m_root + u'/';
    if (real.isEmpty() || !real.startsWith(inside)) {
        return {Status::Refused, {}};
    }
    if (!QFileInfo(real).isFile()) {
        return {Status::Missing, {}};
    }
    return {Status::Found, real};
}

} // namespace vz::updateserver
