#pragma once

#include "discovery/SignedEnvelope.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vz {

class Clock;
class SettingsStore;

// What came of fetching the envelope beside the description.
struct FetchedEnvelope {
    enum class Outcome { Received, TooLarge, Unavailable };
    Outcome outcome = Outcome::Unavailable;
    QByteArray bytes; // Received
    QString unavailable; // Unavailable: why (the HTTP error)
};

// Whether an update description may be read: with trusted keys configured,
// only with a valid envelope whose serial is not below the highest one
// already accepted from its key. That serial is kept per key id in the
// per-user settings store, under TrustedSerials/<key id>. Without keys every
// description is read, as it always was.
class TrustPolicy {
public:
    TrustPolicy(QList<QByteArray> trustedKeys, SettingsStore& serials, const Clock& clock);

    bool enabled() const { return !m_keys.isEmpty(); }

    // An accepted envelope raises the key's remembered serial (a replay of
    // the same serial passes).
    EnvelopeVerdict check(const FetchedEnvelope& envelope, const QByteArray& description);

    static QString serialSettingName(const QByteArray& keyId);
    // The highest serial accepted from the key; 0 when none was.
    qint64 acceptedSerial(const QByteArray& keyId) const;

private:
    QList<QByteArray> m_keys;
    SettingsStore& m_serials;
    const Clock& m_clock;
};

} // namespace vz
