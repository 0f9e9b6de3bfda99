#pragma once

#include <QList>
#include <QString>

namespace vz {

// One thing the run stopped and starts again at its end. What it is was
// known when it was stopped; a program's file name says nothing reliable
// (on Linux it has no ".exe").
struct TStartEntry {
    enum class Kind { Program, Service };
    Kind kind = Kind::Service;
    QString name; // the program's path, or the service's name

    static TStartEntry program(const QString& path) { return {Kind::Program, path}; }
    static TStartEntry service(const QString& name) { return {Kind::Service, name}; }
    friend bool operator==(const TStartEntry&, const TStartEntry&) = default;
};
using TStartEntryList = QList<TStartEntry>;

} // namespace vz
