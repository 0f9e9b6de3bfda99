#pragma once

#include <QByteArrayView>

#include <thread>
#include <vector>

namespace vz {

// Hands back to the kernel the pages of the program's own files (the code
// and read-only data of the program and its libraries) that start-up
// touched: a resident instance keeps them for weeks though its checks use a
// fraction of them. A page needed again is read back on its first use, as
// after any eviction under memory pressure. Pages the program wrote (its
// heap, relocated data) are never touched, nor are pages another process
// maps too (the kernel leaves those where they are).
class StartupPageRelease {
public:
    struct Range {
        quintptr start = 0;
        quintptr end = 0;
        qint64 residentKb = 0;

        friend bool operator==(const Range&, const Range&) = default;
    };

    StartupPageRelease() = default;
    ~StartupPageRelease();
    StartupPageRelease(const StartupPageRelease&) = delete;
    StartupPageRelease& operator=(const StartupPageRelease&) = delete;

    // Releases on a thread of its own; a call while one runs does nothing.
    void releaseInBackground();

    // Releases on the caller's thread; the resident kilobytes it asked the kernel to take.
    static qint64 releaseNow();

    // The mappings of a /proc/<pid>/smaps text that may be released: file
    // pages mapped without write access, with nothing anonymous in them.
    static std::vector<Range> releasable(QByteArrayView smaps);

private:
    std::thread m_thread;
};

} // namespace vz
