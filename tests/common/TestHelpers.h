#pragma once

#include "common/QStringPrinter.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "support/RegionalSettings.h"

#include <QByteArray>
#include <QStringList>

namespace vz {
class UpdateCheck;
}

namespace vz::test {

class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime now)
        : m_now(std::move(now))
    {
    }
    QDateTime now() const override { return m_now; }
    void set(QDateTime now) { m_now = std::move(now); }
    void advanceSeconds(int seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
};

// Records what would have been shown instead of showing it.
class RecordingMessageBoxes final : public MessageBoxes {
public:
    void showError(const QString& text) override { errors << text; }
    void showInformation(const QString& text) override { informations << text; }

    QStringList errors;
    QStringList informations;
};

// The process's local time zone (TZ) for the life of the object; the earlier
// one comes back afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QByteArray& zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_wasSet;
    QByteArray m_previous;
};

// Fixed regional settings, so expected texts do not depend on the machine.
RegionalSettings serbianRegionalSettings(); // "d.M.yyyy" and "HH:mm:ss"

// Path of a file below tests/data.
QString testDataPath(const QString& relative);

QByteArray readAll(const QString& path);
void writeFile(const QString& path, const QByteArray& content);
// writeFile, and the owner may run it.
void writeProgram(const QString& path, const QByteArray& content);

// Lets the event loop run until the update check's download (on a thread of
// its own) is over and the check has ended on this thread.
void finishCheck(const UpdateCheck& check);

} // namespace vz::test
