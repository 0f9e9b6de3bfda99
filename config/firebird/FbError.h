#pragma once

#include "platform/Error.h"

#include <QList>
#include <QString>

namespace vz {

// A failure of the database layer. what() holds Firebird's own message text
// (UTF-8), or the layer's text for a misuse found before the server is asked.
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
