#pragma once

// Internal to the database layer: one output message of a statement (the
// current row) and the reading of its fields.

#include "config/firebird/FbRef.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

namespace vz::fb {

struct FieldInfo {
    QString name; // the column's alias, as the select list names it
    unsigned type = 0; // SQL_* without the nullable bit
    int subType = 0;
    int scale = 0;
    unsigned charSet = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

using BlobReader = std::function<QByteArray(ISC_QUAD)>;

class FbRow {
public:
    // Takes over the reference to the statement's output metadata.
    explicit FbRow(Firebird::IMessageMetadata* metadata);

    int count() const { return static_cast<int>(m_fields.size()); }
    const FieldInfo& field(int index) const { return m_fields[static_cast<size_t>(index)]; }
    Firebird::IMessageMetadata* metadata() const { return m_metadata.get(); }
    unsigned char* data() { return reinterpret_cast<unsigned char*>(m_buffer.data()); }

    bool isNull(int index) const;
    bool isBlob(int index) const { return field(index).type == SQL_BLOB; }
    bool isDateTime(int index) const;

    QString text(int index, const BlobReader& readBlob) const;
    qint64 integer(int index, const BlobReader& readBlob) const;
    QDateTime dateTime(int index, const BlobReader& readBlob) const;

private:
    template <typename T>
    T read(unsigned offset) const;
    QByteArray rawText(const FieldInfo& field) const;
    qint64 scaledInteger(const FieldInfo& field) const;

    FbRef<Firebird::IMessageMetadata> m_metadata;
    std::vector<FieldInfo> m_fields;
    QByteArray m_buffer;
};

// Dates of the client's encoded form to Qt's and back.
QDate decodeDate(ISC_DATE date);
QTime decodeTime(ISC_TIME time);
ISC_DATE encodeDate(QDate date);
ISC_TIME encodeTime(QTime time);

} // namespace vz::fb
