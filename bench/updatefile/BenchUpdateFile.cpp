// Reading time of update description files by number of sections; run by
// hand, not a test. Needs the Firebird test server (ISC_PASSWORD set), as the
// reader's inventory does.
//   bench_updatefile [sections ...]   default: 2000 4000 8000 16000
#include "common/TestHelpers.h"
#include "common/db/TestDatabase.h"
#include "config/DM.h"
#include "config/Inventory.h"
#include "config/LoadedSettings.h"
#include "discovery/UpdateFileReader.h"
#include "support/UpdateOffer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

using namespace vz;

namespace {

// Small sections, as a real file has them: "[id]", Ver, DatVer, URL.
QByteArray updateFile(int sections)
{
    // Ids run upward from 1000 and the last part of Ver is the id modulo 100, so section 1050
    // carries Ver=1.0.0.50. The text depends on the count alone, which keeps repeated runs
    // comparable.
    QByteArray content;
    for (int id = 1000; id < 1000 + sections; ++id) {
        content += "[" + QByteArray::number(id) + "]\r\nVer=1.0.0." + QByteArray::number(id % 100)
            + "\r\nDatVer=1.1.2024\r\nURL=http://127.0.0.1/m" + QByteArray::number(id) + ".exe\r\n";
    }
    return content;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (const QString& argument : app.arguments().mid(1)) {
        // Text that is not a number becomes 0, which runs as an empty file; the result line guards
        // its division for that case.
        counts << argument.toInt();
    }
    if (counts.isEmpty()) {
        counts = {2000, 4000, 8000, 16000};
    }
    try {
        // Declared before the data module, so the module, which attaches in its constructor, is
        // destroyed first.
        const test::TestDatabase db;
        TDM1 dm(db.settings());
        const RegionalSettings regional = test::serbianRegionalSettings();
        const Inventory inventory(dm, regional);
        QTemporaryDir folder;
        std::printf("%10s %12s %10s %14s\n", "sections", "bytes", "ms", "us/section");
        for (const int count : counts) {
            const QString path = folder.filePath(QStringLiteral("update-%1.txt").arg(count));
            // Building and writing the file happens before the timer starts, so only the reader's
            // work is measured.
            const QByteArray content = updateFile(count);
            test::writeFile(path, content);
            // State and settings are new for each count; nothing gathered from a smaller file
            // reaches the next measurement.
            UpdateOffer state;
            LoadedSettings settings;
            settings.CheckType = 0;
            state.LocalProgInfoList.append({QStringLiteral("/opt/erp/m1050.exe"), 1050, {}, 0});
            UpdateFileReader reader(state, settings, inventory, regional);
            QElapsedTimer timer;
            timer.start();
            const bool read = reader.ParseUpdateFile(path);
            const qint64 ms = timer.elapsed();
            // Milliseconds times 1000 over the count: 50 ms for 2000 sections prints 25.0. A
            // figure that stays level from row to row means time grows linearly with the sections.
            std::printf("%10d %12lld %10lld %14.1f%s\n", count, static_cast<long long>(content.size()),
                static_cast<long long>(ms), count ? 1000.0 * double(ms) / count : 0.0, read ? "" : "  (not read)");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_updatefile: %s\n", error.what());
        return 1;
    }
    return 0;
}
