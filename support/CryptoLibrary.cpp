#include "support/CryptoLibrary.h"

#include "platform/DynamicLibrary.h"
#include "support/Ed25519.h"

#include <QStringList>

#include <optional>

namespace vz {

namespace {

std::optional<CryptoLibrary> load(QString& error)
{
    // Loaded once and kept: keys and contexts outlive any caller.
    static const DynamicLibrary* const library = new DynamicLibrary({"libcrypto.so.3"});
    if (!library->isLoaded()) {
        error = QStringLiteral("biblioteka za potpise (libcrypto) se ne može učitati: %1").arg(library->errorText());
        return std::nullopt;
    }
    CryptoLibrary crypto;
    QStringList missing;
#define VZ_CRYPTO_RESOLVE(name) library->resolve(#name, crypto.name, missing);
    VZ_CRYPTO_FUNCTIONS(VZ_CRYPTO_RESOLVE)
#undef VZ_CRYPTO_RESOLVE
    if (!missing.isEmpty()) {
        error
            = QStringLiteral("biblioteci za potpise (libcrypto) nedostaje %1").arg(missing.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    return crypto;
}

} // namespace

const CryptoLibrary& libcrypto()
{
    static QString error;
    static const std::optional<CryptoLibrary> loaded = load(error);
    if (!loaded) {
        throw CryptoError(error);
    }
    return *loaded;
}

} // namespace vz
