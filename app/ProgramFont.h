#pragma once

#include <QFont>

namespace vz {

// Tahoma 8 pt where the system has it, else the desktop's own sans serif at 8 pt.
QFont programFont();

} // namespace vz
