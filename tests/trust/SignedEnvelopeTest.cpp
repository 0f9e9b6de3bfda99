/*
 * Checks the envelope text format and the trust decisions built on it, from raw bytes up to marks
 * kept on disk. The parser tests feed hand-made lines to SignedEnvelope::parse and compare fields
 * or exact error text, while the verification tests sign real descriptions with TestSigner and
 * hand verifyEnvelope an explicit time. The TrustPolicyTest fixture adds a settings store in a
 * temporary folder and a settable clock, so what one check accepts is remembered by the next.
 * Calls inside those tests therefore cannot be reordered: an accepted envelope raises the mark
 * that later offers are measured against. Refusal messages are compared word for word, so
 * rewording one breaks its case here.
 */
#include "TrustTestSupport.h"

#include "common/QStringPrinter.h"
#include "common/TestHelpers.h"
#include "discovery/SignedEnvelope.h"
#include "discovery/TrustPolicy.h"
#include "discovery/check/UpdateCheck.h"
#include "platform/QSettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vz::test {
namespace {

// The same instant is spelt out in goodLines() and in the expected expiry messages, so all of them
// have to change together.
const QDateTime Expires(QDate(2026, 4, 11), QTime(10, 15), QTimeZone::utc());
// 64 bytes are 21 groups of three plus one byte, which gives 88 base64 characters ending in
// "Wg==". The case with unused low bits depends on that ending.
const QByteArray Signature = QByteArray(64, '\x5a').toBase64();

// A well-formed envelope, line by line, for the parser alone (its signature is no real one).
QList<QByteArray> goodLines()
{
    // The parser expects this order, and withLine() addresses the lines by it: 0 is Format, 1
    // KeyId, 2 Serial, 3 Expires, 4 SHA256 and 5 Signature.
    return {"Format: VazaZezaduz-Signature-1", "KeyId: 0123456789abcdef", "Serial: 7", "Expires: 2026-04-11T10:15:00Z",
        "SHA256: " + QByteArray(64, 'a'), "Signature: " + Signature};
}

// The last line gets its LF too, so text appended to the result starts a new line instead of
// lengthening the signature.
QByteArray joined(const QList<QByteArray>& lines)
{
    QByteArray text;
    for (const QByteArray& line : lines) {
        text += line + '\n';
    }
    return text;
}

// The index counts from 0 while the parser's messages count from 1, so a bad character put in by
// withLine(2, ...) is reported as "red 3". The index must be one that goodLines() has.
QByteArray withLine(int index, const QByteArray& line)
{
    QList<QByteArray> lines = goodLines();
    lines[index] = line;
    return joined(lines);
}

// Accepted text yields a marker instead of an empty string, so a case that wrongly passes shows up
// as a readable mismatch against the expected error.
QString parseError(const QByteArray& text)
{
    QString error;
    const std::optional<SignedEnvelope> envelope = SignedEnvelope::parse(text, &error);
    return envelope ? QStringLiteral("<accepted>") : error;
}

TEST(SignedEnvelopeTest, WellFormedEnvelopesAreRead)
{
    const QList<QByteArray> lines = goodLines();
    // join() puts breaks only between the lines, so the final CRLF is added by hand; the next text
    // leaves the final break out on purpose.
    const QByteArray crlf = lines.join("\r\n") + "\r\n";
    const QByteArray noFinalBreak = lines.join('\n');
    // The key id is expected back in lower case, yet signedPart must keep the capitals, because
    // the signature covers the bytes as they were sent.
    const QByteArray upperHex = withLine(1, "KeyId: 0123456789ABCDEF");
    for (const QByteArray& text : {joined(lines), crlf, noFinalBreak, upperHex}) {
        SCOPED_TRACE(text.toStdString());
        QString error;
        const std::optional<SignedEnvelope> envelope = SignedEnvelope::parse(text, &error);
        // The assertion ends the test before an empty optional is dereferenced, and prints the
        // parser's reason.
        ASSERT_TRUE(envelope) << error.toStdString();
        EXPECT_EQ(envelope->keyId, QByteArray("0123456789abcdef"));
        EXPECT_EQ(envelope->serial, 7);
        EXPECT_EQ(envelope->expires, Expires);
        EXPECT_EQ(envelope->sha256, QByteArray(64, 'a'));
        EXPECT_EQ(envelope->signature, QByteArray(64, '\x5a'));
        // The signed part is the first five lines as received, each ended by LF.
        EXPECT_EQ(envelope->signedPart, text.left(text.indexOf("Signature: ")).replace("\r\n", "\n"));
    }
}

// The second format names where it is valid, inside the signed part; a
// location is compared as it goes on the wire.
TEST(SignedEnvelopeTest, LocatedEnvelopesCarryTheirPlaceInTheSignedPart)
{
    // Passing a location is what selects the second format; the call further down without one
    // gives the first format and an empty location.
    const QByteArray lines = SignedEnvelope::signedLines(
        "0123456789abcdef", 7, Expires, QByteArray(64, 'a'), "http://127.0.0.1/stable/update.txt");
    EXPECT_TRUE(lines.startsWith("Format: VazaZezaduz-Signature-2\n"));
    // Composing and parsing again must return the very lines that went in. If the parser
    // normalised anything in them, the signature would no longer match what was signed.
    const QByteArray text = SignedEnvelope::compose(lines, QByteArray(64, '\x5a'));
    QString error;
    const std::optional<SignedEnvelope> envelope = SignedEnvelope::parse(text, &error);
    ASSERT_TRUE(envelope) << error.toStdString();
    EXPECT_EQ(envelope->location, QByteArray("http://127.0.0.1/stable/update.txt"));
    EXPECT_EQ(envelope->signedPart, lines);
    EXPECT_TRUE(SignedEnvelope::parse(
        SignedEnvelope::compose(
            SignedEnvelope::signedLines("0123456789abcdef", 7, Expires, QByteArray(64, 'a')), QByteArray(64, '\x5a')),
        &error)
                    ->location.isEmpty());

    // Each pair shows what locationKey() evens out: surrounding blanks, query and fragment go,
    // scheme and host become lower case, an address without a scheme gets http, and a blank in the
    // path becomes %20. The case of the path is kept, since servers may tell Stable from stable,
    // and a bare word such as beta stays as it is.
    const struct {
        QString written;
        QByteArray key;
    } keys[] = {
        {QStringLiteral("127.0.0.1/stable/update.txt"), "http://127.0.0.1/stable/update.txt"},
        {QStringLiteral(" HTTP://Update.Example/Stable/update.txt?kupac=7#x "),
            "http://update.example/Stable/update.txt"},
        {QStringLiteral("https://127.0.0.1/a b/update.txt"), "https://127.0.0.1/a%20b/update.txt"},
        {QStringLiteral("beta"), "beta"},
        {QString(), QByteArray()},
    };
    for (const auto& k : keys) {
        EXPECT_EQ(SignedEnvelope::locationKey(k.written), k.key) << k.written.toStdString();
    }
}

// Each input is expected to fail at one particular check, so the table also pins the order of the
// checks. The run of 4000 letters, for example, is under the 4096-byte limit and made of allowed
// characters, so it gets as far as the missing "Format: ".
TEST(SignedEnvelopeTest, HostileEnvelopesAreRefusedWithTheirReason)
{
    // The upper bound is eighteen nines, which fits a signed 64-bit integer with room to spare.
    // The case with 1000000000000000000 is the first value beyond it.
    const QString serialRange = QStringLiteral("nije ceo broj od 0 do 999999999999999999");
    const QString expiresForm = QStringLiteral("nije UTC vreme u obliku 2026-04-11T10:15:00Z");
    // One message serves every signature fault and, unlike those for the key id, serial, expiry
    // and digest, it does not quote the value.
    const QString badSignature = QStringLiteral("Signature: nije base64 zapis potpisa od 64 bajta");
    // The index size() - 3 is the last character before "==". It holds 'g' (100000 in binary), of
    // which only the top two bits carry data; 'h' (100001) sets a bit that a lenient decoder
    // drops. The result still decodes to the same 64 bytes, so a check of the decoded length alone
    // would accept a second spelling of one signature.
    QByteArray nonCanonical = Signature;
    nonCanonical[nonCanonical.size() - 3] = 'h'; // the same bytes, with unused low bits set
    struct Case {
        const char* name;
        QByteArray text;
        QString error;
    };
    const QList<Case> cases {
        {"empty", QByteArray(), QStringLiteral("fajl sa potpisom je prazan")},
        {"over 4 KiB", readAll(testDataPath(QStringLiteral("trust/oversized.sig"))),
            QStringLiteral("fajl sa potpisom je veći od 4096 bajtova")},
        {"UTF-8 with a byte-order mark", readAll(testDataPath(QStringLiteral("trust/utf8-bom.sig"))),
            QStringLiteral("red 1 sadrži nedozvoljen znak")},
        {"UTF-16", readAll(testDataPath(QStringLiteral("trust/utf16-bom.sig"))),
            QStringLiteral("red 1 sadrži nedozvoljen znak")},
        {"lone CR line ends", readAll(testDataPath(QStringLiteral("trust/cr-only.sig"))),
            QStringLiteral("red 1 sadrži nedozvoljen znak")},
        {"random bytes", readAll(testDataPath(QStringLiteral("trust/garbage.bin"))),
            QStringLiteral("red 1 sadrži nedozvoljen znak")},
        {"an HTML page", readAll(testDataPath(QStringLiteral("trust/html-page.sig"))),
            QStringLiteral("red 1 treba da počne sa 'Format: '")},
        {"NUL bytes", readAll(testDataPath(QStringLiteral("trust/line-of-nuls.sig"))),
            QStringLiteral("red 3 sadrži nedozvoljen znak")},
        {"a tab", withLine(2, "Serial:\t7"), QStringLiteral("red 3 sadrži nedozvoljen znak")},
        {"a CR inside a line", withLine(2, "Serial: 7\r8"), QStringLiteral("red 3 sadrži nedozvoljen znak")},
        {"five lines", joined(goodLines().mid(0, 5)), QStringLiteral("broj redova je 5 umesto 6")},
        {"a blank line after the last", joined(goodLines()) + "\n",
            QStringLiteral("posle reda Signature ima još teksta")},
        {"a seventh line", joined(goodLines()) + "Comment: x\n", QStringLiteral("posle reda Signature ima još teksta")},
        {"lines swapped", withLine(1, "Serial: 7"), QStringLiteral("red 2 treba da počne sa 'KeyId: '")},
        {"field name in lower case", withLine(2, "serial: 7"), QStringLiteral("red 3 treba da počne sa 'Serial: '")},
        {"one long line", QByteArray(4000, 'A'), QStringLiteral("red 1 treba da počne sa 'Format: '")},
        {"another format", withLine(0, "Format: VazaZezaduz-Signature-9"),
            QStringLiteral("Format: 'VazaZezaduz-Signature-9' nije poznat oblik potpisa")},
        {"the second format without its Location line", withLine(0, "Format: VazaZezaduz-Signature-2"),
            QStringLiteral("red 5 treba da počne sa 'Location: '")},
        {"the second format with an empty Location",
            withLine(0, "Format: VazaZezaduz-Signature-2").replace("SHA256: ", "Location: \nSHA256: "),
            QStringLiteral("Location: nije zapis lokacije od 1 do 1024 znakova")},
        {"key id too short", withLine(1, "KeyId: 0123456789abcde"),
            QStringLiteral("KeyId: '0123456789abcde' nije 16 heksadecimalnih cifara")},
        {"key id not hex", withLine(1, "KeyId: 0123456789abcdeg"),
            QStringLiteral("KeyId: '0123456789abcdeg' nije 16 heksadecimalnih cifara")},
        {"serial with two blanks", withLine(2, "Serial:  7"), QStringLiteral("Serial: ' 7' ") + serialRange},
        {"serial negative", withLine(2, "Serial: -1"), QStringLiteral("Serial: '-1' ") + serialRange},
        {"serial with a sign", withLine(2, "Serial: +1"), QStringLiteral("Serial: '+1' ") + serialRange},
        {"serial with a leading zero", withLine(2, "Serial: 07"), QStringLiteral("Serial: '07' ") + serialRange},
        {"serial of 19 digits", withLine(2, "Serial: 1000000000000000000"),
            QStringLiteral("Serial: '1000000000000000000' ") + serialRange},
        {"serial as a float", withLine(2, "Serial: 1e3"), QStringLiteral("Serial: '1e3' ") + serialRange},
        {"serial empty", withLine(2, "Serial: "), QStringLiteral("Serial: '' ") + serialRange},
        {"serial of 3000 digits", withLine(2, "Serial: " + QByteArray(3000, '9')),
            QStringLiteral("Serial: '%1…' ").arg(QString(80, QLatin1Char('9'))) + serialRange},
        {"expiry with an offset", withLine(3, "Expires: 2026-04-11T10:15:00+02:00"),
            QStringLiteral("Expires: '2026-04-11T10:15:00+02:00' ") + expiresForm},
        {"expiry without T", withLine(3, "Expires: 2026-04-11 10:15:00Z"),
            QStringLiteral("Expires: '2026-04-11 10:15:00Z' ") + expiresForm},
        {"expiry on 30 February", withLine(3, "Expires: 2026-02-30T10:15:00Z"),
            QStringLiteral("Expires: '2026-02-30T10:15:00Z' ") + expiresForm},
        {"expiry at hour 24", withLine(3, "Expires: 2026-04-11T24:00:00Z"),
            QStringLiteral("Expires: '2026-04-11T24:00:00Z' ") + expiresForm},
        {"digest of 63 digits", withLine(4, "SHA256: " + QByteArray(63, 'a')),
            QStringLiteral("SHA256: '%1' nije 64 heksadecimalne cifre").arg(QString(63, QLatin1Char('a')))},
        {"digest not hex", withLine(4, "SHA256: " + QByteArray(63, 'a') + 'g'),
            QStringLiteral("SHA256: '%1g' nije 64 heksadecimalne cifre").arg(QString(63, QLatin1Char('a')))},
        {"signature not base64", withLine(5, "Signature: !!!!"), badSignature},
        {"signature of 63 bytes", withLine(5, "Signature: " + QByteArray(63, '\x5a').toBase64()), badSignature},
        {"signature of 65 bytes", withLine(5, "Signature: " + QByteArray(65, '\x5a').toBase64()), badSignature},
        {"signature without padding", withLine(5, "Signature: " + Signature.chopped(2)), badSignature},
        {"signature spelt another way", withLine(5, "Signature: " + nonCanonical), badSignature},
        {"signature in base64url",
            withLine(5, "Signature: " + QByteArray(64, '\xfb').toBase64(QByteArray::Base64UrlEncoding)), badSignature},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseError(c.text), c.error);
    }
}

// The checks in their order: the key, the signature, the digest, the expiry.
// Signatures forged without any private key: R and A of small order and
// S = 0 satisfy the verification equation for every message. Such keys never
// verify anything, whatever the library would say.
TEST(SignedEnvelopeTest, SmallOrderKeysVerifyNothing)
{
    // Ed25519 writes a point's y coordinate with the lowest byte first, so a 1 followed by 31
    // zeros is y = 1, the neutral point of the curve.
    QByteArray identity(32, '\0');
    identity[0] = 1;
    const QByteArray zero(32, '\0');
    for (const QByteArray& key : {identity, zero}) {
        for (const QByteArray& r : {identity, zero}) {
            // A signature is R followed by S, 32 bytes each; the zeros appended here are S. With S
            // = 0 and both points neutral, the equation reduces to 0 = 0 for whatever message is
            // given.
            EXPECT_FALSE(ed25519::verify(key, "[14]\r\nVer=9.9.9.9\r\n", r + QByteArray(32, '\0')));
        }
        EXPECT_FALSE(ed25519::publicKeyFault(key).isEmpty());
    }
    // The counter-check: an ordinary key must have no fault, otherwise a publicKeyFault() that
    // rejected everything would pass the loop above.
    const TestSigner genuine;
    EXPECT_TRUE(ed25519::publicKeyFault(genuine.publicKey()).isEmpty());
}

// Each case leaves the earlier checks satisfied and breaks one thing, so the expected result shows
// which check runs first. The two signers need different key ids for this to work.
TEST(SignedEnvelopeTest, VerificationNamesTheCheckThatFailed)
{
    const TestSigner trusted;
    const TestSigner other;
    const QByteArray description = "[14]\r\nVer=4.2.0.119\r\nSHA256=" + QByteArray(64, 'c') + "\r\n";
    const QByteArray good = trusted.envelope(description, 7, Expires);
    const QString id = QString::fromLatin1(trusted.keyId());
    // One second before the expiry is still valid, while the case that passes Expires itself is
    // refused: the named instant is already outside the period.
    const QDateTime before = Expires.addSecs(-1);

    QByteArray flippedDescription = description;
    // "[14]\r\n" takes indexes 0 to 5, so index 6 is the V of "Ver", which becomes W. The envelope
    // stays untouched and its signature still verifies, which leaves the digest to catch the
    // change.
    flippedDescription[6] = char(flippedDescription[6] ^ 0x01);
    QByteArray flippedSerial = good;
    // The new serial is as well-formed as the old one, so the parser lets it through and only the
    // signature can reveal it.
    flippedSerial.replace("Serial: 7", "Serial: 6");
    // 11 is the length of "Signature: ", so this is the offset of the first base64 character.
    const qsizetype signatureAt = good.indexOf("Signature: ") + 11;
    QByteArray signature = QByteArray::fromBase64(good.mid(signatureAt).trimmed());
    // One bit is flipped in the decoded bytes and the result encoded afresh. Changing the base64
    // text directly could make it malformed and stop the case at the parser.
    signature[10] = char(signature[10] ^ 0x01);
    const QByteArray flippedSignature = good.left(signatureAt) + signature.toBase64() + '\n';
    QByteArray otherKeyId = good;
    // With the other key listed as well, the id is found but belongs to a key that did not sign.
    // The message then names the id claimed in the envelope, not the key that made the signature.
    otherKeyId.replace(trusted.keyId(), other.keyId());

    struct Case {
        const char* name;
        QByteArray envelope;
        QByteArray description;
        QDateTime now;
        EnvelopeCheck check;
        QString reason;
    };
    // The envelope of another description is properly signed, so it passes the signature check and
    // fails on the digest. The local-clock case gives the time in the machine's own zone: instants
    // are compared, not clock readings. The malformed case shows the parser's own text carried
    // inside the longer reason.
    const QList<Case> cases {
        {"valid", good, description, before, EnvelopeCheck::Accepted, QString()},
        {"unlisted key", other.envelope(description, 7, Expires), description, before, EnvelopeCheck::UnknownKey,
            QStringLiteral("Opis ažuriranja je potpisan ključem koji nije među pouzdanim (%1).")
                .arg(QString::fromLatin1(other.keyId()))},
        {"a signed line changed", flippedSerial, description, before, EnvelopeCheck::BadSignature,
            QStringLiteral("Potpis opisa ažuriranja nije ispravan (ključ %1).").arg(id)},
        {"a signature byte changed", flippedSignature, description, before, EnvelopeCheck::BadSignature,
            QStringLiteral("Potpis opisa ažuriranja nije ispravan (ključ %1).").arg(id)},
        {"another listed key's id", otherKeyId, description, before, EnvelopeCheck::BadSignature,
            QStringLiteral("Potpis opisa ažuriranja nije ispravan (ključ %1).")
                .arg(QString::fromLatin1(other.keyId()))},
        {"a description byte changed", good, flippedDescription, before, EnvelopeCheck::DigestMismatch,
            QStringLiteral("Opis ažuriranja ne odgovara svom potpisu (SHA256 se razlikuje).")},
        {"the envelope of another description", trusted.envelope("[14]\r\nVer=1.0.0.0\r\n", 7, Expires), description,
            before, EnvelopeCheck::DigestMismatch,
            QStringLiteral("Opis ažuriranja ne odgovara svom potpisu (SHA256 se razlikuje).")},
        {"at the expiry", good, description, Expires, EnvelopeCheck::Expired,
            QStringLiteral("Potpis opisa ažuriranja je istekao (važio je do 2026-04-11T10:15:00Z).")},
        {"expired, local clock", good, description, Expires.toLocalTime().addSecs(60), EnvelopeCheck::Expired,
            QStringLiteral("Potpis opisa ažuriranja je istekao (važio je do 2026-04-11T10:15:00Z).")},
        {"malformed", QByteArray(), description, before, EnvelopeCheck::Malformed,
            QStringLiteral("Potpis opisa ažuriranja nije ispravnog oblika: fajl sa potpisom je prazan.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The other key is listed only where its id is to be found.
        const QList<QByteArray> keys = c.check == EnvelopeCheck::UnknownKey
            ? QList<QByteArray> {trusted.publicKey()}
            : QList<QByteArray> {trusted.publicKey(), other.publicKey()};
        const EnvelopeVerdict verdict = verifyEnvelope(c.envelope, c.description, keys, c.now);
        EXPECT_EQ(verdict.check, c.check);
        EXPECT_EQ(verdict.reason, c.reason);
    }
}

// The signature sits beside the description: its file name gets ".sig",
// whatever query or fragment the location carries.
TEST(SignedEnvelopeTest, SignatureIsFetchedBesideTheDescription)
{
    // The suffix goes at the end of the path, before whichever of '?' and '#' comes first. In
    // "u.txt#a?b" the '?' belongs to the fragment, so the result is "u.txt.sig#a?b". Outer blanks
    // are dropped, but no scheme is added, unlike in locationKey().
    const QList<QPair<QString, QString>> cases {
        {QStringLiteral("http://127.0.0.1/update/update.txt"),
            QStringLiteral("http://127.0.0.1/update/update.txt.sig")},
        {QStringLiteral(" 127.0.0.1/update/update.txt "), QStringLiteral("127.0.0.1/update/update.txt.sig")},
        {QStringLiteral("https://127.0.0.1/u.php?kupac=7#kraj"),
            QStringLiteral("https://127.0.0.1/u.php.sig?kupac=7#kraj")},
        {QStringLiteral("http://127.0.0.1/u.txt#a?b"), QStringLiteral("http://127.0.0.1/u.txt.sig#a?b")},
    };
    for (const auto& [location, signature] : cases) {
        EXPECT_EQ(UpdateCheck::signatureLocation(location), signature);
    }
}

// Members are initialised in the order they are declared, and policy is built from the signers,
// the store and the clock, so it has to stay below them. The folder comes first because the
// store's path lies in it, and it is destroyed last.
class TrustPolicyTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QSettingsStore store {folder.filePath(QStringLiteral("user.ini"))};
    // About ten days before Expires, so the expiry does not interfere with the serial tests in any
    // time zone.
    FakeClock clock {QDateTime(QDate(2026, 4, 1), QTime(12, 0))};
    TestSigner first;
    TestSigner second;
    TrustPolicy policy {{first.publicKey(), second.publicKey()}, store, clock};
    const QByteArray description = "[14]\r\nVer=4.2.0.119\r\n";

    // Signs the fixture's description and passes it to the policy as if it had been fetched. An
    // accepted offer changes the stored marks, so the same call can give another result later on.
    // No server date is given.
    EnvelopeVerdict offer(const TestSigner& signer, qint64 serial)
    {
        FetchedEnvelope envelope;
        envelope.outcome = FetchedEnvelope::Outcome::Received;
        envelope.bytes = signer.envelope(description, serial, Expires);
        return policy.check(envelope, description);
    }
};

// The highest serial accepted from any key is kept; a lower one is a
// replay of an older publication, the same one is the same publication.
TEST_F(TrustPolicyTest, OlderSerialsOfAKeyAreRefused)
{
    ASSERT_TRUE(policy.enabled());
    // The first acceptance sets the mark to 5 and writes it as decimal text under a setting named
    // after the key.
    EXPECT_TRUE(offer(first, 5).accepted());
    EXPECT_EQ(store.readString(TrustPolicy::serialSettingName(first.keyId()), QString()), QStringLiteral("5"));
    EXPECT_TRUE(offer(first, 5).accepted()) << "the same publication fetched again";

    const EnvelopeVerdict older = offer(first, 4);
    EXPECT_EQ(older.check, EnvelopeCheck::OlderSerial);
    EXPECT_EQ(older.reason,
        QStringLiteral("Opis ažuriranja je stariji od već prihvaćenog: serijski broj 4, a prihvaćen "
                       "je 5 (ključ %1).")
            .arg(QString::fromLatin1(first.keyId())));
    EXPECT_EQ(policy.acceptedSerial(first.keyId()), 5) << "a refusal changes nothing";

    // One mark over every listed key: a rotation cannot reopen older serials.
    EXPECT_EQ(offer(second, 1).check, EnvelopeCheck::OlderSerial) << "another key starts above the mark";
    // Serial 6 from the second key lifts the common mark to 6, which is why the first key's own 5,
    // accepted twice above, is refused next.
    EXPECT_TRUE(offer(second, 6).accepted());
    EXPECT_EQ(offer(first, 5).check, EnvelopeCheck::OlderSerial) << "the old key's last serial is closed too";
    EXPECT_EQ(policy.acceptedSerial(first.keyId()), 5) << "kept as history";
    EXPECT_EQ(policy.acceptedSerial(second.keyId()), 6);
    EXPECT_EQ(policy.highestSerial(), 6);
    // Kept in the store, so a new start remembers it.
    TrustPolicy again({first.publicKey()}, store, clock);
    // The new policy lists only the first key, whose own last serial is 5, so this replay would
    // pass if only that key were considered. It is refused because the stored mark of 6 outlives
    // the removal of the key that set it.
    FetchedEnvelope replay;
    replay.outcome = FetchedEnvelope::Outcome::Received;
    replay.bytes = first.envelope(description, 5, Expires);
    EXPECT_EQ(again.check(replay, description).check, EnvelopeCheck::OlderSerial);
}

TEST_F(TrustPolicyTest, EnvelopesThatDidNotArriveAreRefused)
{
    // The outcome is left at its default, which has to mean that nothing was received. The text in
    // unavailable is repeated in brackets in the reason.
    FetchedEnvelope missing;
    missing.unavailable = QStringLiteral("HTTP 404 Not Found: http://127.0.0.1/update/update.txt.sig");
    const EnvelopeVerdict none = policy.check(missing, description);
    EXPECT_EQ(none.check, EnvelopeCheck::Missing);
    EXPECT_EQ(none.reason,
        QStringLiteral("Opis ažuriranja nije potpisan: fajl sa potpisom nije dostupan (HTTP 404 Not "
                       "Found: http://127.0.0.1/update/update.txt.sig)."));

    // No bytes come with this outcome, yet the wording must equal what the parser says of a text
    // over the limit, so the user sees one message for both.
    FetchedEnvelope huge;
    huge.outcome = FetchedEnvelope::Outcome::TooLarge;
    const EnvelopeVerdict tooLarge = policy.check(huge, description);
    EXPECT_EQ(tooLarge.check, EnvelopeCheck::Malformed);
    EXPECT_EQ(tooLarge.reason,
        QStringLiteral("Potpis opisa ažuriranja nije ispravnog oblika: fajl sa potpisom je veći od 4096 bajtova."));
}

// The marks are the machine's: another user, or one whose settings were
// deleted, starts from what any instance on the machine accepted; a file of
// another user can raise the marks, never lower them, and a link or an
// oversized file counts as nothing.
TEST_F(TrustPolicyTest, MarksAreSharedByEveryInstanceOnTheMachine)
{
    const QString machine = folder.filePath(QStringLiteral("var-lib"));
    ASSERT_TRUE(QDir().mkpath(machine));
    // Policies built with the same state folder share marks through files there, while each also
    // keeps its own in the store it is given. The two kinds of memory are told apart below by
    // changing one and leaving the other.
    TrustRules rules;
    rules.stateFolder = machine;
    TrustPolicy desktop({first.publicKey()}, store, clock, rules);
    FetchedEnvelope envelope;
    envelope.outcome = FetchedEnvelope::Outcome::Received;
    envelope.bytes = first.envelope(description, 5, Expires);
    // The time taken here matters further down: once the clock is set two days back, the same
    // machine's state makes the service answer ClockBehind.
    const QDateTime serverDate = clock.now().toUTC();
    ASSERT_TRUE(desktop.check(envelope, description, serverDate).accepted());
    // Each effective user id has its own file, so instances of different users do not overwrite
    // one another's marks.
    const QString own = QDir(machine).filePath(QStringLiteral("trust-%1.ini").arg(::geteuid()));
    const QByteArray written = readAll(own);
    EXPECT_TRUE(written.startsWith("HighestSerial=5\nHighestDigest=")) << written.toStdString();
    EXPECT_TRUE(written.contains("TimeFloor=")) << written.toStdString();
    // A file that group or others may write is not counted when marks are read, so the policy must
    // not create its own that way.
    EXPECT_EQ(QFileInfo(own).permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther),
        QFileDevice::Permissions {});

    // A new user's empty settings, the same machine.
    QSettingsStore fresh(folder.filePath(QStringLiteral("other-user.ini")));
    // This store is empty, so the refusal of serial 4 can come only from the file the desktop
    // policy wrote.
    TrustPolicy service({first.publicKey()}, fresh, clock, rules);
    envelope.bytes = first.envelope(description, 4, Expires);
    EXPECT_EQ(service.check(envelope, description).check, EnvelopeCheck::OlderSerial);
    envelope.bytes = first.envelope(description + "x", 5, Expires);
    // Serial 5 with other content is neither older nor the same publication. The digest kept
    // beside the serial is what tells the two apart.
    EXPECT_EQ(service.check(envelope, description + "x").check, EnvelopeCheck::SerialReused);
    clock.set(clock.now().addDays(-2));
    envelope.bytes = first.envelope(description, 6, Expires);
    // Serial 6 would be new enough, so the clock alone causes this refusal. The clock is put back
    // afterwards because the later checks expect to be accepted.
    EXPECT_EQ(service.check(envelope, description).check, EnvelopeCheck::ClockBehind);
    clock.set(clock.now().addDays(2));

    // Another user's file says more; a link and a huge file say nothing.
    writeFile(QDir(machine).filePath(QStringLiteral("trust-99999.ini")), "HighestSerial=9\n");
    ASSERT_TRUE(QFile::link(QDir(machine).filePath(QStringLiteral("trust-99999.ini")),
        QDir(machine).filePath(QStringLiteral("trust-88888.ini"))));
    // The padding alone fills the size limit, so the first line pushes the file over it. Had it
    // been read, the highest serial would be 99 instead of 9.
    writeFile(QDir(machine).filePath(QStringLiteral("trust-77777.ini")),
        "HighestSerial=99\n" + QByteArray(TrustStateFolder::MaxFileBytes, ';'));
    EXPECT_EQ(service.highestSerial(), 9);
    envelope.bytes = first.envelope(description, 10, Expires);
    // Serial 10 now stands both in the service's own store and in the shared file of the current
    // user, which the next step overwrites.
    EXPECT_TRUE(service.check(envelope, description).accepted());
    // The user's file lowered by hand (both run as one user here): each user's own store still remembers.
    writeFile(own, "HighestSerial=1\n");
    // The highest of the sources wins: the desktop's store has 5, the lowered file 1 and the other
    // user's file 9. With the last one gone 5 remains for the desktop, while the service still has
    // 10 from its own store.
    EXPECT_EQ(desktop.highestSerial(), 9);
    QFile::remove(QDir(machine).filePath(QStringLiteral("trust-99999.ini")));
    EXPECT_EQ(desktop.highestSerial(), 5);
    EXPECT_EQ(service.highestSerial(), 10);

    // Without the folder the user's store still keeps the marks.
    TrustRules missing;
    // This folder is never created. Checks must still work from the store alone, and the policy
    // must not create the folder itself, as the last line confirms.
    missing.stateFolder = folder.filePath(QStringLiteral("nowhere"));
    TrustPolicy alone({first.publicKey()}, store, clock, missing);
    EXPECT_EQ(alone.highestSerial(), 5);
    envelope.bytes = first.envelope(description + "y", 11, Expires);
    EXPECT_TRUE(alone.check(envelope, description + "y").accepted());
    EXPECT_FALSE(QFileInfo::exists(missing.stateFolder));
}

// Marks only ever refuse, so a file any local user can write must not move
// them: another ordinary user's file (or one others may write) counts as
// nothing, however high it says, for a desktop instance and the service alike;
// the files of root and of the service's account count.
TEST_F(TrustPolicyTest, AnotherUsersMarksCannotStopTheUpdates)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const QString machine = folder.filePath(QStringLiteral("var-lib"));
    ASSERT_TRUE(QDir().mkpath(machine));
    // chown takes any number, so no account with these ids has to exist on the machine.
    constexpr uint Service = 64001;
    constexpr uint Stranger = 64002;
    TrustRules rules;
    rules.stateFolder = machine;
    rules.markOwners = {0, Service};
    // One policy object serves all the cases while the files change under it, so the marks have to
    // be read from the folder anew instead of being kept from construction.
    TrustPolicy shared({first.publicKey()}, store, clock, rules);
    // If these values counted, they would block the offer below: its serial 7 is far under 999999,
    // and the time floor lies five years ahead of the clock.
    const QByteArray hostile = "HighestSerial=999999\nKeyListVersion=999\nTimeFloor="
        + SignedEnvelope::expiresText(clock.now().addYears(5)).toLatin1() + "\n";
    // An assertion that fails in here leaves only the lambda; the case goes on with its own
    // expectations.
    const auto place = [&](const QString& name, uint owner, QFileDevice::Permissions mode) {
        const QString path = QDir(machine).filePath(name);
        writeFile(path, hostile);
        ASSERT_TRUE(QFile::setPermissions(path, mode));
        // A group of -1 leaves the group as it is and changes the owner alone.
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, static_cast<gid_t>(-1)), 0);
    };
    const QFileDevice::Permissions ownerWrites
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    struct Case {
        const char* what;
        QString name;
        uint owner;
        QFileDevice::Permissions mode;
        bool counts;
    };
    // The file name proves nothing: under the service's name, a stranger's file is ignored. A
    // listed owner is not enough either if group or others may write. The last case uses the same
    // contents and does count, which shows that the earlier files were ignored for their owner or
    // mode and not for their text.
    const Case cases[] = {
        {"a stranger's own file", QStringLiteral("trust-%1.ini").arg(Stranger), Stranger, ownerWrites, false},
        {"a stranger's file under the service's name", QStringLiteral("trust-%1.ini").arg(Service), Stranger,
            ownerWrites, false},
        {"the service's file that others may write", QStringLiteral("trust-%1.ini").arg(Service), Service,
            ownerWrites | QFileDevice::WriteOther, false},
        {"root's file that the group may write", QStringLiteral("trust-0.ini"), 0,
            ownerWrites | QFileDevice::WriteGroup, false},
        {"the service's file", QStringLiteral("trust-%1.ini").arg(Service), Service, ownerWrites, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's file and also the one the policy itself wrote when it
        // accepted an envelope.
        for (const QString& name : QDir(machine).entryList(QDir::Files))
            QFile::remove(QDir(machine).filePath(name));
        place(c.name, c.owner, c.mode);
        EXPECT_EQ(shared.highestSerial(), c.counts ? 999999 : 0);
        EXPECT_EQ(shared.keyListVersion(), c.counts ? 999 : 0);
        FetchedEnvelope envelope;
        envelope.outcome = FetchedEnvelope::Outcome::Received;
        envelope.bytes = first.envelope(description, 7, Expires);
        const EnvelopeVerdict verdict = shared.check(envelope, description);
        // The expectation is inverted on purpose: where the marks count, serial 7 must be refused,
        // and where they are ignored it must get through.
        EXPECT_EQ(verdict.accepted(), !c.counts) << verdict.reason.toStdString();
        // An accepted envelope leaves serial 7 in the fixture's store as well. Without this the
        // next case would find 7 where it expects 0.
        for (const QString& name : {TrustPolicy::highestSerialSettingName(), TrustPolicy::highestDigestSettingName(),
                 TrustPolicy::timeFloorSettingName(), TrustPolicy::serialSettingName(first.keyId())})
            store.deleteValue(name);
    }
}

TEST_F(TrustPolicyTest, AStoredSerialThatIsNoNumberCountsAsNone)
{
    // Text that is not a number must act like a missing mark. Otherwise one damaged setting would
    // block every later serial, even the first.
    store.writeString(TrustPolicy::serialSettingName(first.keyId()), QStringLiteral("pet"));
    EXPECT_TRUE(offer(first, 1).accepted());
    EXPECT_EQ(policy.acceptedSerial(first.keyId()), 1);
    // With no keys listed the policy reports itself as not enabled, whatever the store holds.
    EXPECT_FALSE(TrustPolicy({}, store, clock).enabled());
}

} // namespace
} // namespace vz::test
