#include "discovery/TrustPolicy.h"

#include "platform/Clock.h"
#include "platform/SettingsStore.h"

#include <QCryptographicHash>
#include <QTimeZone>

#include <algorithm>

namespace vz {

namespace {

constexpr auto TimeFormat = "yyyy-MM-dd'T'HH:mm:ss'Z'";

QString shownTime(const QDateTime& time)
{
    return time.toUTC().toString(QLatin1String(TimeFormat));
}

EnvelopeVerdict refused(EnvelopeVerdict verdict, EnvelopeCheck check, const QString& reason)
{
    verdict.check = check;
    verdict.reason = reason;
    return verdict;
}

} // namespace

TrustPolicy::TrustPolicy(QList<QByteArray> trustedKeys, SettingsStore& store, const Clock& clock, TrustRules rules)
    : m_keys(std::move(trustedKeys))
    , m_store(store)
    , m_clock(clock)
    , m_rules(std::move(rules))
{
    if (m_rules.maxValidityDays <= 0) {
        m_rules.maxValidityDays = DefaultMaxValidityDays;
    }
}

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

qint64 TrustPolicy::acceptedSerial(const QByteArray& keyId) const
{
    bool ok = false;
    const qint64 serial = m_store.readString(serialSettingName(keyId), QString()).trimmed().toLongLong(&ok);
    return ok && serial > 0 ? serial : 0;
}

qint64 TrustPolicy::highestSerial() const
{
    bool ok = false;
    const qint64 serial = m_store.readString(highestSerialSettingName(), QString()).trimmed().toLongLong(&ok);
    return ok && serial > 0 ? serial : 0;
}

QDateTime TrustPolicy::timeFloor() const
{
    const QString text = m_store.readString(timeFloorSettingName(), QString()).trimmed();
    QDateTime floor = QDateTime::fromString(text, QLatin1String(TimeFormat));
    if (!floor.isValid()) {
        return {};
    }
    floor.setTimeZone(QTimeZone::utc());
    return floor;
}

EnvelopeVerdict TrustPolicy::check(const FetchedEnvelope& envelope, const QByteArray& description,
    const QDateTime& serverDate, const QString& location)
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
    EnvelopeVerdict verdict = VerifyEnvelope(envelope.bytes, description, m_keys, now);
    if (!verdict.accepted()) {
        return verdict;
    }
    const QString keyId = QString::fromLatin1(verdict.keyId);

    // Mix and match: a genuine description of another channel or customer.
    const QByteArray here = SignedEnvelope::locationKey(m_rules.channel.isEmpty() ? location : m_rules.channel);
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
    const QDateTime floor = timeFloor();
    const bool behindFloor = floor.isValid() && now.secsTo(floor) > ClockToleranceSecs;
    const bool behindServer
        = serverDate.isValid() && now.secsTo(serverDate) > ClockToleranceSecs && serverDate >= verdict.expires;
    if (behindFloor || behindServer) {
        const QDateTime known = behindFloor && (!behindServer || floor > serverDate) ? floor : serverDate;
        return refused(verdict, EnvelopeCheck::ClockBehind,
            QStringLiteral("Sat računara kasni: pokazuje %1, a već je prošlo %2; ne može da se proveri da li je potpis "
                           "opisa ažuriranja istekao (važi do %3). Podesite datum i vreme računara.")
                .arg(shownTime(now), shownTime(known), SignedEnvelope::expiresText(verdict.expires)));
    }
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
    const qint64 highest = std::max(highestSerial(), acceptedSerial(verdict.keyId));
    if (verdict.serial < highest) {
        return refused(verdict, EnvelopeCheck::OlderSerial,
            QStringLiteral("Opis ažuriranja je stariji od već prihvaćenog: serijski broj %1, a prihvaćen je %2 (ključ "
                           "%3).")
                .arg(verdict.serial)
                .arg(highest)
                .arg(keyId));
    }
    const QByteArray highestDigest = m_store.readString(highestDigestSettingName(), QString()).toLatin1();
    if (verdict.serial == highest && !highestDigest.isEmpty() && highestDigest != digest) {
        return refused(verdict, EnvelopeCheck::SerialReused,
            QStringLiteral("Opis ažuriranja ima isti serijski broj %1 kao već prihvaćeni, a drugačiji sadržaj (ključ "
                           "%2).")
                .arg(verdict.serial)
                .arg(keyId));
    }
    remember(verdict, digest, serverDate);
    return verdict;
}

void TrustPolicy::remember(const EnvelopeVerdict& verdict, const QByteArray& digest, const QDateTime& serverDate)
{
    try {
        if (verdict.serial > highestSerial() || m_store.readString(highestDigestSettingName(), QString()).isEmpty()) {
            m_store.writeString(highestSerialSettingName(), QString::number(verdict.serial));
            m_store.writeString(highestDigestSettingName(), QString::fromLatin1(digest));
        }
        if (verdict.serial > acceptedSerial(verdict.keyId)) {
            m_store.writeString(serialSettingName(verdict.keyId), QString::number(verdict.serial));
        }
        // Only a time both this clock and the server agree on: neither a
        // clock far ahead nor a server's false date can push the floor past
        // the truth on its own.
        if (serverDate.isValid()) {
            const QDateTime now = m_clock.now().toUTC();
            const QDateTime confirmed = std::min(serverDate.toUTC(), now);
            const QDateTime floor = timeFloor();
            if (now.secsTo(serverDate) > -ClockToleranceSecs && (!floor.isValid() || confirmed > floor)) {
                m_store.writeString(timeFloorSettingName(), shownTime(confirmed));
            }
        }
    } catch (const SettingsError&) {
        // The description is genuine; only the memory of it is lost, and
        // the store's trouble shows wherever else it is written.
    }
}

} // namespace vz
