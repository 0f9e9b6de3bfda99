/*
 * Reads, checks and writes a line-based list of Ed25519 public keys signed by a root key. Parsing
 * walks the lines once, in a fixed order, and stops at the first fault with a reason;
 * verifyKeyList builds on it and then checks the root key, the signature and the expiry. The
 * writing side produces the same lines in the same order: signedLines first, then a signature over
 * exactly those bytes, then compose. Both sides must change together, or new lists will no longer
 * parse or verify.
 */
#include "discovery/KeyList.h"

#include "discovery/SignedEnvelope.h"
#include "discovery/SignedText.h"
#include "support/Ed25519.h"

#include <QSet>

namespace vz {

namespace {

using namespace signedtext;

constexpr qsizetype KeyIdDigits = 16;
// Eighteen nines is MaxVersion and lies below the qint64 limit of about 9.22e18. The digit count
// thus serves as the upper bound, and parse itself compares only with 1.
constexpr qsizetype MaxVersionDigits = 18;
// Format, Version, Expires, Threshold, the keys, RootKeyId, Signature.
constexpr qsizetype FixedLines = 6;

void refusal(QString* error, const QString& why)
{
    if (error) {
        *error = why;
    }
}

} // namespace

// The list is handed out only after the last check, so a caller never sees a half-filled one.
// Success means the form is right; the signature is not verified here.
std::optional<KeyList> KeyList::parse(const QByteArray& text, QString* error)
{
    if (text.isEmpty()) {
        refusal(error, QStringLiteral("fajl sa listom ključeva je prazan"));
        return std::nullopt;
    }
    // Comes before the text is split, which bounds the work on oversized input: 4096 bytes pass,
    // 4097 are refused.
    if (text.size() > MaxBytes) {
        refusal(error, QStringLiteral("fajl sa listom ključeva je veći od %1 bajtova").arg(MaxBytes));
        return std::nullopt;
    }
    // The longest valid list has 6 + 16 = 22 lines.
    const QList<QByteArray> all = lines(text, FixedLines + MaxKeys);
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (!printable(all.at(i))) {
            refusal(error, QStringLiteral("red %1 sadrži nedozvoljen znak").arg(i + 1));
            return std::nullopt;
        }
    }
    qsizetype at = 0;
    // The value of line `at` when it begins with `name: `.
    const auto take = [&all, &at, error](const char* name) -> std::optional<QByteArray> {
        const QByteArray prefix = QByteArray(name) + ": ";
        if (at >= all.size()) {
            refusal(error, QStringLiteral("nedostaje red '%1'").arg(QString::fromLatin1(prefix)));
            return std::nullopt;
        }
        if (!all.at(at).startsWith(prefix)) {
            refusal(
                error, QStringLiteral("red %1 treba da počne sa '%2'").arg(at + 1).arg(QString::fromLatin1(prefix)));
            return std::nullopt;
        }
        // Moves on only after a match, so each call reads the next line and a failed one leaves
        // `at` on the offending line. For "Version: 7" the prefix is 9 characters long and the
        // value is "7".
        return all.at(at++).mid(prefix.size());
    };

    KeyList list;
    const std::optional<QByteArray> format = take("Format");
    if (!format) {
        return std::nullopt;
    }
    if (*format != FormatName) {
        refusal(error, QStringLiteral("Format: '%1' nije poznat oblik liste ključeva").arg(shown(*format)));
        return std::nullopt;
    }
    const std::optional<QByteArray> versionText = take("Version");
    if (!versionText) {
        return std::nullopt;
    }
    const std::optional<qint64> version = wholeNumber(*versionText, MaxVersionDigits);
    if (!version || *version < 1) {
        refusal(
            error, QStringLiteral("Version: '%1' nije ceo broj od 1 do %2").arg(shown(*versionText)).arg(MaxVersion));
        return std::nullopt;
    }
    list.version = *version;
    const std::optional<QByteArray> expiresText = take("Expires");
    if (!expiresText) {
        return std::nullopt;
    }
    const std::optional<QDateTime> expires = utcTime(*expiresText);
    if (!expires) {
        refusal(error,
            QStringLiteral("Expires: '%1' nije UTC vreme u obliku 2026-04-11T10:15:00Z").arg(shown(*expiresText)));
        return std::nullopt;
    }
    list.expires = *expires;
    const std::optional<QByteArray> thresholdText = take("Threshold");
    if (!thresholdText) {
        return std::nullopt;
    }
    // Two digits are enough for MaxKeys. The number of keys is not known yet, so a threshold of 3
    // with two keys passes here and is refused after the key lines are read.
    const std::optional<qint64> threshold = wholeNumber(*thresholdText, 2);
    if (!threshold || *threshold < 1 || *threshold > MaxKeys) {
        refusal(
            error, QStringLiteral("Threshold: '%1' nije ceo broj od 1 do %2").arg(shown(*thresholdText)).arg(MaxKeys));
        return std::nullopt;
    }
    list.threshold = static_cast<int>(*threshold);
    QSet<QByteArray> seen;
    // Ends at the first line that is no key line; the RootKeyId step then refuses anything
    // unexpected there.
    while (at < all.size() && all.at(at).startsWith("Key: ")) {
        const qsizetype number = at + 1;
        // Tested before the append: sixteen keys fit, and a seventeenth key line is refused.
        if (list.keys.size() == MaxKeys) {
            refusal(error, QStringLiteral("lista ima više od %1 ključeva").arg(MaxKeys));
            return std::nullopt;
        }
        const QByteArray text64 = all.at(at++).mid(5);
        const std::optional<QByteArray> key = base64Of(text64, ed25519::PublicKeyBytes);
        if (!key) {
            refusal(error,
                QStringLiteral("red %1: '%2' nije base64 zapis javnog ključa od %3 bajta")
                    .arg(number)
                    .arg(shown(text64))
                    .arg(ed25519::PublicKeyBytes));
            return std::nullopt;
        }
        // A listed key that is no usable point would let anyone forge.
        const QString fault = ed25519::publicKeyFault(*key);
        if (!fault.isEmpty()) {
            refusal(
                error, QStringLiteral("red %1: ključ '%2' nije upotrebljiv: %3").arg(number).arg(shown(text64), fault));
            return std::nullopt;
        }
        // Compares the decoded bytes. A key listed twice would raise the count the threshold is
        // measured against without adding another signer.
        if (seen.contains(*key)) {
            refusal(error, QStringLiteral("red %1: ključ '%2' je već naveden").arg(number).arg(shown(text64)));
            return std::nullopt;
        }
        seen.insert(*key);
        list.keys.append(*key);
    }
    if (list.keys.isEmpty()) {
        refusal(error, QStringLiteral("red %1 treba da počne sa 'Key: '").arg(at + 1));
        return std::nullopt;
    }
    if (list.threshold > list.keys.size()) {
        refusal(error,
            QStringLiteral("Threshold: %1 je veći od broja ključeva na listi (%2)")
                .arg(list.threshold)
                .arg(list.keys.size()));
        return std::nullopt;
    }
    const std::optional<QByteArray> rootKeyId = take("RootKeyId");
    if (!rootKeyId) {
        return std::nullopt;
    }
    if (!isHex(*rootKeyId, KeyIdDigits)) {
        refusal(error,
            QStringLiteral("RootKeyId: '%1' nije %2 heksadecimalnih cifara").arg(shown(*rootKeyId)).arg(KeyIdDigits));
        return std::nullopt;
    }
    // Lowered for the byte-wise comparison in verifyKeyList. The signed part is built from the
    // lines as they came, so an id in upper case still verifies against what the root key signed.
    list.rootKeyId = rootKeyId->toLower();
    const std::optional<QByteArray> signatureText = take("Signature");
    if (!signatureText) {
        return std::nullopt;
    }
    const std::optional<QByteArray> signature = base64Of(*signatureText, ed25519::SignatureBytes);
    if (!signature) {
        refusal(error, QStringLiteral("Signature: nije base64 zapis potpisa od %1 bajta").arg(ed25519::SignatureBytes));
        return std::nullopt;
    }
    list.signature = *signature;
    // The loop below takes the last line for the signature line, which holds only when nothing
    // follows it.
    if (at != all.size()) {
        refusal(error, QStringLiteral("posle reda Signature ima još teksta"));
        return std::nullopt;
    }
    // Leaves out the last line and ends each of the others with LF, whatever line ends the text
    // had. With two keys there are 8 lines, and the first 7 are signed.
    for (qsizetype i = 0; i + 1 < all.size(); ++i) {
        list.signedPart += all.at(i) + '\n';
    }
    return list;
}

// Writes the values as given, without checking them; the caller must keep to the limits that parse
// enforces. `keys` are raw bytes, while `rootKeyId` is already the hex text.
QByteArray KeyList::signedLines(
    qint64 version, const QDateTime& expires, int threshold, const QList<QByteArray>& keys, const QByteArray& rootKeyId)
{
    QByteArray text = QByteArray("Format: ") + FormatName + "\nVersion: " + QByteArray::number(version) + "\nExpires: "
        + SignedEnvelope::expiresText(expires).toLatin1() + "\nThreshold: " + QByteArray::number(threshold) + '\n';
    for (const QByteArray& key : keys) {
        text += "Key: " + key.toBase64() + '\n';
    }
    return text + "RootKeyId: " + rootKeyId + '\n';
}

// `signature` is raw and must cover `signedLines` unchanged, including its final LF.
QByteArray KeyList::compose(const QByteArray& signedLines, const QByteArray& signature)
{
    return signedLines + "Signature: " + signature.toBase64() + '\n';
}

KeyListVerdict verifyKeyList(const QByteArray& text, const QList<QByteArray>& rootKeys, const QDateTime& now)
{
    KeyListVerdict verdict;
    QString error;
    std::optional<KeyList> parsed = KeyList::parse(text, &error);
    if (!parsed) {
        verdict.check = KeyListCheck::Malformed;
        verdict.reason = QStringLiteral("Lista ključeva nije ispravnog oblika: %1.").arg(error);
        return verdict;
    }
    // Filled in before the remaining checks, so a verdict of UnknownRoot, BadSignature or Expired
    // carries a list too. Callers must ask accepted() before using its keys.
    verdict.list = std::move(*parsed);
    const KeyList& list = verdict.list;
    const QString rootId = QString::fromLatin1(list.rootKeyId);
    bool known = false;
    bool valid = false;
    // The id is only a shortened hash, so more than one root key could match it. The loop
    // therefore goes on after a match, and one key that verifies is enough; `known` is kept apart
    // to tell an unknown root from a bad signature.
    for (const QByteArray& root : rootKeys) {
        if (SignedEnvelope::keyIdOf(root) == list.rootKeyId) {
            known = true;
            valid = valid || ed25519::verify(root, list.signedPart, list.signature);
        }
    }
    if (!known) {
        verdict.check = KeyListCheck::UnknownRoot;
        verdict.reason = QStringLiteral("Lista ključeva je potpisana korenskim ključem koji nije među pouzdanim (%1).")
                             .arg(rootId);
        return verdict;
    }
    if (!valid) {
        verdict.check = KeyListCheck::BadSignature;
        verdict.reason = QStringLiteral("Potpis liste ključeva nije ispravan (korenski ključ %1).").arg(rootId);
        return verdict;
    }
    // Checked after the signature, so the expiry time relied on is one the root key signed. The
    // end is exclusive: a list expiring at 10:15:00 is already refused at 10:15:00.
    if (now.toUTC() >= list.expires) {
        verdict.check = KeyListCheck::Expired;
        verdict.reason = QStringLiteral("Lista ključeva je istekla (verzija %1, važila je do %2).")
                             .arg(list.version)
                             .arg(SignedEnvelope::expiresText(list.expires));
        return verdict;
    }
    verdict.check = KeyListCheck::Accepted;
    return verdict;
}

} // namespace vz
