#pragma once

#include "platform/autostart/AutostartEntry.h"
#include "platform/autostart/XdgAutostartEntry.h"

namespace vz {

// The machine-wide autostart entry where it may be written, else the user's
// own (an ordinary desktop user may not write /etc/xdg/autostart). note()
// says when the user's entry was written in place of the machine-wide one.
class FallbackAutostartEntry final : public AutostartEntry {
public:
    FallbackAutostartEntry(XdgAutostartEntry machine, XdgAutostartEntry user);

    // The machine-wide folder and the user's ($XDG_CONFIG_HOME/autostart).
    static FallbackAutostartEntry forThisUser();

    void write(const QString& command) override;
    bool exists() const override;
    // Removes both entries; an entry that cannot be removed raises AutostartError.
    void remove() override;
    QString note() const override { return m_note; }

private:
    XdgAutostartEntry m_machine;
    XdgAutostartEntry m_user;
    QString m_note;
};

} // namespace vz
