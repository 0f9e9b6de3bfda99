#pragma once

#include "discovery/KeyList.h"
#include "discovery/SignedEnvelope.h"
#include "support/Ed25519.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>

namespace vz::test {

// A publisher's key held in memory; it signs as vazazezaduz-publish does.
class TestSigner {
public:
    QByteArray publicKey() const { return m_key.publicKey(); }
    QByteArray publicKeyBase64() const { return publicKey().toBase64(); }
    QByteArray keyId() const { return SignedEnvelope::keyIdOf(publicKey()); }

    // With a location: of the second format, valid only there.
    QByteArray envelope(
        const QByteArray& description, qint64 serial, const QDateTime& expires, const QByteArray& location = {}) const
    {
        const QByteArray lines = SignedEnvelope::signedLines(keyId(), serial, expires,
            QCryptographicHash::hash(description, QCryptographicHash::Sha256).toHex(), location);
        return SignedEnvelope::compose(lines, m_key.sign(lines));
    }

    QByteArray sign(const QByteArray& message) const { return m_key.sign(message); }

    // As a root key: the list of `keys` it signs.
    QByteArray keyList(qint64 version, const QDateTime& expires, const QList<QByteArray>& keys, int threshold = 1) const
    {
        const QByteArray lines = KeyList::signedLines(version, expires, threshold, keys, keyId());
        return KeyList::compose(lines, m_key.sign(lines));
    }

private:
    // Generated anew for each signer, so tests must ask it for the key id they expect.
    ed25519::PrivateKey m_key = ed25519::PrivateKey::generate();
};

// An envelope of the third format signed by each of `signers`.
inline QByteArray envelopeBy(const QList<const TestSigner*>& signers, const QByteArray& description, qint64 serial,
    const QDateTime& expires, const QByteArray& location = {})
{
    const QByteArray lines = SignedEnvelope::severalSignedLines(
        serial, expires, QCryptographicHash::hash(description, QCryptographicHash::Sha256).toHex(), location);
    QList<SignedEnvelope::Signer> signatures;
    for (const TestSigner* signer : signers) {
        signatures.append({signer->keyId(), signer->sign(lines)});
    }
    return SignedEnvelope::composeSeveral(lines, signatures);
}

} // namespace vz::test
