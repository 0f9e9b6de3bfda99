#pragma once

// Internal to the database layer: the client's entry points and the turning of
// its status vectors into FbError.

#include "config/firebird/FbError.h"

#include <firebird/Interface.h>

#include <QList>
#include <QString>

#include <utility>

namespace vz::fb {

Firebird::IMaster* master();
Firebird::IUtil* util();

// Firebird's message text for a status vector, lines joined by "\n".
QString statusText(Firebird::IStatus* status);
// The error codes of a status vector (the isc_arg_gds entries), in order.
QList<long> statusCodes(Firebird::IStatus* status);

// A status object of the client for the length of one call; the wrapper throws
// Firebird::FbException when the call reports an error.
class ThrowingStatus {
public:
    ThrowingStatus()
        : m_wrapper(master()->getStatus())
    {
    }
    ~ThrowingStatus() { m_wrapper.dispose(); }
    ThrowingStatus(const ThrowingStatus&) = delete;
    ThrowingStatus& operator=(const ThrowingStatus&) = delete;

    Firebird::ThrowStatusWrapper* get() { return &m_wrapper; }

private:
    Firebird::ThrowStatusWrapper m_wrapper;
};

// Same for calls whose failure is only looked at, never thrown (clean-up paths).
class CheckingStatus {
public:
    CheckingStatus()
        : m_wrapper(master()->getStatus())
    {
    }
    ~CheckingStatus() { m_wrapper.dispose(); }
    CheckingStatus(const CheckingStatus&) = delete;
    CheckingStatus& operator=(const CheckingStatus&) = delete;

    Firebird::CheckStatusWrapper* get() { return &m_wrapper; }
    bool failed() const { return (m_wrapper.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }

private:
    Firebird::CheckStatusWrapper m_wrapper;
};

// Runs fn(status) and turns the client's exception into FbError with
// Firebird's message text.
template <typename Fn>
decltype(auto) call(Fn&& fn)
{
    ThrowingStatus status;
    try {
        return std::forward<Fn>(fn)(status.get());
    } catch (const Firebird::FbException& e) {
        throw FbError(statusText(e.getStatus()), statusCodes(e.getStatus()));
    }
}

// Runs fn(status) for clean-up; gives whether the call succeeded.
template <typename Fn>
bool tryCall(Fn&& fn) noexcept
{
    CheckingStatus status;
    std::forward<Fn>(fn)(status.get());
    return !status.failed();
}

} // namespace vz::fb
