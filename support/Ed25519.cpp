#include "support/Ed25519.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <limits>
#include <string>

namespace vz::ed25519 {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// The library's reason for the last failure, and its queue emptied, so a
// later call never reports an old error.
[[noreturn]] void fail(const char* what)
{
    std::string text(what);
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char reason[256] = {};
        ERR_error_string_n(code, reason, sizeof reason);
        text += ": ";
        text += reason;
    }
    ERR_clear_error();
    throw CryptoError(text);
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

} // namespace

bool verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature)
{
    if (publicKey.size() != PublicKeyBytes || signature.size() != SignatureBytes) {
        return false;
    }
    const Pkey key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, bytes(publicKey), static_cast<size_t>(publicKey.size())));
    const MdCtx context(EVP_MD_CTX_new());
    // Ed25519 hashes by itself: no digest is named.
    const bool valid = key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(context.get(), bytes(signature), static_cast<size_t>(signature.size()), bytes(message),
               static_cast<size_t>(message.size()))
            == 1;
    ERR_clear_error();
    return valid;
}

struct PrivateKey::Holder {
    Pkey key;
};

PrivateKey::PrivateKey(std::unique_ptr<Holder> holder)
    : m_holder(std::move(holder))
{
}

PrivateKey::PrivateKey(PrivateKey&&) noexcept = default;
PrivateKey& PrivateKey::operator=(PrivateKey&&) noexcept = default;
PrivateKey::~PrivateKey() = default;

PrivateKey PrivateKey::generate()
{
    EVP_PKEY* made = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!made) {
        fail("Ed25519 key generation failed");
    }
    auto holder = std::make_unique<Holder>();
    holder->key.reset(made);
    return PrivateKey(std::move(holder));
}

PrivateKey PrivateKey::fromPem(const QByteArray& pem)
{
    if (pem.size() > std::numeric_limits<int>::max()) {
        throw CryptoError("the key text is too long");
    }
    const Bio bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    if (!bio) {
        fail("no memory for the key text");
    }
    // No pass phrase is ever asked: an encrypted key simply fails to load.
    Pkey key(PEM_read_bio_PrivateKey(
        bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr));
    if (!key) {
        fail("not a private key");
    }
    if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        throw CryptoError("not an Ed25519 private key");
    }
    auto holder = std::make_unique<Holder>();
    holder->key = std::move(key);
    return PrivateKey(std::move(holder));
}

QByteArray PrivateKey::toPem() const
{
    const Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), m_holder->key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        fail("the private key could not be written");
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    QByteArray pem(data, static_cast<qsizetype>(length));
    // The library's copy goes with the BIO; it is cleared first.
    OPENSSL_cleanse(data, static_cast<size_t>(length));
    return pem;
}

QByteArray PrivateKey::publicKey() const
{
    QByteArray raw(PublicKeyBytes, '\0');
    size_t length = static_cast<size_t>(raw.size());
    if (EVP_PKEY_get_raw_public_key(m_holder->key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length) != 1
        || length != static_cast<size_t>(PublicKeyBytes)) {
        fail("the public key could not be read");
    }
    return raw;
}

QByteArray PrivateKey::sign(const QByteArray& message) const
{
    const MdCtx context(EVP_MD_CTX_new());
    QByteArray signature(SignatureBytes, '\0');
    size_t length = static_cast<size_t>(signature.size());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_holder->key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes(message),
               static_cast<size_t>(message.size()))
            != 1
        || length != static_cast<size_t>(SignatureBytes)) {
        fail("signing failed");
    }
    return signature;
}

} // namespace vz::ed25519
