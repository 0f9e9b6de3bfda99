/*
 * Edits an INI-style description as raw bytes. The text is cut into lines that keep their endings,
 * the first header with the wanted name is found, and that section alone is scanned for a Rollout
 * key. A line is then replaced or inserted and the pieces are joined again. Trimmed copies serve
 * for matching and are not written back.
 */
#include "tools/publish/RolloutEdit.h"

#include <QList>

namespace vz::publish {

namespace {

QByteArray trimmedLine(const QByteArray& line)
{
    return line.trimmed();
}

bool isHeader(const QByteArray& trimmed)
{
    return trimmed.startsWith('[') && trimmed.contains(']');
}

QByteArray headerName(const QByteArray& trimmed)
{
    // Needs a line that passed isHeader(). For "[ App ]" the bracket is at 6, so five characters
    // are taken and trimmed to "App".
    return trimmed.mid(1, trimmed.indexOf(']') - 1).trimmed();
}

bool isRolloutLine(const QByteArray& trimmed)
{
    const qsizetype equals = trimmed.indexOf('=');
    // "rollout = 20" matches; "=20" fails on equals > 0.
    return equals > 0 && trimmed.left(equals).trimmed().compare("Rollout", Qt::CaseInsensitive) == 0;
}

} // namespace

QByteArray setRolloutKey(const QByteArray& description, const QString& section, int percent)
{
    if (description.startsWith("\xff\xfe") || description.startsWith("\xfe\xff")) {
        throw RolloutEditError("opis ažuriranja je u UTF-16; ovaj alat menja samo opise u 8-bitnom zapisu");
    }
    const QByteArray eol = description.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    // Lines with their endings, so that joining them gives the bytes back.
    QList<QByteArray> lines;
    for (qsizetype start = 0; start < description.size();) {
        const qsizetype end = description.indexOf('\n', start);
        // A last line without a newline runs to the end: "a\nb" gives "a\n" and "b".
        const qsizetype next = end < 0 ? description.size() : end + 1;
        lines << description.mid(start, next - start);
        start = next;
    }
    const QByteArray wanted = section.trimmed().toUtf8();
    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size() && header < 0; ++i) {
        const QByteArray trimmed = trimmedLine(lines.at(i));
        if (isHeader(trimmed) && headerName(trimmed).compare(wanted, Qt::CaseInsensitive) == 0) {
            header = i;
        }
    }
    if (header < 0) {
        throw RolloutEditError(QStringLiteral("opis ažuriranja nema sekciju [%1]").arg(section).toStdString());
    }
    const QByteArray newLine = "Rollout=" + QByteArray::number(percent);
    // Starting at the header puts the key right below it when the section has no keys.
    qsizetype lastKey = header;
    bool replaced = false;
    for (qsizetype i = header + 1; i < lines.size(); ++i) {
        const QByteArray trimmed = trimmedLine(lines.at(i));
        if (isHeader(trimmed)) {
            break;
        }
        if (trimmed.isEmpty() || trimmed.startsWith(';')) {
            continue;
        }
        lastKey = i;
        if (isRolloutLine(trimmed)) {
            const QByteArray& old = lines.at(i);
            const QByteArray ending = old.endsWith("\r\n") ? QByteArrayLiteral("\r\n")
                : old.endsWith('\n')                       ? QByteArrayLiteral("\n")
                                                           : QByteArray();
            // The scan goes on after a match, so duplicate Rollout lines in the section all get
            // the new value.
            lines[i] = newLine + ending;
            replaced = true;
        }
    }
    if (!replaced) {
        // Without this, a file ending in "A=1" would become "A=1Rollout=5".
        if (!lines.at(lastKey).endsWith('\n')) {
            lines[lastKey] += eol;
        }
        lines.insert(lastKey + 1, newLine + eol);
    }
    return lines.join();
}

} // namespace vz::publish
