#include "platform/autostart/FallbackAutostartEntry.h"

#include <QDir>

namespace vz {

FallbackAutostartEntry::FallbackAutostartEntry(XdgAutostartEntry machine, XdgAutostartEntry user)
    : m_machine(std::move(machine))
    , m_user(std::move(user))
{
}

FallbackAutostartEntry FallbackAutostartEntry::forThisUser()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    return {XdgAutostartEntry(), XdgAutostartEntry(QDir::cleanPath(config + QStringLiteral("/autostart")))};
}

void FallbackAutostartEntry::write(const QString& command)
{
    m_note.clear();
    try {
        m_machine.write(command);
        // One entry: a user's own one would start a second instance.
        if (m_user.exists()) {
            m_user.remove();
        }
        return;
    } catch (const AutostartError& machineError) {
        m_user.write(command);
        m_note = QStringLiteral("Automatsko pokretanje je upisano samo za ovog korisnika: %1.\r\n%2")
                     .arg(m_user.filePath(), machineError.message());
    }
}

bool FallbackAutostartEntry::exists() const
{
    return m_machine.exists() || m_user.exists();
}

void FallbackAutostartEntry::remove()
{
    m_note.clear();
    m_user.remove();
    m_machine.remove();
}

} // namespace vz
