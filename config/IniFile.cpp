#include "config/IniFile.h"

#include <QFile>
#include <QRegularExpression>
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
    QStringDecoder decoder("windows-1250");
    return decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromLatin1(bytes);
}

QString unquoted(QString value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first) {
            value = value.mid(1, value.size() - 2);
        }
    }
    return value;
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
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // A repeated section name continues the first one, as the profile functions do.
            const QString key = name.toCaseFolded();
            qsizetype position = ini.m_sectionIndex.value(key, -1);
            if (position < 0) {
                position = ini.m_sections.size();
                ini.m_sectionIndex.insert(key, position);
                ini.m_sections.append(Section{name, {}});
            }
            current = &ini.m_sections[position];
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (current == nullptr || equals <= 0 || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        bool known = false;
        for (const Entry& entry : current->entries) {
            known = known || entry.key.compare(key, Qt::CaseInsensitive) == 0;
        }
        if (!known) {
            current->entries.append(Entry{key, unquoted(line.mid(equals + 1).trimmed()).left(MaxValueLength)});
        }
    }
    return ini;
}

TIniFile TIniFile::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(QStringLiteral("Ne mogu da pročitam fajl '%1': %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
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

bool TIniFile::hasSection(const QString& section) const
{
    return findSection(section) != nullptr;
}

bool TIniFile::hasKey(const QString& section, const QString& key) const
{
    return findEntry(section, key) != nullptr;
}

QString TIniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const Entry* entry = findEntry(section, key);
    return entry ? entry->value : defaultValue;
}

const TIniFile::Section* TIniFile::findSection(const QString& name) const
{
    const auto found = m_sectionIndex.constFind(name.toCaseFolded());
    return found == m_sectionIndex.cend() ? nullptr : &m_sections[*found];
}

const TIniFile::Entry* TIniFile::findEntry(const QString& section, const QString& key) const
{
    const Section* found = findSection(section);
    if (!found) {
        return nullptr;
    }
    for (const Entry& entry : found->entries) {
        if (entry.key.compare(key, Qt::CaseInsensitive) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace vz
