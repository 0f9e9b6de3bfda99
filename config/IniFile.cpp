/*
 * Turns the bytes of an INI file into an in-memory table and answers lookups in it. Loading runs
 * one way: fromFile reads the bytes, fromBytes decodes them, fromText splits the lines and fills
 * m_sections and m_sectionIndex. Section and key names are case-folded both when stored and when
 * looked up, so the two sides must keep using the same folding. The const lookups go through
 * findValue, where a null pointer means "not there", which is different from a value that is
 * empty.
 */
#include "config/IniFile.h"

#include "support/Win1250.h"

#include <QFile>
#include <QStringDecoder>

#include <stdexcept>

namespace vz {

namespace {

QString decode(const QByteArray& bytes)
{
    if (auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding, QStringDecoder::Flag::Default);
        return decoder.decode(bytes);
    }
    return fromAnsi(bytes);
}

QStringView unquoted(QStringView value)
{
    // Two characters are the least for a pair: a lone quote is both front and back, and slicing it
    // would ask for a length of -1. So '""' gives an empty value and '"abc' keeps its quote.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first) {
            return value.sliced(1, value.size() - 2);
        }
    }
    return value;
}

// Calls lineFound for every line, the break being CR LF, CR or LF.
template <typename LineFound>
void forEachLine(QStringView text, LineFound lineFound)
{
    qsizetype start = 0;
    for (;;) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n')) {
            ++end;
        }
        // Also called for the empty rest after a final line break; fromText drops such a line
        // because it has no '='.
        lineFound(text.sliced(start, end - start));
        if (end == text.size()) {
            return;
        }
        start = end + 1;
        if (text[end] == QLatin1Char('\r') && start < text.size() && text[start] == QLatin1Char('\n')) {
            ++start;
        }
    }
}

} // namespace

TIniFile TIniFile::fromBytes(const QByteArray& bytes)
{
    return fromText(decode(bytes));
}

TIniFile TIniFile::fromText(const QString& text)
{
    TIniFile ini;
    Section* current = nullptr;
    forEachLine(text, [&](QStringView rawLine) {
        const QStringView line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // Without a closing bracket the length is -1, which takes the rest of the line:
            // "[Trust" and "[Trust] text" both name Trust.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed().toString();
            // A repeated section name continues the first one, as the profile functions do.
            const QString key = name.toCaseFolded();
            qsizetype position = ini.m_sectionIndex.value(key, -1);
            if (position < 0) {
                position = ini.m_sections.size();
                ini.m_sectionIndex.insert(key, position);
                ini.m_sections.append(Section {name, {}});
            }
            // Taken after the append, which may move the elements; the index keeps positions
            // rather than pointers for the same reason.
            current = &ini.m_sections[position];
            return;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Drops lines before the first section, lines with no '=' (-1) or with nothing before it
        // (0), and comments.
        if (current == nullptr || equals <= 0 || line.startsWith(QLatin1Char(';'))) {
            return;
        }
        // The first line of a key counts; later ones are ignored.
        const auto [value, added] = current->values.try_emplace(line.left(equals).trimmed().toString().toCaseFolded());
        if (added) {
            // The order matters: blanks outside the quotes go first, those inside survive, and the
            // length limit counts the unquoted text.
            value->second = unquoted(line.sliced(equals + 1).trimmed()).left(MaxValueLength).toString();
        }
    });
    return ini;
}

TIniFile TIniFile::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            QStringLiteral("Ne mogu da pročitam fajl '%1': %2").arg(path, file.errorString()).toStdString());
    }
    return fromBytes(file.readAll());
}

QStringList TIniFile::sections() const
{
    QStringList names;
    for (const Section& section : m_sections) {
        names << section.name;
    }
    return names;
}

bool TIniFile::hasKey(const QString& section, const QString& key) const
{
    return findValue(section, key) != nullptr;
}

QString TIniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const QString* value = findValue(section, key);
    // A key that is present with an empty value gives that empty value, not the default.
    return value ? *value : defaultValue;
}

std::size_t TIniFile::KeyHash::operator()(const QString& key) const
{
    return qHash(key, QHashSeed::globalSeed());
}

const TIniFile::Section* TIniFile::findSection(const QString& name) const
{
    const auto found = m_sectionIndex.constFind(name.toCaseFolded());
    return found == m_sectionIndex.cend() ? nullptr : &m_sections[*found];
}

const QString* TIniFile::findValue(const QString& section, const QString& key) const
{
    const Section* found = findSection(section);
    if (!found) {
        return nullptr;
    }
    const auto value = found->values.find(key.toCaseFolded());
    return value == found->values.end() ? nullptr : &value->second;
}

} // namespace vz
