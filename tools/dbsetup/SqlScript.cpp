/*
 * Scans the script once, stepping over literals and comments with skipLiteralOrComment, and cuts
 * it at the remaining semicolons; a piece is kept if holdsStatement finds something to run in it.
 */
#include "dbsetup/SqlScript.h"

#include "config/firebird/SqlLexer.h"

namespace vz {

namespace {

bool holdsStatement(const QString& piece)
{
    qsizetype i = 0;
    while (i < piece.size()) {
        const qsizetype skipped = skipLiteralOrComment(piece, i);
        if (skipped != i) {
            // A skipped stretch that opens with a quote or q is a literal and counts as content;
            // otherwise it was a comment.
            const QChar first = piece[i];
            if (first == u'\'' || first == u'"' || first == u'q' || first == u'Q') {
                return true;
            }
            i = skipped;
            continue;
        }
        if (!piece[i].isSpace()) {
            return true;
        }
        ++i;
    }
    return false;
}

} // namespace

QStringList splitSqlScript(const QString& script)
{
    QStringList statements;
    auto take = [&statements](const QString& piece) {
        if (holdsStatement(piece)) {
            statements << piece.trimmed();
        }
    };
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < script.size()) {
        const qsizetype skipped = skipLiteralOrComment(script, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        if (script[i] == u';') {
            take(script.mid(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    // The last statement may lack its ';'.
    take(script.mid(start));
    return statements;
}

} // namespace vz
