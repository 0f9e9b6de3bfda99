#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace vz {

// The running processes of this machine, each known by the file name of its
// program ("Knjige.exe"); names are compared without regard to case.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;

    // Without a list: the id of the first process of that name, or 0.
    // With a list: every matching id is appended and the list's size returned.
    virtual quint32 FindProcessByName(const QString& name, QList<quint32>* list) = 0;
    // Ends the process; true when it is gone afterwards.
    virtual bool KillProcess(quint32 pid) = 0;

protected:
    ProcessControl() = default;
    ProcessControl(const ProcessControl&) = default;
    ProcessControl& operator=(const ProcessControl&) = default;
};

} // namespace vz
