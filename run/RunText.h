#pragma once

#include <QString>

namespace vz {

// Every CR LF pair replaced by one blank, so a message fits one log line.
QString JoinLines(const QString& text);

// The system's message text for an error number (errno on this platform),
// with every CR LF pair removed.
QString SysErrorText(unsigned int code);

// A file (not a folder) that this user may run.
bool isRunnableFile(const QString& path);

} // namespace vz
