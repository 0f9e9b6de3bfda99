#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace vz::zip {

// A ZIP archive of regular files (name, content), built in memory: the
// documents packages of the demo and of the end-to-end tests.
QByteArray buildZip(const QList<QPair<QString, QByteArray>>& entries);

} // namespace vz::zip
