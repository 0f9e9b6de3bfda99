#pragma once

#include <utility>

namespace vz::fb {

// Owns one reference to a Firebird OO API interface and gives it back when it
// goes. Calls that end an object on success (detach, commit, rollback, free,
// close) also free the interface, so after them the owner must forget() it;
// after a failure it still holds the reference and releases it itself.
template <typename T>
class FbRef {
public:
    FbRef() = default;
    explicit FbRef(T* interface)
        : m_interface(interface)
    {
    }
    ~FbRef() { reset(); }

    FbRef(const FbRef&) = delete;
    FbRef& operator=(const FbRef&) = delete;
    FbRef(FbRef&& other) noexcept
        : m_interface(std::exchange(other.m_interface, nullptr))
    {
    }
    FbRef& operator=(FbRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_interface = std::exchange(other.m_interface, nullptr);
        }
        return *this;
    }

    T* get() const { return m_interface; }
    T* operator->() const { return m_interface; }
    explicit operator bool() const { return m_interface != nullptr; }

    void reset(T* interface = nullptr) noexcept
    {
        if (m_interface) {
            // Parameter block builders are disposable, everything else is reference counted.
            if constexpr (requires(T * t) { t->release(); })
                m_interface->release();
            else
                m_interface->dispose();
        }
        m_interface = interface;
    }

    // The interface was freed by a call that ended its object.
    void forget() noexcept { m_interface = nullptr; }

private:
    T* m_interface = nullptr;
};

} // namespace vz::fb
