#pragma once

#include "platform/Error.h"

#include <QList>
#include <QString>

namespace vz {

// A failure of the database layer. what() holds Firebird's own message text
// (UTF-8), or the layer's text for a misuse found before the server is asked.
// The layer's texts are Serbian, as every text of ours in the run log: any
// of them can get there through the handlers that log what a step threw.
// Most come from the database, its rows or the server's state (a closed
// connection, a column of another type, a text too long); the rest (a
// parameter or marker the statement lacks, an empty statement, a field index,
// a row or BLOB read outside its cursor, a value type no column takes) only
// from a defect of our own code, which the tests find first.
// codes() are the client's error codes of the status vector, in order; empty
// for a misuse found by the layer itself.
class FbError : public Error {
public:
    using Error::Error;
    FbError(const QString& message, QList<long> codes)
        : Error(message)
        , m_codes(std::move(codes))
    {
    }

    const QList<long>& codes() const { return m_codes; }
    bool hasCode(long code) const { return m_codes.contains(code); }

private:
    QList<long> m_codes;
};

} // namespace vz
