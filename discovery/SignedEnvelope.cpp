/*
 * Parses, composes and checks the detached signature envelope of an update description. Parsing
 * sends the several-signature format to its own function and reads the other two by a table of
 * lines; both ways rebuild the signed bytes with LF line ends. Verification parses first, then
 * matches signers to the given keys and tests signatures, threshold, digest and expiry, stopping
 * at the first failure. The composing functions write the same line order that parsing demands, so
 * the two sides must change together.
 */
#include "discovery/SignedEnvelope.h"

#include "discovery/SignedText.h"
#include "platform/http/HttpClient.h"
#include "support/Ed25519.h"

#include <QCryptographicHash>
#include <QTimeZone>

#include <array>

namespace vz {

namespace {

constexpr qsizetype KeyIdDigits = 16;
constexpr qsizetype Sha256Digits = 64;
// Eighteen nines are SignedEnvelope::MaxSerial, the limit the messages quote, so the two must
// change together. Any 18-digit number also fits in qint64.
constexpr qsizetype MaxSerialDigits = 18;
constexpr auto ExpiresFormat = "yyyy-MM-dd'T'HH:mm:ss'Z'";

// The values index FieldNames and the parsed values, so their order must match the names below.
enum Field { Format, KeyId, Serial, Expires, Location, Sha256, Signature, FieldCount };
constexpr std::array<const char*, FieldCount> FieldNames {
    "Format", "KeyId", "Serial", "Expires", "Location", "SHA256", "Signature"};
// The lines of each format, in order: the second names where it is valid.
constexpr std::array<Field, 6> LinesOfFormat1 {Format, KeyId, Serial, Expires, Sha256, Signature};
constexpr std::array<Field, 7> LinesOfFormat2 {Format, KeyId, Serial, Expires, Location, Sha256, Signature};
constexpr qsizetype MaxLocationLength = 1024;

std::optional<qint64> serialNumber(const QByteArray& text)
{
    return signedtext::wholeNumber(text, MaxSerialDigits);
}

std::optional<QByteArray> signatureBytes(const QByteArray& text)
{
    return signedtext::base64Of(text, ed25519::SignatureBytes);
}

using signedtext::isHex;
using signedtext::shown;

// Sets the reason and returns the empty optional, so a parser refuses in one statement; with a
// null `error` the reason is dropped.
std::optional<SignedEnvelope> refusedWith(QString* error, const QString& why)
{
    if (error) {
        *error = why;
    }
    return std::nullopt;
}

// The third format: no KeyId among the signed lines, a Location line only
// when there is one, and one "Signature: <key id> <base64>" line per signer.
std::optional<SignedEnvelope> parseSeveral(const QByteArray& text, QString* error)
{
    // At most five lines come before the signatures: Format, Serial, Expires, Location and SHA256.
    // With 8 signers that makes 13, and one line more is still returned, so a ninth signature is
    // seen and refused below.
    const QList<QByteArray> all = signedtext::lines(text, 5 + SignedEnvelope::MaxSigners);
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (!signedtext::printable(all.at(i))) {
            return refusedWith(error, QStringLiteral("red %1 sadrži nedozvoljen znak").arg(i + 1));
        }
    }
    qsizetype at = 1; // the Format line is read
    QByteArray value;
    // Steps over the line at `at` if it begins with the name, and leaves the rest in `value`. On a
    // mismatch `at` stays put and the reason is already set, so callers just return nullopt. After
    // a success `at` equals the 1-based number of the line just read, which the signature messages
    // use.
    const auto take = [&all, &at, &value, error](const char* name) {
        const QByteArray prefix = QByteArray(name) + ": ";
        if (at >= all.size() || !all.at(at).startsWith(prefix)) {
            refusedWith(
                error, QStringLiteral("red %1 treba da počne sa '%2'").arg(at + 1).arg(QString::fromLatin1(prefix)));
            return false;
        }
        value = all.at(at++).mid(prefix.size());
        return true;
    };
    SignedEnvelope envelope;
    if (!take("Serial")) {
        return std::nullopt;
    }
    const std::optional<qint64> serial = serialNumber(value);
    if (!serial) {
        return refusedWith(error,
            QStringLiteral("Serial: '%1' nije ceo broj od 0 do %2").arg(shown(value)).arg(SignedEnvelope::MaxSerial));
    }
    envelope.serial = *serial;
    if (!take("Expires")) {
        return std::nullopt;
    }
    const std::optional<QDateTime> expires = signedtext::utcTime(value);
    if (!expires) {
        return refusedWith(
            error, QStringLiteral("Expires: '%1' nije UTC vreme u obliku 2026-04-11T10:15:00Z").arg(shown(value)));
    }
    envelope.expires = *expires;
    // Looked at before taking, because the line is optional: take would set an error for an
    // envelope without it. When present it is among the signed lines, so adding or dropping it
    // changes what the signatures cover.
    if (at < all.size() && all.at(at).startsWith("Location: ")) {
        take("Location");
        if (value.isEmpty() || value.size() > MaxLocationLength) {
            return refusedWith(
                error, QStringLiteral("Location: nije zapis lokacije od 1 do %1 znakova").arg(MaxLocationLength));
        }
        envelope.location = value;
    }
    if (!take("SHA256")) {
        return std::nullopt;
    }
    if (!isHex(value, Sha256Digits)) {
        return refusedWith(
            error, QStringLiteral("SHA256: '%1' nije %2 heksadecimalne cifre").arg(shown(value)).arg(Sha256Digits));
    }
    envelope.sha256 = value.toLower();
    const qsizetype signedLines = at;
    while (at < all.size()) {
        if (envelope.signers.size() == SignedEnvelope::MaxSigners) {
            return refusedWith(error, QStringLiteral("ima više od %1 potpisa").arg(SignedEnvelope::MaxSigners));
        }
        if (!take("Signature")) {
            return std::nullopt;
        }
        // Only the first blank splits the id from the signature; a second one lands in the Base64
        // part and fails there.
        const qsizetype blank = value.indexOf(' ');
        const QByteArray keyId = value.left(blank);
        if (blank < 0 || !isHex(keyId, KeyIdDigits)) {
            return refusedWith(error,
                QStringLiteral("red %1: potpis treba da počne sa %2 heksadecimalnih cifara ključa i razmakom")
                    .arg(at)
                    .arg(KeyIdDigits));
        }
        const std::optional<QByteArray> signature = signatureBytes(value.mid(blank + 1));
        if (!signature) {
            return refusedWith(error,
                QStringLiteral("red %1: nije base64 zapis potpisa od %2 bajta").arg(at).arg(ed25519::SignatureBytes));
        }
        envelope.signers.append({keyId.toLower(), *signature});
    }
    // Reached with no signers when the text ends right after SHA256, as the loop above then never
    // runs.
    if (envelope.signers.isEmpty()) {
        return refusedWith(error, QStringLiteral("red %1 treba da počne sa 'Signature: '").arg(at + 1));
    }
    envelope.keyId = envelope.signers.front().keyId;
    envelope.signature = envelope.signers.front().signature;
    // The lines come without their line ends and get LF back, so a file with CR LF yields the same
    // signed bytes as one with LF. The written case stays: an upper-case SHA256 is signed as such,
    // though envelope.sha256 is lower case.
    for (qsizetype i = 0; i < signedLines; ++i) {
        envelope.signedPart += all.at(i) + '\n';
    }
    return envelope;
}

} // namespace

// Reads the first two formats in two passes: the loop settles the number, order and names of the
// lines, then the values are judged one by one. `error` may be null.
std::optional<SignedEnvelope> SignedEnvelope::parse(const QByteArray& text, QString* error)
{
    const auto refuse = [error](const QString& why) -> std::optional<SignedEnvelope> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    if (text.isEmpty()) {
        return refuse(QStringLiteral("fajl sa potpisom je prazan"));
    }
    if (text.size() > MaxBytes) {
        return refuse(QStringLiteral("fajl sa potpisom je veći od %1 bajtova").arg(MaxBytes));
    }
    const QByteArray severalFormat = QByteArray("Format: ") + SeveralFormatName;
    // The name must fill the whole first line, so it has to be followed by the end of the text, LF
    // or CR. A longer name that merely begins the same goes on to the table below, which does not
    // accept it.
    if (text.startsWith(severalFormat)
        && (text.size() == severalFormat.size() || text[severalFormat.size()] == '\n'
            || text[severalFormat.size()] == '\r')) {
        return parseSeveral(text, error);
    }

    std::array<QByteArray, FieldCount> values;
    qsizetype lineCount = 0;
    bool second = false; // the first line named the format with a location
    const auto lines
        = [&second] { return second ? qsizetype(LinesOfFormat2.size()) : qsizetype(LinesOfFormat1.size()); };
    const auto fieldAt = [&second](qsizetype index) {
        return second ? LinesOfFormat2[static_cast<size_t>(index)] : LinesOfFormat1[static_cast<size_t>(index)];
    };
    // One line beyond the longer format is let through, so surplus text is met in the loop. After
    // the six lines of the first format a final LF adds no line, while a second LF makes an empty
    // seventh, which is refused.
    for (const QByteArray& line : signedtext::lines(text, qsizetype(LinesOfFormat2.size()))) {
        if (lineCount == lines()) {
            return refuse(QStringLiteral("posle reda %1 ima još teksta").arg(QLatin1String(FieldNames[Signature])));
        }
        const qsizetype number = lineCount + 1;
        if (!signedtext::printable(line)) {
            return refuse(QStringLiteral("red %1 sadrži nedozvoljen znak").arg(number));
        }
        const Field field = fieldAt(lineCount);
        const QByteArray prefix = QByteArray(FieldNames[static_cast<size_t>(field)]) + ": ";
        if (!line.startsWith(prefix)) {
            return refuse(QStringLiteral("red %1 treba da počne sa '%2'").arg(number).arg(QString::fromLatin1(prefix)));
        }
        values[static_cast<size_t>(field)] = line.mid(prefix.size());
        // Format stands first in both tables, so the choice is made before the lines where they
        // differ: index 4 is Location in the second format and Sha256 in the first.
        if (field == Format) {
            second = values[Format] == LocatedFormatName;
        }
        ++lineCount;
    }
    // Surplus lines were refused in the loop, so this catches a text that ends early, such as 5
    // lines instead of 6 when Signature is absent.
    if (lineCount != lines()) {
        return refuse(QStringLiteral("broj redova je %1 umesto %2").arg(lineCount).arg(lines()));
    }

    SignedEnvelope envelope;
    if (values[Format] != FormatName && values[Format] != LocatedFormatName) {
        return refuse(QStringLiteral("Format: '%1' nije poznat oblik potpisa").arg(shown(values[Format])));
    }
    if (second) {
        if (values[Location].isEmpty() || values[Location].size() > MaxLocationLength) {
            return refuse(QStringLiteral("Location: nije zapis lokacije od 1 do %1 znakova").arg(MaxLocationLength));
        }
        envelope.location = values[Location];
    }
    if (!isHex(values[KeyId], KeyIdDigits)) {
        return refuse(
            QStringLiteral("KeyId: '%1' nije %2 heksadecimalnih cifara").arg(shown(values[KeyId])).arg(KeyIdDigits));
    }
    envelope.keyId = values[KeyId].toLower();
    const std::optional<qint64> serial = serialNumber(values[Serial]);
    if (!serial) {
        return refuse(
            QStringLiteral("Serial: '%1' nije ceo broj od 0 do %2").arg(shown(values[Serial])).arg(MaxSerial));
    }
    envelope.serial = *serial;
    const std::optional<QDateTime> expires = signedtext::utcTime(values[Expires]);
    if (!expires) {
        return refuse(
            QStringLiteral("Expires: '%1' nije UTC vreme u obliku 2026-04-11T10:15:00Z").arg(shown(values[Expires])));
    }
    envelope.expires = *expires;
    if (!isHex(values[Sha256], Sha256Digits)) {
        return refuse(
            QStringLiteral("SHA256: '%1' nije %2 heksadecimalne cifre").arg(shown(values[Sha256])).arg(Sha256Digits));
    }
    envelope.sha256 = values[Sha256].toLower();
    const std::optional<QByteArray> signature = signatureBytes(values[Signature]);
    if (!signature) {
        return refuse(QStringLiteral("Signature: nije base64 zapis potpisa od %1 bajta").arg(ed25519::SignatureBytes));
    }
    envelope.signature = *signature;
    envelope.signers.append({envelope.keyId, envelope.signature});
    // Stops one short of the line count and so leaves out Signature, the last in both tables. It
    // uses the written values, not the lower-cased fields, because the signature covers the text
    // as written.
    for (qsizetype index = 0; index + 1 < lines(); ++index) {
        const auto field = static_cast<size_t>(fieldAt(index));
        envelope.signedPart += FieldNames[field] + QByteArray(": ") + values[field] + '\n';
    }
    return envelope;
}

// The key id, digest and location go in unchanged, so the caller gives them in their final
// spelling. A non-empty location both picks the second format's name and adds its line, so the two
// cannot disagree.
QByteArray SignedEnvelope::signedLines(const QByteArray& keyId, qint64 serial, const QDateTime& expires,
    const QByteArray& descriptionSha256, const QByteArray& location)
{
    const QByteArray head = QByteArray("Format: ") + (location.isEmpty() ? FormatName : LocatedFormatName) + "\nKeyId: "
        + keyId + "\nSerial: " + QByteArray::number(serial) + "\nExpires: " + expiresText(expires).toLatin1() + '\n';
    return head + (location.isEmpty() ? QByteArray() : "Location: " + location + '\n') + "SHA256: " + descriptionSha256
        + '\n';
}

// TrustPolicy::check compares the result byte for byte with the signed location, so a signer has
// to write the location in this same form.
QByteArray SignedEnvelope::locationKey(const QString& location)
{
    QString text = location.trimmed();
    // A channel name stands as it is; a location is compared as it goes on
    // the wire, without its query (a customer's own) and fragment.
    if (!text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char('.'))) {
        return text.toUtf8();
    }
    text = HttpClient::encodedLocation(HttpClient::withScheme(text));
    // Cutting at both marks leaves the text before whichever comes first, also when a '?' stands
    // inside the fragment.
    for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = text.indexOf(stop);
        if (at >= 0) {
            text.truncate(at);
        }
    }
    // Only scheme and host are lower-cased, since the case of a path can matter to a server. The
    // search for the path starts after the separator, to skip its own slashes: for https that is 5
    // + 3 = 8. Without a path the whole text is lower-cased.
    const qsizetype hostStart = text.indexOf(QStringLiteral("://")) + 3;
    qsizetype pathStart = text.indexOf(QLatin1Char('/'), hostStart);
    if (pathStart < 0) {
        pathStart = text.size();
    }
    return (text.left(pathStart).toLower() + text.mid(pathStart)).toLatin1();
}

// The signed lines must end in LF, as signedLines leaves them, or the signature would join the
// SHA256 line.
QByteArray SignedEnvelope::compose(const QByteArray& signedLines, const QByteArray& signature)
{
    return signedLines + "Signature: " + signature.toBase64() + '\n';
}

QByteArray SignedEnvelope::severalSignedLines(
    qint64 serial, const QDateTime& expires, const QByteArray& descriptionSha256, const QByteArray& location)
{
    return QByteArray("Format: ") + SeveralFormatName + "\nSerial: " + QByteArray::number(serial)
        + "\nExpires: " + expiresText(expires).toLatin1() + '\n'
        + (location.isEmpty() ? QByteArray() : "Location: " + location + '\n') + "SHA256: " + descriptionSha256 + '\n';
}

// The first signer given becomes the envelope's keyId when parsed. An empty list, or more than
// MaxSigners, makes a text that parse refuses.
QByteArray SignedEnvelope::composeSeveral(const QByteArray& signedLines, const QList<Signer>& signers)
{
    QByteArray text = signedLines;
    for (const Signer& signer : signers) {
        text += "Signature: " + signer.keyId + ' ' + signer.signature.toBase64() + '\n';
    }
    return text;
}

// The hex comes in lower case, so verifyEnvelope can compare it directly with the ids that parsing
// lower-cased.
QByteArray SignedEnvelope::keyIdOf(const QByteArray& publicKey)
{
    return QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).toHex().left(KeyIdDigits);
}

// Converted first, because the format writes Z as plain text: 12:15 at +02:00 becomes 10:15:00Z.
QString SignedEnvelope::expiresText(const QDateTime& expires)
{
    return expires.toUTC().toString(QLatin1String(ExpiresFormat));
}

const char* EnvelopeVerdict::checkName(EnvelopeCheck check)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // out a new check. The return after the switch serves values outside the enum.
    switch (check) {
    case EnvelopeCheck::Accepted:
        return "accepted";
    case EnvelopeCheck::Missing:
        return "signature missing";
    case EnvelopeCheck::Malformed:
        return "signature malformed";
    case EnvelopeCheck::UnknownKey:
        return "key not trusted";
    case EnvelopeCheck::BadSignature:
        return "signature invalid";
    case EnvelopeCheck::DigestMismatch:
        return "description digest mismatch";
    case EnvelopeCheck::Expired:
        return "signature expired";
    case EnvelopeCheck::OlderSerial:
        return "serial older than accepted";
    case EnvelopeCheck::LocationMismatch:
        return "signed for another location";
    case EnvelopeCheck::LocationMissing:
        return "location not signed";
    case EnvelopeCheck::SerialReused:
        return "serial reused for other content";
    case EnvelopeCheck::ClockBehind:
        return "computer clock behind";
    case EnvelopeCheck::TooLongValid:
        return "expiry too far ahead";
    case EnvelopeCheck::KeyListMissing:
        return "key list missing";
    case EnvelopeCheck::KeyListMalformed:
        return "key list malformed";
    case EnvelopeCheck::KeyListUnknownRoot:
        return "key list root key not trusted";
    case EnvelopeCheck::KeyListBadSignature:
        return "key list signature invalid";
    case EnvelopeCheck::KeyListExpired:
        return "key list expired";
    case EnvelopeCheck::KeyListOlder:
        return "key list older than accepted";
    case EnvelopeCheck::KeyListReused:
        return "key list version reused for other content";
    case EnvelopeCheck::KeyNotListed:
        return "key not listed (revoked)";
    case EnvelopeCheck::TooFewSignatures:
        return "too few signatures";
    }
    return "unknown";
}

EnvelopeVerdict verifyEnvelope(const QByteArray& envelope, const QByteArray& description,
    const QList<QByteArray>& trustedKeys, const QDateTime& now, int threshold)
{
    EnvelopeVerdict verdict;
    QString error;
    const std::optional<SignedEnvelope> parsed = SignedEnvelope::parse(envelope, &error);
    if (!parsed) {
        verdict.check = EnvelopeCheck::Malformed;
        verdict.reason = QStringLiteral("Potpis opisa ažuriranja nije ispravnog oblika: %1.").arg(error);
        return verdict;
    }
    // Filled before any signature is checked, so a refusal can still name the envelope. Until the
    // verdict is accepted these are only the text's claims. The location is copied but not
    // compared here.
    verdict.keyId = parsed->keyId;
    verdict.serial = parsed->serial;
    verdict.expires = parsed->expires;
    verdict.location = parsed->location;

    // Ids are short: two listed keys may share one, so each of them is tried;
    // a key counts once however often it signed.
    QList<QByteArray> known;
    // `known` has the ids that match a given key, `holding` the keys whose signature verified,
    // which tells an unknown key from a bad signature. The threshold counts keys, not lines: with
    // 2 required, one key signing twice leaves holding.size() at 1 and is refused.
    QList<QByteArray> holding;
    for (const SignedEnvelope::Signer& signer : parsed->signers) {
        for (const QByteArray& key : trustedKeys) {
            if (SignedEnvelope::keyIdOf(key) != signer.keyId) {
                continue;
            }
            if (!known.contains(signer.keyId)) {
                known.append(signer.keyId);
            }
            // A key that already holds is not verified again, while a failed signature leaves the
            // key open for a later line with the same id.
            if (!holding.contains(key) && ed25519::verify(key, parsed->signedPart, signer.signature)) {
                holding.append(key);
                if (!verdict.signers.contains(signer.keyId)) {
                    verdict.signers.append(signer.keyId);
                }
            }
        }
    }
    if (known.isEmpty()) {
        QByteArrayList ids;
        for (const SignedEnvelope::Signer& signer : parsed->signers) {
            ids.append(signer.keyId);
        }
        verdict.check = EnvelopeCheck::UnknownKey;
        verdict.reason = QStringLiteral("Opis ažuriranja je potpisan ključem koji nije među pouzdanim (%1).")
                             .arg(QString::fromLatin1(ids.join(", ")));
        return verdict;
    }
    if (holding.isEmpty()) {
        verdict.check = EnvelopeCheck::BadSignature;
        verdict.reason = QStringLiteral("Potpis opisa ažuriranja nije ispravan (ključ %1).")
                             .arg(QString::fromLatin1(QByteArrayList(known).join(", ")));
        return verdict;
    }
    // From here keyId names only ids whose signature holds; before, it was the first signer's
    // claim.
    verdict.keyId = verdict.signers.join(',');
    if (holding.size() < threshold) {
        verdict.check = EnvelopeCheck::TooFewSignatures;
        verdict.reason
            = QStringLiteral("Opis ažuriranja nema dovoljno potpisa: ispravno ga je potpisalo %1 ključeva sa "
                             "liste (%2), a potrebno je %3.")
                  .arg(holding.size())
                  .arg(QString::fromLatin1(verdict.signers.join(", ")))
                  .arg(threshold);
        return verdict;
    }
    // Comes after the signatures, so the digest compared is one that the required number of keys
    // signed. Both sides are lower-case hex.
    if (QCryptographicHash::hash(description, QCryptographicHash::Sha256).toHex() != parsed->sha256) {
        verdict.check = EnvelopeCheck::DigestMismatch;
        verdict.reason = QStringLiteral("Opis ažuriranja ne odgovara svom potpisu (SHA256 se razlikuje).");
        return verdict;
    }
    // The instant of expiry is already too late: with 10:15:00Z, 10:14:59 passes and 10:15:00 is
    // refused.
    if (now.toUTC() >= parsed->expires) {
        verdict.check = EnvelopeCheck::Expired;
        verdict.reason = QStringLiteral("Potpis opisa ažuriranja je istekao (važio je do %1).")
                             .arg(SignedEnvelope::expiresText(parsed->expires));
        return verdict;
    }
    verdict.check = EnvelopeCheck::Accepted;
    return verdict;
}

} // namespace vz
