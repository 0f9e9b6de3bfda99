#pragma once

#include <QString>

namespace vz::test {

// Makes a folder or file unchangeable for the life of the object: read-only
// permissions, and for root (who ignores them) the immutable attribute.
class Unchangeable {
public:
    explicit Unchangeable(const QString& path);
    ~Unchangeable();
    Unchangeable(const Unchangeable&) = delete;
    Unchangeable& operator=(const Unchangeable&) = delete;
    bool active() const { return m_active; }

private:
    bool setImmutable(bool on) const;
    QString m_path;
    bool m_active = false;
    bool m_immutable = false;
};

} // namespace vz::test
