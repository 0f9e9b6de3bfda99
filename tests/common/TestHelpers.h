#pragma once

#include "common/QStringPrinter.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "support/RegionalSettings.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <utility>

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
    // With holdInformation set, a box asked for without waiting stays open
    // (recorded) until answerHeld().
    void askInformation(const QString& text, std::function<void()> answered) override
    {
        informations << text;
        if (holdInformation) {
            held = std::move(answered);
        } else if (answered) {
            answered();
        }
    }
    bool isHolding() const { return static_cast<bool>(held); }
    void answerHeld()
    {
        if (auto answer = std::exchange(held, {})) {
            answer();
        }
    }

    QStringList errors;
    QStringList informations;
    bool holdInformation = false;
    std::function<void()> held;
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
