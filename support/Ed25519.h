#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace vz {

// The library refused an operation (no key could be made, a key file is not
// an Ed25519 private key). The text is the library's own.
class CryptoError : public Error {
public:
    using Error::Error;
};

// Ed25519 through OpenSSL's EVP interface; no cryptography of our own.
namespace ed25519 {

constexpr qsizetype PublicKeyBytes = 32;
constexpr qsizetype SignatureBytes = 64;

// True only for a signature that `publicKey` (32 raw bytes) made over
// `message`. Wrong sizes, a key that is no curve point and any library
// failure give false; never throws.
bool verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);

// Why `publicKey` cannot be trusted, in Serbian; empty for a usable key. A key
// of small order (the all-zero key among them) lets signatures be forged
// without any private key, so it is refused as surely as one of the wrong
// size, one that is no point of the curve or one not written in its one
// canonical form.
QString publicKeyFault(const QByteArray& publicKey);

// A private key, held by the library and released with the object.
class PrivateKey {
public:
    // A new key from the system's random source.
    static PrivateKey generate();
    // From an unencrypted PKCS#8 PEM text ("-----BEGIN PRIVATE KEY-----").
    static PrivateKey fromPem(const QByteArray& pem);

    PrivateKey(PrivateKey&&) noexcept;
    PrivateKey& operator=(PrivateKey&&) noexcept;
    ~PrivateKey();

    QByteArray toPem() const;
    QByteArray publicKey() const; // 32 raw bytes
    QByteArray sign(const QByteArray& message) const; // 64 bytes

private:
    struct Holder;
    explicit PrivateKey(std::unique_ptr<Holder> holder);
    std::unique_ptr<Holder> m_holder;
};

} // namespace ed25519

} // namespace vz
