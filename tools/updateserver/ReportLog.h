#pragma once

#include "tools/updateserver/LineFile.h"

#include <QString>

namespace vz::updateserver {

// Keeps the reports received by the web log script, one line each:
// the text, TAB, the digest sent with it, TAB, "ok" or "bad-mid".
class ReportLog {
public:
    explicit ReportLog(LineFile& file);

    void record(const QString& txt, const QString& mid);

    // "ok" when mid is the lower-case hex MD5 of the text's UTF-8 bytes.
    static bool digestMatches(const QString& txt, const QString& mid);
    // TAB, CR, LF and backslash in a field are written as \t, \r, \n and \\ so a report stays one line.
    static QString line(const QString& txt, const QString& mid);

private:
    LineFile& m_file;
};

} // namespace vz::updateserver
