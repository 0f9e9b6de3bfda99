#pragma once

#include <QString>

namespace vz {

// Where an installed copy of the program may write, and whether it may
// replace its own file.
namespace ProgramPlacement {

// The file the Debian package installs at <prefix>/share/vazazezaduz/ for a
// program in <prefix>/bin/. It marks the program file as the package
// manager's: root could write there, but replacing it would make the
// package's record wrong. A copy placed elsewhere by hand has no marker.
inline constexpr char PackageMarker[] = "../share/vazazezaduz/package-manager";

// Whether the marker lies at its place relative to the program's folder.
bool isPackageManaged(const QString& programFolder);
// $XDG_STATE_HOME/vazazezaduz/ (only an absolute XDG_STATE_HOME counts),
// else ~/.local/state/vazazezaduz/; with a trailing '/'.
QString stateFolder();
// The folder that receives the run log folder "Log": the program's own when
// it may be written there and no package manager owns the program, else the
// state folder.
QString logParentFolder(const QString& programFolder);

} // namespace ProgramPlacement

} // namespace vz
