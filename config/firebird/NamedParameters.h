#pragma once

#include <QString>
#include <QStringList>

namespace vz {

// Statement text with its named parameters (":name") replaced by the '?'
// markers the server understands. `names` holds one entry per marker, in
// order, upper-cased (parameter names are case-insensitive); a name used twice
// has two markers.
struct NamedParameters {
    QString sql;
    QStringList names;
};

// Text inside literals, quoted identifiers and comments is left alone.
NamedParameters parseNamedParameters(const QString& sql);

} // namespace vz
