#pragma once

#include "discovery/SignedEnvelope.h"
#include "discovery/TrustStateFolder.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vz {

class Clock;
class SettingsStore;
struct InstallSettings;

// What came of fetching the envelope beside the description.
struct FetchedEnvelope {
    enum class Outcome { Received, TooLarge, Unavailable };
    Outcome outcome = Outcome::Unavailable;
    QByteArray bytes; // Received
    QString unavailable; // Unavailable: why (the HTTP error)
};

// What an installation demands of a signature beyond a listed key.
struct TrustRules {
    static constexpr int DefaultMaxValidityDays = 90;
    int maxValidityDays = DefaultMaxValidityDays; // an expiry further ahead is refused
    // An envelope must name where it is valid (the second format); one that
    // names another place is refused whatever this says.
    bool requireLocation = false;
    QString channel; // matched against the envelope's Location; empty: the description's location
    // The machine-wide folder of the marks (TrustStateFolder); empty: the user's store only.
    QString stateFolder;
    // The accounts whose files there count besides this user's own: root and
    // the owner of the unattended service's state folder.
    QList<uint> markOwners;
    // Root keys (32 raw bytes each): with any, the publishing keys are those
    // of the key list they sign beside the description, not a fixed list.
    QList<QByteArray> rootKeys;

    // What the installation file says of all of the above.
    static TrustRules of(const InstallSettings& install);
};

// Whether an update description may be read: with trusted keys configured,
// only with a valid envelope whose serial is not below the highest one
// accepted from any listed key (one high-water mark, so a key rotation can
// never reopen an older publication), whose expiry is not further ahead than
// the installation allows, and only while the computer's clock is not behind
// the newest time already confirmed. Without keys every description is read,
// as it always was. With root keys, the keys and how many of them must sign
// come from the key list beside the description, which a root key signs and
// whose version never goes back either.
class TrustPolicy {
public:
    static constexpr int DefaultMaxValidityDays = TrustRules::DefaultMaxValidityDays;
    // How far the clock may seem to go back (a server's Date, rounding).
    static constexpr int ClockToleranceSecs = 10 * 60;

    TrustPolicy(QList<QByteArray> trustedKeys, SettingsStore& store, const Clock& clock, TrustRules rules = {});

    bool enabled() const { return !m_keys.isEmpty() || usesKeyList(); }
    bool usesKeyList() const { return !m_rules.rootKeys.isEmpty(); }

    // An accepted envelope raises the high-water mark (a replay of the same
    // serial with the same description passes) and the time floor, which the
    // server's Date (`serverDate`, invalid when there was none) confirms.
    // `location`: where the description was fetched from; `keyList`: the key
    // list beside it, read only where usesKeyList().
    EnvelopeVerdict check(const FetchedEnvelope& envelope, const QByteArray& description,
        const QDateTime& serverDate = {}, const QString& location = {}, const FetchedEnvelope& keyList = {});

    static QString serialSettingName(const QByteArray& keyId);
    static QString highestSerialSettingName();
    static QString highestDigestSettingName();
    static QString timeFloorSettingName();
    static QString keyListVersionSettingName();
    static QString keyListDigestSettingName();
    // The highest key list version accepted, by this user or on this machine; 0 when none was.
    qint64 keyListVersion() const;
    // The highest serial accepted from the key (history only); 0 when none was.
    qint64 acceptedSerial(const QByteArray& keyId) const;
    // The highest serial accepted from any key, by this user or on this machine.
    qint64 highestSerial() const;
    // The newest time known to have passed; invalid when none is known.
    QDateTime timeFloor() const;

private:
    // The publishing keys and their threshold from a genuine, current key
    // list; else the refusal in `verdict`.
    bool acceptKeyList(
        const FetchedEnvelope& keyList, EnvelopeVerdict& verdict, QList<QByteArray>& keys, int& threshold);
    void remember(const EnvelopeVerdict& verdict, const QByteArray& digest, const QDateTime& serverDate);
    // Stores the marks in the user's store and the machine's folder, best effort.
    void store(const TrustStateFolder::Marks& before, const TrustStateFolder::Marks& after);
    TrustStateFolder::Marks userMarks() const;
    // The user's and the machine's, the higher of each.
    TrustStateFolder::Marks marks() const;

    QList<QByteArray> m_keys;
    SettingsStore& m_store;
    const Clock& m_clock;
    TrustRules m_rules;
    TrustStateFolder m_machine;
};

} // namespace vz
