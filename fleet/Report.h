#pragma once

#include <QDateTime>
#include <QString>

namespace vz::fleet {

// One report as the web log script received it.
struct Report {
    qint64 id = 0; // the store's order of arrival
    QDateTime receivedAt; // UTC
    QString source; // the installation's address
    QString customer; // the text in square brackets
    QString message; // the text after them
};

} // namespace vz::fleet
