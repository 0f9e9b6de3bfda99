#pragma once

// Internal to the database layer: the input message of a statement, built from
// the parameter values. Values travel as data, never as statement text.

#include "config/firebird/FbRef.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QList>
#include <QVariant>

namespace vz::fb {

class FbInputMessage {
public:
    // `values` in marker order; an invalid QVariant is SQL NULL. Text for a
    // BLOB parameter is written into a new BLOB of `transaction`.
    FbInputMessage(Firebird::IMessageMetadata* serverMetadata, const QList<QVariant>& values,
        Firebird::IAttachment* attachment, Firebird::ITransaction* transaction);

    Firebird::IMessageMetadata* metadata() const { return m_metadata.get(); }
    unsigned char* data() { return m_buffer.isEmpty() ? nullptr : reinterpret_cast<unsigned char*>(m_buffer.data()); }

private:
    FbRef<Firebird::IMessageMetadata> m_metadata;
    QByteArray m_buffer;
};

} // namespace vz::fb
