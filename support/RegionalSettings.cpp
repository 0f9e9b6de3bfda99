#include "support/RegionalSettings.h"

#include <QLocale>

#include <array>

namespace vz {

namespace {

// The form of the home installation, for a locale whose short date has no
// numeric month to read (only the C locale's "d MMM yyyy").
const QString HomeDateFormat = QStringLiteral("d.M.yyyy");
const QString HomeTimeFormat = QStringLiteral("HH:mm:ss");

// A Qt date or time format as runs of one pattern letter and the literal text
// between them (quotes removed).
struct Token {
    QChar letter; // null for literal text
    qsizetype count = 0;
    QString text; // the literal text, or the run as written
};

bool isPatternLetter(QChar c)
{
    return QStringView(u"dMyHhmsztAaP").contains(c);
}

QList<Token> tokenize(const QString& format)
{
    QList<Token> tokens;
    const auto appendLiteral = [&tokens](QChar c) {
        if (tokens.isEmpty() || !tokens.back().letter.isNull()) {
            tokens.append(Token {});
        }
        tokens.back().text += c;
    };
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            if (i + 1 < format.size() && format[i + 1] == QLatin1Char('\'')) {
                appendLiteral(c);
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        if (quoted || !isPatternLetter(c)) {
            appendLiteral(c);
            continue;
        }
        qsizetype count = 1;
        while (i + count < format.size() && format[i + count] == c) {
            ++count;
        }
        tokens.append(Token {c, count, QString(count, c)});
        i += count - 1;
    }
    return tokens;
}

// Invisible direction marks (Arabic short dates carry them) and blanks at
// either end do not count in a separator.
QString cleaned(const QString& text)
{
    QString result;
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Format) {
            result += c;
        }
    }
    return result.trimmed();
}

enum class Field { Day, Month, Year };

// What a short date format says about reading a date: the order of the
// fields, the separator after the first and the second (empty: blanks), and
// the text after the last.
struct DateLayout {
    std::array<Field, 3> order {};
    std::array<QString, 2> separators;
    QString suffix;
};

std::optional<DateLayout> dateLayout(const QString& format)
{
    DateLayout layout;
    int fields = 0;
    bool seen[3] = {false, false, false};
    for (const Token& token : tokenize(format)) {
        if (token.letter.isNull()) {
            if (fields == 1 || fields == 2) {
                layout.separators[fields - 1] += token.text;
            } else if (fields == 3) {
                layout.suffix += token.text;
            }
            continue;
        }
        Field field;
        if (token.letter == QLatin1Char('d') && token.count <= 2) {
            field = Field::Day;
        } else if (token.letter == QLatin1Char('M') && token.count <= 2) {
            field = Field::Month;
        } else if (token.letter == QLatin1Char('y')) {
            field = Field::Year;
        } else {
            return std::nullopt; // names of days or months, or a time field
        }
        const int index = static_cast<int>(field);
        if (fields == 3 || seen[index]) {
            return std::nullopt;
        }
        seen[index] = true;
        layout.order[fields++] = field;
    }
    if (fields != 3) {
        return std::nullopt;
    }
    for (QString& separator : layout.separators) {
        separator = cleaned(separator);
    }
    layout.suffix = cleaned(layout.suffix);
    return layout;
}

// The time separator of a time format: the sign after the hours, or ':' when
// the locale writes a word there (as "10 h 15").
QChar timeSeparator(const QList<Token>& tokens)
{
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i].letter == QLatin1Char('H') || tokens[i].letter == QLatin1Char('h')) {
            const QString after
                = i + 1 < tokens.size() && tokens[i + 1].letter.isNull() ? cleaned(tokens[i + 1].text) : QString();
            if (!after.isEmpty() && (after[0].isPunct() || after[0].isSymbol())) {
                return after[0];
            }
            break;
        }
    }
    return QLatin1Char(':');
}

// Hours, minutes and seconds with the locale's separator and hour form; the
// time zone and the words some locales put around the numbers are left out,
// so that every locale writes a time the reader takes back.
QString timeFormat(const QString& localeFormat)
{
    const QList<Token> tokens = tokenize(localeFormat);
    QString hours;
    bool twelveHours = false;
    for (const Token& token : tokens) {
        if (hours.isEmpty() && (token.letter == QLatin1Char('H') || token.letter == QLatin1Char('h'))) {
            hours = QString(qMin<qsizetype>(token.count, 2), token.letter);
        }
        twelveHours = twelveHours || token.letter == QLatin1Char('A') || token.letter == QLatin1Char('a');
    }
    if (hours.isEmpty()) {
        return HomeTimeFormat;
    }
    if (!twelveHours) {
        hours = hours.toUpper();
    }
    const QChar separator = timeSeparator(tokens);
    return hours + separator + QStringLiteral("mm") + separator + QStringLiteral("ss")
        + (twelveHours ? QStringLiteral(" AP") : QString());
}

// The short date format with every year field widened to four digits.
QString writeDateFormat(const QString& format)
{
    QString result;
    for (const Token& token : tokenize(format)) {
        if (token.letter.isNull()) {
            // Quoted again as a whole, so no letter in it reads as a field.
            result += QLatin1Char('\'') + QString(token.text).replace(QLatin1Char('\''), QStringLiteral("''"))
                + QLatin1Char('\'');
        } else {
            result += token.letter == QLatin1Char('y') ? QStringLiteral("yyyy") : token.text;
        }
    }
    return result;
}

// Reads a date-time text from left to right; every step either moves on or
// fails, so the work is linear in the text.
class Scanner {
public:
    explicit Scanner(const QString& text)
    {
        for (const QChar c : text) {
            if (c.category() != QChar::Other_Format) {
                m_text += c;
            }
        }
        m_text = m_text.trimmed();
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    qsizetype position() const { return m_pos; }
    void moveTo(qsizetype position) { m_pos = position; }

    bool blanks()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && m_text[m_pos].isSpace()) {
            ++m_pos;
        }
        return m_pos > start;
    }

    bool literal(QStringView expected)
    {
        if (expected.isEmpty() || m_text.size() - m_pos < expected.size()
            || QStringView(m_text).mid(m_pos, expected.size()).compare(expected, Qt::CaseInsensitive) != 0) {
            return false;
        }
        m_pos += expected.size();
        return true;
    }

    // A date separator with any blanks around it; an empty separator is blanks.
    bool separator(const QString& expected)
    {
        if (expected.isEmpty()) {
            return blanks();
        }
        blanks();
        if (!literal(expected)) {
            return false;
        }
        blanks();
        return true;
    }

    // The run of ASCII digits here, when it has minDigits to maxDigits of them.
    std::optional<int> number(int minDigits, int maxDigits, int* digits = nullptr)
    {
        int value = 0;
        int count = 0;
        while (!atEnd() && m_text[m_pos] >= QLatin1Char('0') && m_text[m_pos] <= QLatin1Char('9')) {
            if (++count > maxDigits) {
                return std::nullopt;
            }
            value = value * 10 + (m_text[m_pos].unicode() - u'0');
            ++m_pos;
        }
        if (count < minDigits) {
            return std::nullopt;
        }
        if (digits) {
            *digits = count;
        }
        return value;
    }

    // AM or PM: 0 or 12 hours to add; nullopt when neither is here.
    std::optional<int> halfOfDay()
    {
        if (literal(u"AM")) {
            return 0;
        }
        if (literal(u"PM")) {
            return 12;
        }
        return std::nullopt;
    }

private:
    QString m_text;
    qsizetype m_pos = 0;
};

std::optional<QDate> readDate(Scanner& scanner, const DateLayout& layout, int currentYear)
{
    int values[3] = {0, 0, 0};
    int yearDigits = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && !scanner.separator(layout.separators[i - 1])) {
            return std::nullopt;
        }
        const Field field = layout.order[i];
        const std::optional<int> value
            = field == Field::Year ? scanner.number(2, 4, &yearDigits) : scanner.number(1, 2);
        if (!value || (field == Field::Year && yearDigits == 3)) {
            return std::nullopt;
        }
        values[static_cast<int>(field)] = *value;
    }
    int year = values[static_cast<int>(Field::Year)];
    if (yearDigits == 2) {
        const int first = currentYear - 80;
        year = first + ((year - first) % 100 + 100) % 100;
    }
    // A separator or the format's closing text after the year ("12.3.2026.").
    const qsizetype afterYear = scanner.position();
    scanner.blanks();
    if (!scanner.literal(layout.suffix) && !scanner.literal(layout.separators[1])) {
        scanner.moveTo(afterYear);
    }
    const QDate date(year, values[static_cast<int>(Field::Month)], values[static_cast<int>(Field::Day)]);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<QTime> readTime(Scanner& scanner, QChar separator)
{
    const auto timeSeparator
        = [&scanner, separator] { return scanner.literal(QStringView(&separator, 1)) || scanner.literal(u":"); };
    std::optional<int> half = scanner.halfOfDay();
    scanner.blanks();
    const std::optional<int> hours = scanner.number(1, 2);
    if (!hours || !timeSeparator()) {
        return std::nullopt;
    }
    const std::optional<int> minutes = scanner.number(1, 2);
    if (!minutes) {
        return std::nullopt;
    }
    const std::optional<int> seconds = timeSeparator() ? scanner.number(1, 2) : 0;
    if (!seconds) {
        return std::nullopt;
    }
    scanner.blanks();
    if (!half) {
        half = scanner.halfOfDay();
    }
    if (!scanner.atEnd()) {
        return std::nullopt;
    }
    int hour = *hours;
    if (half) {
        if (hour < 1 || hour > 12) {
            return std::nullopt;
        }
        hour = hour % 12 + *half;
    }
    const QTime time(hour, *minutes, *seconds);
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

QDateTime atWallClock(const QDate& date, const QTime& time, const std::optional<QTimeZone>& zone)
{
    return zone ? QDateTime(date, time, *zone) : QDateTime(date, time);
}

QDateTime inZone(const QDateTime& instant, const std::optional<QTimeZone>& zone)
{
    return zone ? instant.toTimeZone(*zone) : instant.toLocalTime();
}

// A wall-clock time the clock skips (the spring change) is read with the UTC
// offset in force before the gap, which lands as far past the gap as it was
// into it: 02:30 in a 02:00-03:00 gap is 03:30.
std::optional<QDateTime> resolve(const QDate& date, const QTime& time, const std::optional<QTimeZone>& zone)
{
    const QDateTime direct = atWallClock(date, time, zone);
    if (direct.isValid()) {
        return direct;
    }
    const QDateTime fields(date, time, Qt::UTC);
    const int offsetBefore = inZone(fields.addDays(-1), zone).offsetFromUtc();
    const QDateTime moved = inZone(fields.addSecs(-offsetBefore), zone);
    return moved.isValid() ? std::optional<QDateTime>(moved) : std::nullopt;
}

} // namespace

RegionalSettings RegionalSettings::fromSystem()
{
    return fromLocale(QLocale::system());
}

RegionalSettings RegionalSettings::fromLocale(const QLocale& locale)
{
    QString date = locale.dateFormat(QLocale::ShortFormat);
    if (!dateLayout(date)) {
        date = HomeDateFormat;
    }
    return {date, timeFormat(locale.timeFormat(QLocale::LongFormat))};
}

QString RegionalSettings::formatDate(const QDate& date) const
{
    return date.toString(writeDateFormat(shortDateFormat));
}

QString RegionalSettings::formatDateTime(const QDateTime& dateTime) const
{
    // The fields, not the instant: a stored time in a gap still has them.
    const QDate date = dateTime.date();
    if (!date.isValid()) {
        return {};
    }
    return formatDate(date) + QLatin1Char(' ') + dateTime.time().toString(longTimeFormat);
}

std::optional<QDateTime> RegionalSettings::parseDateTime(
    const QString& text, int currentYear, const std::optional<QTimeZone>& zone) const
{
    const std::optional<DateLayout> layout = dateLayout(shortDateFormat);
    if (!layout) {
        return std::nullopt;
    }
    Scanner scanner(text);
    const std::optional<QDate> date = readDate(scanner, *layout, currentYear);
    if (!date) {
        return std::nullopt;
    }
    QTime time(0, 0);
    if (!scanner.atEnd()) {
        if (!scanner.blanks()) {
            return std::nullopt;
        }
        const std::optional<QTime> read = readTime(scanner, timeSeparator(tokenize(longTimeFormat)));
        if (!read) {
            return std::nullopt;
        }
        time = *read;
    }
    return resolve(*date, time, zone);
}

std::optional<QDateTime> RegionalSettings::parseDateTime(const QString& text) const
{
    return parseDateTime(text, QDate::currentDate().year());
}

} // namespace vz
