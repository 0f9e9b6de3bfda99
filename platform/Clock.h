#pragma once

#include <QDateTime>

namespace vz {

// Local wall-clock time. Passed in so that tests can set the time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
};

} // namespace vz
