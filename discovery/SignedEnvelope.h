#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vz {

// The detached signature of an update description file, published beside it
// as "<location>.sig". Six lines of ASCII, in this order, LF or CR LF:
//
//   Format: VazaZezaduz-Signature-1
//   KeyId: <16 hex digits: the start of the SHA-256 of the raw public key>
//   Serial: <whole number, raised at every publication>
//   Expires: <yyyy-MM-ddTHH:mm:ssZ, UTC>
//   SHA256: <64 hex digits: the digest of the description file's exact bytes>
//   Signature: <base64 of the Ed25519 signature>
//
// The signature covers the first five lines, each ended by LF. Nothing else
// may be in the file but one line break after the last line.
//
// The second format ("VazaZezaduz-Signature-2") has a sixth signed line
// after Expires, "Location: <where it is valid>": the description's location
// (or a channel name), so a description signed for one channel or customer
// cannot be served at another's address.
//
// The third format ("VazaZezaduz-Signature-3") carries several signatures,
// for installations whose key list asks for k of its keys:
//
//   Format: VazaZezaduz-Signature-3
//   Serial: ...
//   Expires: ...
//   Location: ...                       (optional)
//   SHA256: ...
//   Signature: <key id> <base64>        (1 to MaxSigners lines)
//
// Every signature covers the lines before the first "Signature: ".
struct SignedEnvelope {
    static constexpr qsizetype MaxBytes = 4096;
    static constexpr qsizetype MaxSigners = 8;
    static constexpr auto FormatName = "VazaZezaduz-Signature-1";
    static constexpr auto LocatedFormatName = "VazaZezaduz-Signature-2";
    static constexpr auto SeveralFormatName = "VazaZezaduz-Signature-3";
    static constexpr qint64 MaxSerial = 999'999'999'999'999'999LL;

    struct Signer {
        QByteArray keyId; // lower-case hex
        QByteArray signature; // raw
    };

    QByteArray keyId; // lower-case hex; the first signer's
    QList<Signer> signers; // every format: at least one
    qint64 serial = 0;
    QDateTime expires; // UTC
    QByteArray location; // the second and third format: where it is valid
    QByteArray sha256; // lower-case hex of the description's digest
    QByteArray signature; // raw; the first signer's
    QByteArray signedPart;

    // The envelope, or nothing with the reason in `error` (Serbian) for any
    // text that is not exactly of the form above. Linear, bounded by MaxBytes.
    static std::optional<SignedEnvelope> parse(const QByteArray& text, QString* error);

    // The signed lines of a new envelope; with a location, of the second format.
    static QByteArray signedLines(const QByteArray& keyId, qint64 serial, const QDateTime& expires,
        const QByteArray& descriptionSha256, const QByteArray& location = {});
    // A location or channel name as envelopes name it: a location with its
    // scheme, encoded as sent, without query and fragment, scheme and host in
    // lower case; a channel name (no '/' and no '.') as written.
    static QByteArray locationKey(const QString& location);
    // The whole envelope: the signed lines and the signature line.
    static QByteArray compose(const QByteArray& signedLines, const QByteArray& signature);
    // The signed lines of an envelope of the third format, and the whole of it.
    static QByteArray severalSignedLines(
        qint64 serial, const QDateTime& expires, const QByteArray& descriptionSha256, const QByteArray& location = {});
    static QByteArray composeSeveral(const QByteArray& signedLines, const QList<Signer>& signers);

    static QByteArray keyIdOf(const QByteArray& publicKey);
    static QString expiresText(const QDateTime& expires); // "2026-04-11T10:15:00Z"
};

// Which check an envelope failed; Accepted when none.
enum class EnvelopeCheck {
    Accepted,
    Missing,
    Malformed,
    UnknownKey,
    BadSignature,
    DigestMismatch,
    Expired,
    OlderSerial,
    LocationMismatch,
    LocationMissing,
    SerialReused,
    ClockBehind,
    TooLongValid,
    // The key list beside the description (installations with a root key).
    KeyListMissing,
    KeyListMalformed,
    KeyListUnknownRoot,
    KeyListBadSignature,
    KeyListExpired,
    KeyListOlder,
    KeyListReused,
    KeyNotListed,
    TooFewSignatures
};

struct EnvelopeVerdict {
    EnvelopeCheck check = EnvelopeCheck::Malformed;
    QString reason; // Serbian, names the check; empty when accepted
    QByteArray keyId; // the signers whose signature holds, "," between; else the first signer
    QList<QByteArray> signers; // the key ids whose signature holds
    qint64 serial = 0;
    QDateTime expires;
    QByteArray location; // empty for the first format
    qint64 keyListVersion = 0; // the key list accepted with it; 0: none
    QDateTime keyListExpires; // that list's expiry

    bool accepted() const { return check == EnvelopeCheck::Accepted; }
    // A short English name of the check, for the web log.
    static const char* checkName(EnvelopeCheck check);
};

// Checks an envelope against the description's bytes: its form, a key among
// `trustedKeys` (32 raw bytes each), the signatures (at least `threshold` of
// different trusted keys), the digest and the expiry against `now`, in that
// order; the serial is the caller's to judge.
EnvelopeVerdict verifyEnvelope(const QByteArray& envelope, const QByteArray& description,
    const QList<QByteArray>& trustedKeys, const QDateTime& now, int threshold = 1);

} // namespace vz
