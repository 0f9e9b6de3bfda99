#pragma once

#include <QString>
#include <QStringList>

namespace vz {

// Splits a script into its statements at each ';' that is not inside a
// literal, a quoted identifier or a comment. Statements come back trimmed and
// without the ';'; pieces holding nothing but blanks and comments are left out.
// There is no SET TERM: a PSQL body with inner ';' cannot be run this way.
QStringList splitSqlScript(const QString& script);

} // namespace vz
