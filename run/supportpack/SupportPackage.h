#pragma once

#include <QByteArray>
#include <QString>

namespace vz {

// What goes to the vendor's support: the run log of this start, the newest
// logs of the database updater and of Listograf, and a text with the
// program's version and settings. The text is made from named settings, so
// no password can reach it.
struct SupportPackageContent {
    QString runLogPath; // empty or missing: left out
    QString updaterLogPath;
    QString listografLogPath;
    QByteArray programText; // UTF-8
};

class SupportPackage {
public:
    // Each log goes in with at most its last this many bytes.
    static constexpr qint64 MaxLogBytes = 16 * 1024 * 1024;

    // Writes one ZIP archive to `target`: "vazazezaduz.txt" and the logs
    // under "izvestaj/", "zovarir/" and "listograf/". The archive takes its
    // name only when complete. Throws Error with a Serbian message.
    static void write(const QString& target, const SupportPackageContent& content);
};

} // namespace vz
