/*
 * Places a customer on a fixed scale of buckets by hashing customer, module and version, and
 * compares that place with a release's share; the bucket() result feeds both offered() and
 * firstShare().
 */
#include "support/Rollout.h"

#include <QCryptographicHash>

namespace vz::Rollout {

int bucket(const QString& customerId, qint32 module, TSimpleVersion version)
{
    // The version as the program writes it, so "4.2.0.120" and "4.02.0.120" are one release.
    const QByteArray key
        = customerId.toUtf8() + '\n' + QByteArray::number(module) + '\n' + SimpleVersionToStr(version).toUtf8();
    // The newlines in the key keep the fields apart, so customer "1" with module 23 and customer
    // "12" with module 3 hash differently.
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    quint64 value = 0;
    for (int i = 0; i < 8; ++i) {
        // The first hash byte ends up highest. The cast stops a byte above 0x7F from being
        // sign-extended over the bits already gathered.
        value = (value << 8) | static_cast<quint8>(hash.at(i));
    }
    return static_cast<int>(value % Buckets);
}

bool offered(int bucket, int percent)
{
    return bucket < percent * BucketsPerPercent;
}

int firstShare(int bucket)
{
    // Bucket 250 gives 3: offered() refuses it at 2 percent (250 < 200 fails) and takes it at 3
    // (250 < 300).
    return bucket / BucketsPerPercent + 1;
}

std::optional<int> parsePercent(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Three characters at most, so the value stays below 1000 and cannot overflow; "007" passes as
    // 7, "0100" does not.
    if (trimmed.isEmpty() || trimmed.size() > 3) {
        return std::nullopt;
    }
    int value = 0;
    for (const QChar c : trimmed) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > 100) {
        return std::nullopt;
    }
    return value;
}

} // namespace vz::Rollout
