/*
 * Decides whether a fetched description may be accepted, adding a memory of serials to the
 * envelope checks. A fetch that brought no usable envelope is answered at once; otherwise the
 * envelope is verified first, and only then is its serial compared with the highest one stored for
 * that key. A higher serial is stored in turn, so a check can change the settings.
 */
#include "discovery/TrustPolicy.h"

#include "platform/Clock.h"
#include "platform/SettingsStore.h"

namespace vz {

TrustPolicy::TrustPolicy(QList<QByteArray> trustedKeys, SettingsStore& serials, const Clock& clock)
    : m_keys(std::move(trustedKeys))
    , m_serials(serials)
    , m_clock(clock)
{
}

// The id is part of the name, so serials signed with different keys are counted apart.
QString TrustPolicy::serialSettingName(const QByteArray& keyId)
{
    return QStringLiteral("TrustedSerials/") + QString::fromLatin1(keyId);
}

qint64 TrustPolicy::acceptedSerial(const QByteArray& keyId) const
{
    bool ok = false;
    const qint64 serial = m_serials.readString(serialSettingName(keyId), QString()).trimmed().toLongLong(&ok);
    // Empty, non-numeric or negative text counts as 0, below which no parsed serial can fall.
    return ok && serial > 0 ? serial : 0;
}

EnvelopeVerdict TrustPolicy::check(const FetchedEnvelope& envelope, const QByteArray& description)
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
    EnvelopeVerdict verdict = VerifyEnvelope(envelope.bytes, description, m_keys, m_clock.now());
    if (!verdict.accepted()) {
        return verdict;
    }
    const qint64 accepted = acceptedSerial(verdict.keyId);
    // An equal serial passes, so the same description can be checked repeatedly: with 7 stored, 6
    // is refused, 7 passes and 8 replaces it.
    if (verdict.serial < accepted) {
        verdict.check = EnvelopeCheck::OlderSerial;
        verdict.reason = QStringLiteral("Opis ažuriranja je stariji od već prihvaćenog: serijski broj %1, a prihvaćen "
                                        "je %2 (ključ %3).")
                             .arg(verdict.serial)
                             .arg(accepted)
                             .arg(QString::fromLatin1(verdict.keyId));
        return verdict;
    }
    // Reached only by verified envelopes, so a forged one can't raise the stored serial and shut
    // out genuine ones.
    if (verdict.serial > accepted) {
        try {
            m_serials.writeString(serialSettingName(verdict.keyId), QString::number(verdict.serial));
        } catch (const SettingsError&) {
            // The description is genuine; only the memory of it is lost, and
            // the store's trouble shows wherever else it is written.
        }
    }
    return verdict;
}

} // namespace vz
