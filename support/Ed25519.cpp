#include "support/Ed25519.h"

#include "support/CryptoLibrary.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace vz::ed25519 {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { libcrypto().EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* context) const { libcrypto().EVP_MD_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO* bio) const { libcrypto().BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// The library's reason for the last failure, and its queue emptied, so a
// later call never reports an old error.
[[noreturn]] void fail(const char* what)
{
    std::string text(what);
    const unsigned long code = libcrypto().ERR_get_error();
    if (code != 0) {
        char reason[256] = {};
        libcrypto().ERR_error_string_n(code, reason, sizeof reason);
        text += ": ";
        text += reason;
    }
    libcrypto().ERR_clear_error();
    throw CryptoError(text);
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// The encodings of the eight points of small order, sign bit left out:
// 0, 1, the two of order 8, and p - 1, p, p + 1 (non-canonical forms of the
// same points).
constexpr unsigned char SmallOrder[][PublicKeyBytes] = {
    {0x00},
    {0x01},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac,
        0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53,
        0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xee, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
};

bool hasSmallOrder(const QByteArray& key)
{
    return std::any_of(std::begin(SmallOrder), std::end(SmallOrder), [&key](const unsigned char(&bad)[PublicKeyBytes]) {
        for (qsizetype i = 0; i < PublicKeyBytes; ++i) {
            const auto byte = static_cast<unsigned char>(key[i]);
            if ((i == PublicKeyBytes - 1 ? byte & 0x7f : byte) != bad[i]) {
                return false;
            }
        }
        return true;
    });
}

struct BnFree {
    void operator()(BIGNUM* number) const { libcrypto().BN_free(number); }
};
struct BnCtxFree {
    void operator()(BN_CTX* context) const { libcrypto().BN_CTX_free(context); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Whether the encoding is canonical (y < p) and names a point of the curve
// -x^2 + y^2 = 1 + d x^2 y^2: (y^2 - 1) / (d y^2 + 1) must be a square, and
// zero only with the sign bit clear. Library big numbers only.
bool isCanonicalPoint(const QByteArray& key)
{
    std::array<unsigned char, PublicKeyBytes> bigEndian {};
    for (qsizetype i = 0; i < PublicKeyBytes; ++i) {
        bigEndian[static_cast<size_t>(PublicKeyBytes - 1 - i)] = static_cast<unsigned char>(key[i]);
    }
    const bool sign = (bigEndian[0] & 0x80) != 0;
    bigEndian[0] &= 0x7f;
    const std::unique_ptr<BN_CTX, BnCtxFree> context(libcrypto().BN_CTX_new());
    Bn p(libcrypto().BN_new());
    Bn y(libcrypto().BN_bin2bn(bigEndian.data(), PublicKeyBytes, nullptr));
    Bn d(libcrypto().BN_new());
    Bn y2(libcrypto().BN_new());
    Bn u(libcrypto().BN_new());
    Bn v(libcrypto().BN_new());
    Bn x2(libcrypto().BN_new());
    Bn root(libcrypto().BN_new());
    Bn scratch(libcrypto().BN_new());
    if (!context || !p || !y || !d || !y2 || !u || !v || !x2 || !root || !scratch) {
        return false;
    }
    // p = 2^255 - 19; d = -121665 / 121666 mod p.
    bool ok = libcrypto().BN_set_bit(p.get(), 255) && libcrypto().BN_sub_word(p.get(), 19);
    ok = ok && libcrypto().BN_cmp(y.get(), p.get()) < 0;
    ok = ok && libcrypto().BN_set_word(scratch.get(), 121666)
        && libcrypto().BN_mod_inverse(d.get(), scratch.get(), p.get(), context.get())
        && libcrypto().BN_set_word(scratch.get(), 121665)
        && libcrypto().BN_mod_mul(d.get(), d.get(), scratch.get(), p.get(), context.get())
        && libcrypto().BN_sub(d.get(), p.get(), d.get());
    ok = ok && libcrypto().BN_mod_sqr(y2.get(), y.get(), p.get(), context.get())
        && libcrypto().BN_copy(u.get(), y2.get()) && libcrypto().BN_sub_word(u.get(), 1)
        && libcrypto().BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), context.get())
        && libcrypto().BN_add_word(v.get(), 1)
        && libcrypto().BN_mod_inverse(scratch.get(), v.get(), p.get(), context.get())
        && libcrypto().BN_mod_mul(x2.get(), u.get(), scratch.get(), p.get(), context.get());
    if (!ok) {
        libcrypto().ERR_clear_error();
        return false;
    }
    if (libcrypto().BN_is_zero(x2.get())) {
        return !sign;
    }
    // For a prime p the library's square root fails on a non-square.
    const bool square = libcrypto().BN_mod_sqrt(root.get(), x2.get(), p.get(), context.get()) != nullptr
        && libcrypto().BN_mod_sqr(scratch.get(), root.get(), p.get(), context.get())
        && libcrypto().BN_cmp(scratch.get(), x2.get()) == 0;
    libcrypto().ERR_clear_error();
    return square;
}

} // namespace

QString publicKeyFault(const QByteArray& publicKey)
{
    if (publicKey.size() != PublicKeyBytes) {
        return QStringLiteral("nije dug %1 bajta").arg(PublicKeyBytes);
    }
    if (hasSmallOrder(publicKey)) {
        return QStringLiteral("je tačka malog reda (takvim ključem potpis može da se krivotvori bez privatnog ključa)");
    }
    try {
        if (!isCanonicalPoint(publicKey)) {
            return QStringLiteral("nije tačka krive Ed25519 zapisana u kanonskom obliku");
        }
    } catch (const CryptoError& error) {
        return QStringLiteral("ne može da se proveri: %1").arg(error.message());
    }
    return {};
}

bool verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature)
{
    // A small-order key verifies forged signatures: never one of those.
    if (signature.size() != SignatureBytes || !publicKeyFault(publicKey).isEmpty()) {
        return false;
    }
    try {
        const CryptoLibrary& crypto = libcrypto();
        const Pkey key(crypto.EVP_PKEY_new_raw_public_key(
            EVP_PKEY_ED25519, nullptr, bytes(publicKey), static_cast<size_t>(publicKey.size())));
        const MdCtx context(crypto.EVP_MD_CTX_new());
        // Ed25519 hashes by itself: no digest is named.
        const bool valid = key && context
            && crypto.EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
            && crypto.EVP_DigestVerify(context.get(), bytes(signature), static_cast<size_t>(signature.size()),
                   bytes(message), static_cast<size_t>(message.size()))
                == 1;
        crypto.ERR_clear_error();
        return valid;
    } catch (const CryptoError&) {
        // Without the library nothing is verified.
        return false;
    }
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
    EVP_PKEY* made = libcrypto().EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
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
    const Bio bio(libcrypto().BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    if (!bio) {
        fail("no memory for the key text");
    }
    // No pass phrase is ever asked: an encrypted key simply fails to load.
    Pkey key(libcrypto().PEM_read_bio_PrivateKey(
        bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr));
    if (!key) {
        fail("not a private key");
    }
    if (libcrypto().EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        throw CryptoError("not an Ed25519 private key");
    }
    auto holder = std::make_unique<Holder>();
    holder->key = std::move(key);
    return PrivateKey(std::move(holder));
}

QByteArray PrivateKey::toPem() const
{
    const Bio bio(libcrypto().BIO_new(libcrypto().BIO_s_mem()));
    if (!bio
        || libcrypto().PEM_write_bio_PrivateKey(bio.get(), m_holder->key.get(), nullptr, nullptr, 0, nullptr, nullptr)
            != 1) {
        fail("the private key could not be written");
    }
    char* data = nullptr;
    const long length = libcrypto().BIO_ctrl(bio.get(), BIO_CTRL_INFO, 0, static_cast<void*>(&data));
    QByteArray pem(data, static_cast<qsizetype>(length));
    // The library's copy goes with the BIO; it is cleared first.
    libcrypto().OPENSSL_cleanse(data, static_cast<size_t>(length));
    return pem;
}

QByteArray PrivateKey::publicKey() const
{
    QByteArray raw(PublicKeyBytes, '\0');
    size_t length = static_cast<size_t>(raw.size());
    if (libcrypto().EVP_PKEY_get_raw_public_key(
            m_holder->key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length)
            != 1
        || length != static_cast<size_t>(PublicKeyBytes)) {
        fail("the public key could not be read");
    }
    return raw;
}

QByteArray PrivateKey::sign(const QByteArray& message) const
{
    const MdCtx context(libcrypto().EVP_MD_CTX_new());
    QByteArray signature(SignatureBytes, '\0');
    size_t length = static_cast<size_t>(signature.size());
    if (!context || libcrypto().EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_holder->key.get()) != 1
        || libcrypto().EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
               bytes(message), static_cast<size_t>(message.size()))
            != 1
        || length != static_cast<size_t>(SignatureBytes)) {
        fail("signing failed");
    }
    return signature;
}

} // namespace vz::ed25519
