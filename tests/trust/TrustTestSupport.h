#pragma once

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

private:
    ed25519::PrivateKey m_key = ed25519::PrivateKey::generate();
};

} // namespace vz::test
