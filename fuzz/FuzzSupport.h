#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <cerrno>
#include <csignal>
#include <unistd.h>

// Shared by the libFuzzer harnesses; each one is a program of its own.
namespace vz::fuzz {

inline QByteArrayView view(const uint8_t* data, size_t size)
{
    return QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return view(data, size).toByteArray();
}

// A broken promise of a parser is a finding like a crash: abort() makes the
// fuzzer keep the input.
inline void check(bool holds, const char* promise)
{
    if (!holds) {
        std::fprintf(stderr, "vz fuzz: broken: %s\n", promise);
        std::abort();
    }
}

// A fresh folder of this process for the files a harness works on, on tmpfs
// where there is one (a file is synced on every write). The fuzzer ends
// without running destructors, so the folders of ended runs are removed here.
inline QString workFolder(const QString& harness)
{
    const QString base
        = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    const QString prefix = QStringLiteral("vz-%1-").arg(harness);
    for (const QString& name : QDir(base).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const auto pid = static_cast<pid_t>(name.mid(prefix.size()).toInt(&number));
        if (number && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
            QDir(base + QLatin1Char('/') + name).removeRecursively();
        }
    }
    const QString folder = base + QLatin1Char('/') + prefix + QString::number(::getpid());
    QDir(folder).removeRecursively();
    check(QDir().mkpath(folder), "the work folder is made");
    return folder;
}

} // namespace vz::fuzz
