#pragma once

#include "platform/autostart/AutostartEntry.h"

#include <QStringList>

namespace vz {

// A desktop entry "vazazezaduz.desktop" in an XDG autostart folder; the
// machine-wide folder by default, another one for tests.
class XdgAutostartEntry final : public AutostartEntry {
public:
    explicit XdgAutostartEntry(QString folder = QStringLiteral("/etc/xdg/autostart"));

    void write(const QString& command) override;
    bool exists() const override;
    void remove() override;

    QString filePath() const;

    // The Exec value for the given program and arguments: the program always
    // quoted, other arguments quoted when they hold reserved characters, then
    // escaped as a desktop entry string value.
    static QString execValue(const QStringList& programAndArguments);

private:
    QString m_folder;
};

} // namespace vz
