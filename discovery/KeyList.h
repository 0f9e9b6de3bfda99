#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vz {

// The list of publishing keys, signed by a root key the installations trust
// and kept offline by the publisher; published beside the description as
// "<location>.keys". ASCII lines, in this order, LF or CR LF:
//
//   Format: VazaZezaduz-Keys-1
//   Version: <whole number, raised at every new list>
//   Expires: <yyyy-MM-ddTHH:mm:ssZ, UTC>
//   Threshold: <how many listed keys must sign a description, 1 to the keys>
//   Key: <base64 of an Ed25519 public key>      (1 to MaxKeys lines)
//   RootKeyId: <16 hex digits: the start of the SHA-256 of the root key>
//   Signature: <base64 of the root key's Ed25519 signature>
//
// The signature covers every line but the last, each ended by LF. A key is
// revoked, or a new one added, by a list with a higher version.
struct KeyList {
    static constexpr qsizetype MaxBytes = 4096;
    static constexpr qsizetype MaxKeys = 16;
    static constexpr auto FormatName = "VazaZezaduz-Keys-1";
    static constexpr qint64 MaxVersion = 999'999'999'999'999'999LL;

    qint64 version = 0;
    QDateTime expires; // UTC
    int threshold = 1;
    QList<QByteArray> keys; // 32 raw bytes each, usable points, no two alike
    QByteArray rootKeyId; // lower-case hex
    QByteArray signature; // raw
    QByteArray signedPart;

    // The list, or nothing with the reason in `error` (Serbian) for any text
    // that is not exactly of the form above. Linear, bounded by MaxBytes.
    static std::optional<KeyList> parse(const QByteArray& text, QString* error);

    // The signed lines of a new list.
    static QByteArray signedLines(qint64 version, const QDateTime& expires, int threshold,
        const QList<QByteArray>& keys, const QByteArray& rootKeyId);
    static QByteArray compose(const QByteArray& signedLines, const QByteArray& signature);
};

// Which check a key list failed; Accepted when none.
enum class KeyListCheck { Accepted, Missing, Malformed, UnknownRoot, BadSignature, Expired };

struct KeyListVerdict {
    KeyListCheck check = KeyListCheck::Malformed;
    QString reason; // Serbian; empty when accepted
    KeyList list; // parsed as far as it could be
    bool accepted() const { return check == KeyListCheck::Accepted; }
};

// Checks a key list's form, its root key among `rootKeys` (32 raw bytes
// each), its signature and its expiry against `now`, in that order; its
// version is the caller's to judge.
KeyListVerdict verifyKeyList(const QByteArray& text, const QList<QByteArray>& rootKeys, const QDateTime& now);

} // namespace vz
