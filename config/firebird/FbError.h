#pragma once

#include <QString>

#include <stdexcept>

namespace vz {

// A failure of the database layer. what() holds Firebird's own message text
// (UTF-8), or the layer's text for a misuse found before the server is asked.
class FbError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
    explicit FbError(const QString& message);

    QString message() const;
};

} // namespace vz
