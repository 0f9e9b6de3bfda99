#pragma once

#include <QString>

namespace vz {

// Where a string literal, quoted identifier or comment that starts at `pos`
// ends (the index just past it); `pos` itself when none starts there.
// Knows '...' with '' inside, "..." with "" inside, Q'<x>...<x>' literals,
// -- line comments and /* */ comments. An unterminated one runs to the end.
qsizetype skipLiteralOrComment(const QString& sql, qsizetype pos);

bool isSqlIdentifierStart(QChar c);
bool isSqlIdentifierChar(QChar c);

} // namespace vz
