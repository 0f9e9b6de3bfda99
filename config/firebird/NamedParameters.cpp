/*
 * Rewrites a statement in one left-to-right pass: stretches the lexer skips are copied unchanged,
 * a colon followed by an identifier becomes a marker, and other characters go through one by one.
 */
#include "config/firebird/NamedParameters.h"

#include "config/firebird/SqlLexer.h"

namespace vz {

NamedParameters parseNamedParameters(const QString& sql)
{
    NamedParameters result;
    result.sql.reserve(sql.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        const qsizetype skipped = skipLiteralOrComment(sql, i);
        if (skipped != i) {
            result.sql += QStringView(sql).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        // In "a=:id1" the name gives ID1; a colon before a digit or blank stays plain text.
        if (sql[i] == u':' && i + 1 < sql.size() && isSqlIdentifierStart(sql[i + 1])) {
            qsizetype end = i + 2;
            while (end < sql.size() && isSqlIdentifierChar(sql[end])) {
                ++end;
            }
            result.names << sql.mid(i + 1, end - i - 1).toUpper();
            result.sql += u'?';
            i = end;
            continue;
        }
        result.sql += sql[i];
        ++i;
    }
    return result;
}

} // namespace vz
