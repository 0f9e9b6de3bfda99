/*
 * Finds where quoted text and comments end, working on positions alone. The entry point looks at
 * one or two characters and hands quoted forms to a helper; an answer equal to the given position
 * means the character there is plain text. A caller has to start at the beginning and move on by
 * the returned indexes, since a position inside a literal would be read as if it lay outside.
 */
#include "config/firebird/SqlLexer.h"

namespace vz {

namespace {

qsizetype skipQuoted(const QString& sql, qsizetype pos, QChar quote)
{
    // A doubled quote stands for itself and does not end the text.
    qsizetype i = pos + 1;
    while (i < sql.size()) {
        if (sql[i] == quote) {
            // In 'a''b' from 0 the pair at 2 is stepped over and the quote at 5 ends the text, so
            // 6 is returned.
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return sql.size();
}

QChar closingDelimiter(QChar open)
{
    switch (open.unicode()) {
    case u'(':
        return u')';
    case u'[':
        return u']';
    case u'{':
        return u'}';
    case u'<':
        return u'>';
    default:
        return open;
    }
}

// Q'<delimiter>text<closing delimiter>'
qsizetype skipAlternativeLiteral(const QString& sql, qsizetype pos)
{
    const qsizetype delimiterPos = pos + 2;
    if (delimiterPos >= sql.size()) {
        return sql.size();
    }
    const QChar closing = closingDelimiter(sql[delimiterPos]);
    // A closing delimiter without a quote right after it is still text, as the first ] in
    // Q'[a]b]'.
    for (qsizetype i = delimiterPos + 1; i + 1 < sql.size(); ++i) {
        if (sql[i] == closing && sql[i + 1] == u'\'') {
            return i + 2;
        }
    }
    return sql.size();
}

} // namespace

bool isSqlIdentifierStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isSqlIdentifierChar(QChar c)
{
    return isSqlIdentifierStart(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

qsizetype skipLiteralOrComment(const QString& sql, qsizetype pos)
{
    if (pos >= sql.size()) {
        return pos;
    }
    const QChar c = sql[pos];
    const QChar next = pos + 1 < sql.size() ? sql[pos + 1] : QChar();
    if (c == u'\'' || c == u'"') {
        return skipQuoted(sql, pos, c);
    }
    // A q ending a longer identifier, as in seq'x', opens no such literal.
    if ((c == u'q' || c == u'Q') && next == u'\'' && (pos == 0 || !isSqlIdentifierChar(sql[pos - 1]))) {
        return skipAlternativeLiteral(sql, pos);
    }
    if (c == u'-' && next == u'-') {
        const qsizetype end = sql.indexOf(u'\n', pos);
        return end < 0 ? sql.size() : end + 1;
    }
    if (c == u'/' && next == u'*') {
        const qsizetype end = sql.indexOf(QStringLiteral("*/"), pos + 2);
        return end < 0 ? sql.size() : end + 2;
    }
    return pos;
}

} // namespace vz
