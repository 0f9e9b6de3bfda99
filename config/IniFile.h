#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <unordered_map>

namespace vz {

// A read-only INI text with the semantics of the Windows profile functions:
// sections in file order, names matched without regard to case, values
// trimmed and unquoted, a missing key reads as empty, at most 2047
// characters of a value. Parsing is pure; nothing is written back.
class TIniFile {
public:
    static constexpr qsizetype MaxValueLength = 2047;

    // UTF-16 or UTF-8 with a byte-order mark is read as such; anything else
    // as Windows-1250, the code page of the files this program reads.
    static TIniFile fromBytes(const QByteArray& bytes);
    static TIniFile fromText(const QString& text);
    // Throws std::runtime_error when the file cannot be read.
    static TIniFile fromFile(const QString& path);

    QStringList sections() const;
    bool hasKey(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;

private:
    // Seeded per process, so that no file can be made of colliding keys.
    // Not noexcept: libstdc++ then keeps each hash instead of computing it
    // again as the map grows.
    struct KeyHash {
        std::size_t operator()(const QString& key) const;
    };
    struct Section {
        QString name;
        std::unordered_map<QString, QString, KeyHash> values; // case-folded key -> value of its first line
    };
    const Section* findSection(const QString& name) const;
    const QString* findValue(const QString& section, const QString& key) const;

    QList<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex; // case-folded name -> position in m_sections
};

} // namespace vz
