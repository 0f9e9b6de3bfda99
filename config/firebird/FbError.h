#pragma once

#include "platform/Error.h"

#include <QString>

namespace vz {

// A failure of the database layer. what() holds Firebird's own message text
// (UTF-8), or the layer's text for a misuse found before the server is asked.
class FbError : public Error {
public:
    using Error::Error;
};

} // namespace vz
