/*
 * Turns a received text and its digest into one tab-separated line with a verdict, then hands it
 * to the LineFile, which does the locking.
 */
#include "tools/updateserver/ReportLog.h"

#include "support/MessageDigest5.h"

namespace vz::updateserver {

namespace {

QString escaped(const QString& field)
{
    QString out;
    out.reserve(field.size());
    for (const QChar c : field) {
        switch (c.unicode()) {
        // Backslash is doubled so that a typed backslash followed by "t" stays distinct from an
        // escaped tab.
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

ReportLog::ReportLog(LineFile& file)
    : m_file(file)
{
}

void ReportLog::record(const QString& txt, const QString& mid)
{
    m_file.append(line(txt, mid));
}

bool ReportLog::digestMatches(const QString& txt, const QString& mid)
{
    // The comparison is case-sensitive, so a digest in upper-case hex gives "bad-mid".
    return mid == GetTextDigest(txt);
}

QString ReportLog::line(const QString& txt, const QString& mid)
{
    // Judged on the raw fields, since escaping could change the text that was digested.
    const QString verdict = digestMatches(txt, mid) ? QStringLiteral("ok") : QStringLiteral("bad-mid");
    return escaped(txt) + u'\t' + escaped(mid) + u'\t' + verdict;
}

} // namespace vz::updateserver
