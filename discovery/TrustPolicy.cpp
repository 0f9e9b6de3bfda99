/*
 * Decides whether an update description may be accepted on this machine, adding to verifyEnvelope
 * the rules that need memory and a clock. It first settles which keys count, from the settings or
 * from a key list signed by a root key, then tests the envelope, its location, the clock, the
 * length of validity and the serial. Earlier acceptances are kept as marks in the settings store
 * and in a machine folder, merged on reading. A description's marks are written only after its
 * last test, a key list's as soon as the list is accepted.
 */
#include "discovery/TrustPolicy.h"

#include "config/InstallSettings.h"
#include "discovery/KeyList.h"
#include "platform/Clock.h"
#include "platform/MachineState.h"
#include "platform/SettingsStore.h"

#include <QCryptographicHash>
#include <QTimeZone>

#include <algorithm>

namespace vz {

namespace {

// Used both to write the time floor and to read it back, so a change here would make stored floors
// unreadable.
constexpr auto TimeFormat = "yyyy-MM-dd'T'HH:mm:ss'Z'";

QString shownTime(const QDateTime& time)
{
    return time.toUTC().toString(QLatin1String(TimeFormat));
}

// The verdict comes by value and keeps its ids, serial and expiry, so a refusal still says which
// envelope it is about.
EnvelopeVerdict refused(EnvelopeVerdict verdict, EnvelopeCheck check, const QString& reason)
{
    verdict.check = check;
    verdict.reason = reason;
    return verdict;
}

} // namespace

TrustRules TrustRules::of(const InstallSettings& install)
{
    TrustRules rules;
    rules.maxValidityDays = install.maxSignatureDays;
    rules.requireLocation = install.requireLocation;
    rules.channel = install.channel;
    rules.stateFolder = install.trustStateFolder;
    rules.markOwners = machineStateOwners();
    rules.rootKeys = install.rootKeys;
    return rules;
}

// m_machine is built from m_rules, because the `rules` parameter has been moved from by then.
// Members are initialised in the order the class declares them, so m_rules has to be declared
// before m_machine.
TrustPolicy::TrustPolicy(QList<QByteArray> trustedKeys, SettingsStore& store, const Clock& clock, TrustRules rules)
    : m_keys(std::move(trustedKeys))
    , m_store(store)
    , m_clock(clock)
    , m_rules(std::move(rules))
    , m_machine(m_rules.stateFolder, m_rules.markOwners)
{
    if (m_rules.maxValidityDays <= 0) {
        m_rules.maxValidityDays = DefaultMaxValidityDays;
    }
}

// These names are how earlier marks are found again: after a rename the old value is no longer
// read.
QString TrustPolicy::serialSettingName(const QByteArray& keyId)
{
    return QStringLiteral("TrustedSerials/") + QString::fromLatin1(keyId);
}

QString TrustPolicy::highestSerialSettingName()
{
    return QStringLiteral("Trust/HighestSerial");
}

QString TrustPolicy::highestDigestSettingName()
{
    return QStringLiteral("Trust/HighestDigest");
}

QString TrustPolicy::timeFloorSettingName()
{
    return QStringLiteral("Trust/TimeFloor");
}

QString TrustPolicy::keyListVersionSettingName()
{
    return QStringLiteral("Trust/KeyListVersion");
}

QString TrustPolicy::keyListDigestSettingName()
{
    return QStringLiteral("Trust/KeyListDigest");
}

// A missing, unreadable or negative entry counts as 0, which refuses no serial, as the smallest
// one is 0.
qint64 TrustPolicy::acceptedSerial(const QByteArray& keyId) const
{
    bool ok = false;
    const qint64 serial = m_store.readString(serialSettingName(keyId), QString()).trimmed().toLongLong(&ok);
    return ok && serial > 0 ? serial : 0;
}

TrustStateFolder::Marks TrustPolicy::userMarks() const
{
    TrustStateFolder::Marks marks;
    bool ok = false;
    const qint64 serial = m_store.readString(highestSerialSettingName(), QString()).trimmed().toLongLong(&ok);
    marks.highestSerial = ok && serial > 0 ? serial : 0;
    marks.highestDigest = m_store.readString(highestDigestSettingName(), QString()).toLatin1();
    const qint64 version = m_store.readString(keyListVersionSettingName(), QString()).trimmed().toLongLong(&ok);
    marks.keyListVersion = ok && version > 0 ? version : 0;
    marks.keyListDigest = m_store.readString(keyListDigestSettingName(), QString()).toLatin1();
    QDateTime floor = QDateTime::fromString(
        m_store.readString(timeFloorSettingName(), QString()).trimmed(), QLatin1String(TimeFormat));
    if (floor.isValid()) {
        floor.setTimeZone(QTimeZone::utc());
        marks.timeFloor = floor;
    }
    return marks;
}

// Reads both copies anew at each call and caches nothing, so the small getters below each cost a
// full read.
TrustStateFolder::Marks TrustPolicy::marks() const
{
    TrustStateFolder::Marks merged = userMarks();
    TrustStateFolder::merge(merged, m_machine.read());
    return merged;
}

qint64 TrustPolicy::highestSerial() const
{
    return marks().highestSerial;
}

qint64 TrustPolicy::keyListVersion() const
{
    return marks().keyListVersion;
}

QDateTime TrustPolicy::timeFloor() const
{
    return marks().timeFloor;
}

// The order matters: the key list decides which keys verify the envelope, and its location, expiry
// and serial mean something only once the signature holds. The first failed test returns its
// verdict and the later ones do not run.
EnvelopeVerdict TrustPolicy::check(const FetchedEnvelope& envelope, const QByteArray& description,
    const QDateTime& serverDate, const QString& location, const FetchedEnvelope& keyList)
{
    if (envelope.outcome == FetchedEnvelope::Outcome::Unavailable) {
        EnvelopeVerdict verdict;
        verdict.check = EnvelopeCheck::Missing;
        verdict.reason = QStringLiteral("Opis ažuriranja nije potpisan: fajl sa potpisom nije dostupan (%1).")
                             .arg(envelope.unavailable);
        return verdict;
    }
    if (envelope.outcome == FetchedEnvelope::Outcome::TooLarge) {
        EnvelopeVerdict verdict;
        verdict.check = EnvelopeCheck::Malformed;
        verdict.reason = QStringLiteral("Potpis opisa ažuriranja nije ispravnog oblika: fajl sa potpisom je veći od %1 "
                                        "bajtova.")
                             .arg(SignedEnvelope::MaxBytes);
        return verdict;
    }
    const QDateTime now = m_clock.now().toUTC();
    // Without a key list the configured keys count and one signature is enough; acceptKeyList
    // replaces both values.
    QList<QByteArray> keys = m_keys;
    int threshold = 1;
    EnvelopeVerdict listed;
    if (usesKeyList() && !acceptKeyList(keyList, listed, keys, threshold)) {
        return listed;
    }
    EnvelopeVerdict verdict = verifyEnvelope(envelope.bytes, description, keys, now, threshold);
    // verifyEnvelope starts a fresh verdict, so the key list's version and expiry are carried over
    // here, for refusals too.
    verdict.keyListVersion = listed.keyListVersion;
    verdict.keyListExpires = listed.keyListExpires;
    if (verdict.check == EnvelopeCheck::UnknownKey && usesKeyList()) {
        // A key dropped from the list: revoked, or one that never was listed.
        return refused(verdict, EnvelopeCheck::KeyNotListed,
            QStringLiteral("Opis ažuriranja je potpisan ključem koji nije na važećoj listi ključeva (%1; lista "
                           "verzije %2): ključ je opozvan ili nikada nije bio na listi.")
                .arg(QString::fromLatin1(verdict.keyId))
                .arg(listed.keyListVersion));
    }
    if (!verdict.accepted()) {
        return verdict;
    }
    const QString keyId = QString::fromLatin1(verdict.keyId);

    // Mix and match: a genuine description of another channel or customer.
    const QByteArray here = SignedEnvelope::locationKey(m_rules.channel.isEmpty() ? location : m_rules.channel);
    // A configured channel takes the place of the address, so `location` is then not compared. An
    // envelope that names no location passes here and is left to the next test.
    if (!verdict.location.isEmpty() && verdict.location != here) {
        return refused(verdict, EnvelopeCheck::LocationMismatch,
            QStringLiteral("Opis ažuriranja je potpisan za drugu lokaciju ('%1'), a ova instalacija čita '%2' (ključ "
                           "%3).")
                .arg(QString::fromLatin1(verdict.location), QString::fromLatin1(here), keyId));
    }
    if (verdict.location.isEmpty() && m_rules.requireLocation) {
        return refused(verdict, EnvelopeCheck::LocationMissing,
            QStringLiteral("Potpis opisa ažuriranja ne navodi za koju lokaciju važi, a ova instalacija to traži "
                           "([Trust] RequireLocation=1; ključ %1).")
                .arg(keyId));
    }

    // A clock set back would make an expired signature look valid again: a
    // time already seen to pass, or the server's own, outranks it.
    const TrustStateFolder::Marks known = marks();
    const QDateTime floor = known.timeFloor;
    const bool behindFloor = floor.isValid() && now.secsTo(floor) > ClockToleranceSecs;
    // The server's date counts only if by it the signature has expired. Take an expiry of 5 May
    // and a clock at 1 May: a server at 10 May refuses the clock, provided the gap exceeds the
    // tolerance, while a server at 3 May leaves this false.
    const bool behindServer
        = serverDate.isValid() && now.secsTo(serverDate) > ClockToleranceSecs && serverDate >= verdict.expires;
    if (behindFloor || behindServer) {
        // Picks the time for the message: the one that caught the clock, or the later one when
        // both did.
        const QDateTime passed = behindFloor && (!behindServer || floor > serverDate) ? floor : serverDate;
        return refused(verdict, EnvelopeCheck::ClockBehind,
            QStringLiteral("Sat računara kasni, podesite datum i vreme: pokazuje %1, a već je prošlo %2, pa ne može da "
                           "se proveri da li je potpis opisa ažuriranja istekao (važi do %3).")
                .arg(shownTime(now), shownTime(passed), SignedEnvelope::expiresText(verdict.expires)));
    }
    // A floor ahead of the clock, but within the tolerance, gets this far and then starts the
    // count. daysTo counts calendar dates, not full days: 1 April 23:00 to 11 April 01:00 is 10,
    // so a limit of 10 lets it pass.
    const QDateTime reference = floor.isValid() && floor > now ? floor : now;
    if (reference.daysTo(verdict.expires) > m_rules.maxValidityDays) {
        return refused(verdict, EnvelopeCheck::TooLongValid,
            QStringLiteral(
                "Potpis opisa ažuriranja važi predugo: do %1, a dozvoljeno je najviše %2 dana unapred (ključ "
                "%3).")
                .arg(SignedEnvelope::expiresText(verdict.expires))
                .arg(m_rules.maxValidityDays)
                .arg(keyId));
    }

    const QByteArray digest = QCryptographicHash::hash(description, QCryptographicHash::Sha256).toHex();
    // Older installations kept the mark per key only: that history still counts.
    qint64 highest = known.highestSerial;
    for (const QByteArray& signer : verdict.signers) {
        highest = std::max(highest, acceptedSerial(signer));
    }
    // An equal serial goes on, because the same description may be read again. With 42 accepted,
    // 41 is refused here, 42 still has to match the digest below, and 43 passes both.
    if (verdict.serial < highest) {
        return refused(verdict, EnvelopeCheck::OlderSerial,
            QStringLiteral("Opis ažuriranja je stariji od već prihvaćenog: serijski broj %1, a prihvaćen je %2 (ključ "
                           "%3).")
                .arg(verdict.serial)
                .arg(highest)
                .arg(keyId));
    }
    // highestDigest belongs to known.highestSerial alone. When `highest` comes from a key's own
    // history instead, no digest is stored for that serial and the comparison is left out.
    if (verdict.serial == highest && verdict.serial == known.highestSerial && !known.highestDigest.isEmpty()
        && known.highestDigest != digest) {
        return refused(verdict, EnvelopeCheck::SerialReused,
            QStringLiteral("Opis ažuriranja ima isti serijski broj %1 kao već prihvaćeni, a drugačiji sadržaj (ključ "
                           "%2).")
                .arg(verdict.serial)
                .arg(keyId));
    }
    // Reached only when the tests above have passed, so a refused envelope leaves no serial,
    // digest or time floor behind.
    remember(verdict, digest, serverDate);
    return verdict;
}

// On false `verdict` holds the refusal, and keys and threshold are untouched. On true both are
// replaced by the list's, and `verdict` gets just the version and expiry. Its check is not set to
// Accepted then, so the caller should read only those two fields.
bool TrustPolicy::acceptKeyList(
    const FetchedEnvelope& keyList, EnvelopeVerdict& verdict, QList<QByteArray>& keys, int& threshold)
{
    if (keyList.outcome == FetchedEnvelope::Outcome::Unavailable) {
        verdict = refused(verdict, EnvelopeCheck::KeyListMissing,
            QStringLiteral("Lista ključeva za potpis nije dostupna (%1).").arg(keyList.unavailable));
        return false;
    }
    if (keyList.outcome == FetchedEnvelope::Outcome::TooLarge) {
        verdict = refused(verdict, EnvelopeCheck::KeyListMalformed,
            QStringLiteral("Lista ključeva nije ispravnog oblika: fajl sa listom ključeva je veći od %1 bajtova.")
                .arg(KeyList::MaxBytes));
        return false;
    }
    const KeyListVerdict checked = verifyKeyList(keyList.bytes, m_rules.rootKeys, m_clock.now());
    switch (checked.check) {
    case KeyListCheck::Accepted:
        break;
    case KeyListCheck::Missing:
    case KeyListCheck::Malformed:
        verdict = refused(verdict, EnvelopeCheck::KeyListMalformed, checked.reason);
        return false;
    case KeyListCheck::UnknownRoot:
        verdict = refused(verdict, EnvelopeCheck::KeyListUnknownRoot, checked.reason);
        return false;
    case KeyListCheck::BadSignature:
        verdict = refused(verdict, EnvelopeCheck::KeyListBadSignature, checked.reason);
        return false;
    case KeyListCheck::Expired:
        verdict = refused(verdict, EnvelopeCheck::KeyListExpired, checked.reason);
        return false;
    }
    // Rollback: an older list would bring a revoked key back.
    const TrustStateFolder::Marks before = marks();
    // Taken over the whole fetched file, so under the same version even a changed line end counts
    // as other content.
    const QByteArray digest = QCryptographicHash::hash(keyList.bytes, QCryptographicHash::Sha256).toHex();
    const qint64 version = checked.list.version;
    if (version < before.keyListVersion) {
        verdict = refused(verdict, EnvelopeCheck::KeyListOlder,
            QStringLiteral("Lista ključeva je starija od već prihvaćene: verzija %1, a prihvaćena je %2.")
                .arg(version)
                .arg(before.keyListVersion));
        return false;
    }
    if (version == before.keyListVersion && !before.keyListDigest.isEmpty() && before.keyListDigest != digest) {
        verdict = refused(verdict, EnvelopeCheck::KeyListReused,
            QStringLiteral("Lista ključeva ima istu verziju %1 kao već prihvaćena, a drugačiji sadržaj.").arg(version));
        return false;
    }
    // Written when it is news only: the same list is read at every check.
    if (version != before.keyListVersion || digest != before.keyListDigest) {
        // Starts from the user's marks and not the merged ones, because store compares the two to
        // find which user settings to write. `accepted` sets only the key list's fields, as a list
        // says nothing of serials or time.
        TrustStateFolder::Marks after = userMarks();
        const TrustStateFolder::Marks stored = after;
        TrustStateFolder::Marks accepted;
        accepted.keyListVersion = version;
        accepted.keyListDigest = digest;
        TrustStateFolder::merge(after, accepted);
        store(stored, after);
    }
    // Handed over last, so a list refused for its version or content never supplies keys to the
    // envelope check.
    keys = checked.list.keys;
    threshold = checked.list.threshold;
    verdict.keyListVersion = version;
    verdict.keyListExpires = checked.list.expires;
    return true;
}

void TrustPolicy::remember(const EnvelopeVerdict& verdict, const QByteArray& digest, const QDateTime& serverDate)
{
    TrustStateFolder::Marks accepted;
    accepted.highestSerial = verdict.serial;
    accepted.highestDigest = digest;
    // Only a time both this clock and the server agree on: neither a clock
    // far ahead nor a server's false date can push the floor past the truth
    // on its own.
    const QDateTime now = m_clock.now().toUTC();
    // A server date behind the clock by the tolerance or more sets no floor. Otherwise the earlier
    // of the two is taken: a clock at 12:00:00 and a server at 12:00:05 give 12:00:00.
    if (serverDate.isValid() && now.secsTo(serverDate) > -ClockToleranceSecs) {
        accepted.timeFloor = std::min(serverDate.toUTC(), now);
    }
    const TrustStateFolder::Marks before = userMarks();
    TrustStateFolder::Marks after = before;
    TrustStateFolder::merge(after, accepted);
    store(before, after);
    try {
        for (const QByteArray& signer : verdict.signers) {
            // A key's own serial only goes up. verdict.signers has just the ids whose signature
            // holds, so a signer that failed gets no history.
            if (verdict.serial > acceptedSerial(signer)) {
                m_store.writeString(serialSettingName(signer), QString::number(verdict.serial));
            }
        }
    } catch (const SettingsError&) {
        // History only: the marks above are what counts.
    }
}

void TrustPolicy::store(const TrustStateFolder::Marks& before, const TrustStateFolder::Marks& after)
{
    // A SettingsError skips the settings still to be written, but not the machine's copy, which is
    // written outside the try.
    try {
        // Serial and digest go as a pair, since check reads the digest as belonging to that very
        // serial; a change in either rewrites both. The key list's version and digest below follow
        // the same rule.
        if (after.highestSerial != before.highestSerial || after.highestDigest != before.highestDigest) {
            m_store.writeString(highestSerialSettingName(), QString::number(after.highestSerial));
            m_store.writeString(highestDigestSettingName(), QString::fromLatin1(after.highestDigest));
        }
        if (after.keyListVersion != before.keyListVersion || after.keyListDigest != before.keyListDigest) {
            m_store.writeString(keyListVersionSettingName(), QString::number(after.keyListVersion));
            m_store.writeString(keyListDigestSettingName(), QString::fromLatin1(after.keyListDigest));
        }
        if (after.timeFloor != before.timeFloor) {
            m_store.writeString(timeFloorSettingName(), shownTime(after.timeFloor));
        }
    } catch (const SettingsError&) {
        // The description is genuine; only the memory of it is lost, and
        // the store's trouble shows wherever else it is written.
    }
    // The machine's copy is best effort too: without the folder the user's store holds the marks.
    m_machine.write(after);
}

} // namespace vz
