#pragma once

// Internal to the database layer: BLOB contents in and out.

#include <firebird/Interface.h>

#include <QByteArray>

namespace vz::fb {

// The whole content of a BLOB, read segment by segment.
QByteArray readBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, ISC_QUAD id);

// A new BLOB holding `content`; its id goes into a parameter message.
ISC_QUAD createBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, const QByteArray& content);

} // namespace vz::fb
