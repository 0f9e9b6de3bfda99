#include "platform/autostart/XdgAutostartEntry.h"

#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <cerrno>

namespace vz {

namespace {

const QString FileName = QStringLiteral("vazazezaduz.desktop");

// Paths in messages stand in single quotes, inner quotes doubled.
QString quotedPath(const QString& path)
{
    QString text = path;
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// An empty argument needs quotes too, since without them it would vanish between the blanks.
bool needsQuoting(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    if (argument.isEmpty()) {
        return true;
    }
    for (const QChar c : argument) {
        if (reserved.contains(c)) {
            return true;
        }
    }
    return false;
}

// Adds the quotes and the inner backslashes: a$b becomes "a\$b".
QString quoteArgument(const QString& argument)
{
    QString quoted;
    quoted.reserve(argument.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : argument) {
        // Inside quotes these four keep their literal meaning only with a backslash.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

// The key file's own escapes for a string value; '%' would start a field code.
QString escapeStringValue(const QString& value)
{
    // Works on the finished line, so backslashes from the quoting are doubled here as well.
    QString escaped;
    escaped.reserve(value.size() + 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        case '%':
            escaped += QStringLiteral("%%");
            break;
        default:
            escaped += c;
            break;
        }
    }
    return escaped;
}

} // namespace

XdgAutostartEntry::XdgAutostartEntry(QString folder)
    : m_folder(std::move(folder))
{
}

QString XdgAutostartEntry::filePath() const
{
    return QDir(m_folder).filePath(FileName);
}

QString XdgAutostartEntry::execValue(const QStringList& programAndArguments)
{
    QStringList parts;
    for (qsizetype i = 0; i < programAndArguments.size(); ++i) {
        const QString& argument = programAndArguments.at(i);
        // The program is quoted even when it is plain. An argument 50% holds no reserved
        // character, stays unquoted and leaves the escaping as 50%%.
        parts << ((i == 0 || needsQuoting(argument)) ? quoteArgument(argument) : argument);
    }
    // Quoting comes first and escaping second, because a reader undoes them in the reverse order.
    // The path /opt/a$b is quoted to "/opt/a\$b" and then escaped to "/opt/a\\$b".
    return escapeStringValue(parts.join(QLatin1Char(' ')));
}

void XdgAutostartEntry::write(const QString& command)
{
    const QStringList programAndArguments = QProcess::splitCommand(command);
    if (programAndArguments.isEmpty()) {
        throw AutostartError(QStringLiteral("Komanda za automatsko pokretanje je prazna."));
    }
    const QString cannotWrite = QStringLiteral("Folder za automatsko pokretanje %1 nije moguće otvoriti za upis.");
    if (!QDir().mkpath(m_folder)) {
        throw AutostartError(cannotWrite.arg(quotedPath(m_folder)));
    }
    const QByteArray content = QByteArrayLiteral("[Desktop Entry]\n"
                                                 "Type=Application\n"
                                                 "Name=Vazazezaduz\n"
                                                 "Exec=")
        + execValue(programAndArguments).toUtf8() + QByteArrayLiteral("\nX-GNOME-Autostart-enabled=true\n");
    QSaveFile file(filePath());
    errno = 0;
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        const int error = errno;
        throw AutostartError(cannotWrite.arg(quotedPath(m_folder))
            + (error != 0 ? QStringLiteral(" (%1)").arg(systemErrorText(error)) : QString()));
    }
}

bool XdgAutostartEntry::exists() const
{
    return QFileInfo::exists(filePath());
}

void XdgAutostartEntry::remove()
{
    QFile file(filePath());
    if (!file.exists()) {
        return;
    }
    if (!file.remove()) {
        const int error = errno;
        throw AutostartError(QStringLiteral("Unos za automatsko pokretanje %1 nije moguće obrisati (%2).")
                                 .arg(quotedPath(file.fileName()), systemErrorText(error)));
    }
}

} // namespace vz
