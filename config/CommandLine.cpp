/*
 * Turns the raw command line into settings in two steps: the program path is cut off, then the
 * remaining text is split into items at each unquoted dash. An item's first letter selects the
 * setting and the text from its first blank on is the value. Numbers go through one checked
 * conversion whose failure becomes an exception carrying the switch and the text, from which a
 * message for the user is built.
 */
#include "config/CommandLine.h"

#include "support/WholeNumber.h"

namespace vz {

namespace {

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

// Unlike QString::trimmed, this also strips control characters such as 0x01 and leaves a no-break
// space in place.
QString trimmedControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlankOrControl(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// "-" splits unless it stands inside a pair of quotes; CR and LF end an item too.
QStringList splitItems(const QString& arguments)
{
    QStringList items;
    QString current;
    bool inDouble = false;
    bool inSingle = false;
    // Empty items are dropped here, which is what allows ParseCommandLine to read the first
    // character without a check.
    const auto finish = [&] {
        if (!current.isEmpty()) {
            items << current;
        }
        current.clear();
    };
    for (const QChar c : arguments) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            finish();
            continue;
        }
        // Each kind of quote is plain text inside the other. The quotes themselves stay in the
        // item, so a quoted value keeps them.
        if (c == QLatin1Char('"') && !inSingle) {
            inDouble = !inDouble;
        } else if (c == QLatin1Char('\'') && !inDouble) {
            inSingle = !inSingle;
        } else if (c == QLatin1Char('-') && !inDouble && !inSingle) {
            finish();
            continue;
        }
        current += c;
    }
    finish();
    return items;
}

// "D 5" gives "5". With no blank the whole item comes back, letter included: "D5" gives "D5".
QString itemValue(const QString& item)
{
    const qsizetype blank = item.indexOf(QLatin1Char(' '));
    return trimmedControls(blank < 0 ? item : item.mid(blank));
}

qint32 wholeNumber(QChar letter, const QString& value)
{
    const std::optional<qint32> number = parseWholeNumber(value);
    if (!number) {
        throw CommandLineError(letter, value);
    }
    return *number;
}

} // namespace

CommandLineError::CommandLineError(QChar switchLetter, QString value)
    : Error("invalid command-line number")
    , m_switch(switchLetter)
    , m_value(std::move(value))
{
}

QString CommandLineError::userMessage() const
{
    // Both arguments are filled in one pass, so a "%1" typed by the user is shown as it is. Quotes
    // are doubled in a copy.
    return QStringLiteral("Neispravna vrednost parametra -%1: '%2'. Očekuje se ceo broj.")
        .arg(m_switch, QString(m_value).replace(QLatin1Char('\''), QStringLiteral("''")));
}

QString buildArgumentText(const QString& commandLine)
{
    // A quoted program path ends at its closing quote. Without this a path
    // started with no switches would be read as switches wherever it holds
    // "-m" or "-d".
    if (commandLine.startsWith(QLatin1Char('"'))) {
        const qsizetype closing = commandLine.indexOf(QLatin1Char('"'), 1);
        if (closing > 0) {
            const QString rest = commandLine.mid(closing + 1);
            return rest.startsWith(QLatin1Char(' ')) ? rest.mid(1) : rest;
        }
    }
    // For a line not handled above, the first quote followed by a blank is taken as the end of the
    // path; failing that, only the first character is dropped.
    const qsizetype quoteBlank = commandLine.indexOf(QStringLiteral("\" "));
    if (quoteBlank >= 0) {
        return commandLine.mid(quoteBlank + 2);
    }
    return commandLine.mid(1);
}

// Only the first letter counts, in either case, and other letters are ignored. A repeated switch
// overrides the earlier one.
void ParseCommandLine(const QString& arguments, LoadedSettings& state)
{
    for (const QString& item : splitItems(arguments)) {
        const QChar letter = item.at(0).toUpper();
        if (letter == QLatin1Char('D')) {
            state.SleepTimeout = wholeNumber(letter, itemValue(item));
        } else if (letter == QLatin1Char('C')) {
            state.CheckType = wholeNumber(letter, itemValue(item));
        } else if (letter == QLatin1Char('U')) {
            state.UpdFileLocation = itemValue(item);
        } else if (letter == QLatin1Char('M')) {
            state.StayRezident = true;
        }
    }
}

} // namespace vz
