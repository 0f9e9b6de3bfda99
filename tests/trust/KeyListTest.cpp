#include "TrustTestSupport.h"

#include "common/QStringPrinter.h"
#include "common/TestHelpers.h"
#include "discovery/KeyList.h"
#include "discovery/SignedEnvelope.h"
#include "discovery/TrustPolicy.h"
#include "platform/QSettingsStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vz::test {
namespace {

const QDateTime ListExpires(QDate(2027, 1, 1), QTime(0, 0), QTimeZone::utc());
const QDateTime Expires(QDate(2026, 4, 11), QTime(10, 15), QTimeZone::utc());

QByteArray joined(const QList<QByteArray>& lines)
{
    QByteArray text;
    for (const QByteArray& line : lines) {
        text += line + '\n';
    }
    return text;
}

// A well-formed list, line by line, for the parser alone (its signature is no real one).
QList<QByteArray> goodListLines(const QList<QByteArray>& keys)
{
    QList<QByteArray> lines {
        "Format: VazaZezaduz-Keys-1", "Version: 3", "Expires: 2027-01-01T00:00:00Z", "Threshold: 1"};
    for (const QByteArray& key : keys) {
        lines << "Key: " + key.toBase64();
    }
    lines << "RootKeyId: 0123456789abcdef"
          << "Signature: " + QByteArray(64, '\x5a').toBase64();
    return lines;
}

TEST(KeyListTest, AWellFormedListIsReadWithItsSignedPart)
{
    const TestSigner a;
    const TestSigner b;
    const QList<QByteArray> lines = goodListLines({a.publicKey(), b.publicKey()});
    for (const QByteArray& breakChar : {QByteArray("\n"), QByteArray("\r\n")}) {
        QByteArray text;
        for (const QByteArray& line : lines) {
            text += line + breakChar;
        }
        QString error;
        const std::optional<KeyList> list = KeyList::parse(text, &error);
        ASSERT_TRUE(list) << error.toStdString();
        EXPECT_EQ(list->version, 3);
        EXPECT_EQ(list->expires, ListExpires);
        EXPECT_EQ(list->threshold, 1);
        EXPECT_EQ(list->keys, (QList<QByteArray> {a.publicKey(), b.publicKey()}));
        EXPECT_EQ(list->rootKeyId, QByteArray("0123456789abcdef"));
        EXPECT_EQ(list->signedPart, joined(lines.mid(0, lines.size() - 1)));
    }
}

// Anything but the one form is refused with the reason, never half read.
TEST(KeyListTest, EveryOtherFormIsRefused)
{
    const TestSigner a;
    const TestSigner b;
    const QList<QByteArray> good = goodListLines({a.publicKey(), b.publicKey()});
    const auto with = [&good](qsizetype index, const QByteArray& line) {
        QList<QByteArray> lines = good;
        lines[index] = line;
        return joined(lines);
    };
    QList<QByteArray> seventeen = good.mid(0, 4);
    for (int i = 0; i < 17; ++i) {
        seventeen << "Key: " + TestSigner().publicKeyBase64();
    }
    seventeen << good.mid(6);
    struct Case {
        const char* name;
        QByteArray text;
        QString reason;
    };
    const QList<Case> cases {
        {"empty", QByteArray(), QStringLiteral("fajl sa listom ključeva je prazan")},
        {"too large", QByteArray(KeyList::MaxBytes + 1, 'K'),
            QStringLiteral("fajl sa listom ključeva je veći od 4096 bajtova")},
        {"a web page", "<html>\n", QStringLiteral("red 1 treba da počne sa 'Format: '")},
        {"another format", with(0, "Format: VazaZezaduz-Keys-2"),
            QStringLiteral("Format: 'VazaZezaduz-Keys-2' nije poznat oblik liste ključeva")},
        {"version zero", with(1, "Version: 0"),
            QStringLiteral("Version: '0' nije ceo broj od 1 do 999999999999999999")},
        {"version with a sign", with(1, "Version: +3"),
            QStringLiteral("Version: '+3' nije ceo broj od 1 do 999999999999999999")},
        {"version too long", with(1, "Version: 1234567890123456789"),
            QStringLiteral("Version: '1234567890123456789' nije ceo broj od 1 do 999999999999999999")},
        {"local expiry", with(2, "Expires: 2027-01-01T00:00:00+01:00"),
            QStringLiteral("Expires: '2027-01-01T00:00:00+01:00' nije UTC vreme u obliku 2026-04-11T10:15:00Z")},
        {"threshold zero", with(3, "Threshold: 0"), QStringLiteral("Threshold: '0' nije ceo broj od 1 do 16")},
        {"threshold above the keys", with(3, "Threshold: 3"),
            QStringLiteral("Threshold: 3 je veći od broja ključeva na listi (2)")},
        {"no keys", joined(good.mid(0, 4) + good.mid(6)), QStringLiteral("red 5 treba da počne sa 'Key: '")},
        {"a key of 31 bytes", with(4, "Key: " + QByteArray(31, 'k').toBase64()),
            QStringLiteral("red 5: '%1' nije base64 zapis javnog ključa od 32 bajta")
                .arg(QString::fromLatin1(QByteArray(31, 'k').toBase64()))},
        {"the all-zero key", with(4, "Key: " + QByteArray(32, '\0').toBase64()),
            QStringLiteral("red 5: ključ 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=' nije upotrebljiv: %1")
                .arg(ed25519::publicKeyFault(QByteArray(32, '\0')))},
        {"a key twice", with(5, good.at(4)),
            QStringLiteral("red 6: ključ '%1' je već naveden").arg(QString::fromLatin1(a.publicKeyBase64()))},
        {"seventeen keys", joined(seventeen), QStringLiteral("lista ima više od 16 ključeva")},
        {"root id too short", with(6, "RootKeyId: 0123"),
            QStringLiteral("RootKeyId: '0123' nije 16 heksadecimalnih cifara")},
        {"signature spelt another way", with(7, "Signature: " + QByteArray(64, '\x5a').toBase64().chopped(2)),
            QStringLiteral("Signature: nije base64 zapis potpisa od 64 bajta")},
        {"a line after the signature", joined(good + QList<QByteArray> {"Key: x"}),
            QStringLiteral("posle reda Signature ima još teksta")},
        {"a control character", with(1, "Version: 3\t"), QStringLiteral("red 2 sadrži nedozvoljen znak")},
        {"cut after the keys", joined(good.mid(0, 6)), QStringLiteral("nedostaje red 'RootKeyId: '")},
        {"UTF-8 with a byte-order mark", readAll(testDataPath(QStringLiteral("trust/utf8-bom.keys"))),
            QStringLiteral("red 1 sadrži nedozvoljen znak")},
        {"UTF-16", readAll(testDataPath(QStringLiteral("trust/utf16-bom.keys"))),
            QStringLiteral("red 1 sadrži nedozvoljen znak")},
        {"lone CR line ends", readAll(testDataPath(QStringLiteral("trust/cr-only.keys"))),
            QStringLiteral("red 1 sadrži nedozvoljen znak")},
        {"random bytes", readAll(testDataPath(QStringLiteral("trust/garbage.bin"))),
            QStringLiteral("red 1 sadrži nedozvoljen znak")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(KeyList::parse(c.text, &error));
        EXPECT_EQ(error, c.reason);
    }
}

// The third envelope format: the signed lines once, one signature per key.
TEST(KeyListTest, AnEnvelopeCarriesSeveralSignatures)
{
    const TestSigner a;
    const TestSigner b;
    const TestSigner c;
    const QByteArray description = "[14]\r\nVer=4.2.0.119\r\n";
    const QDateTime now(QDate(2026, 4, 1), QTime(12, 0), QTimeZone::utc());
    const QByteArray both = envelopeBy({&a, &b}, description, 7, Expires, "http://127.0.0.1/update/update.txt");
    const std::optional<SignedEnvelope> parsed = SignedEnvelope::parse(both, nullptr);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->serial, 7);
    EXPECT_EQ(parsed->location, QByteArray("http://127.0.0.1/update/update.txt"));
    ASSERT_EQ(parsed->signers.size(), 2);
    EXPECT_EQ(parsed->signers.at(1).keyId, b.keyId());
    EXPECT_FALSE(parsed->signedPart.contains("\nSignature: "));

    const QList<QByteArray> listed {a.publicKey(), b.publicKey(), c.publicKey()};
    struct Case {
        const char* name;
        QByteArray envelope;
        int threshold;
        EnvelopeCheck check;
        QByteArray keyId;
    };
    QByteArray forged = both;
    forged.replace(b.keyId() + ' ', c.keyId() + ' '); // b's signature under c's name
    const QList<Case> cases {
        {"two of three, two asked", both, 2, EnvelopeCheck::Accepted, a.keyId() + ',' + b.keyId()},
        {"two of three, three asked", both, 3, EnvelopeCheck::TooFewSignatures, a.keyId() + ',' + b.keyId()},
        {"one signature, two asked", envelopeBy({&a}, description, 7, Expires), 2, EnvelopeCheck::TooFewSignatures,
            a.keyId()},
        {"the same key twice counts once", envelopeBy({&a, &a}, description, 7, Expires), 2,
            EnvelopeCheck::TooFewSignatures, a.keyId()},
        {"a signature under another key's name", forged, 2, EnvelopeCheck::TooFewSignatures, a.keyId()},
        {"the older format, one asked", a.envelope(description, 7, Expires), 1, EnvelopeCheck::Accepted, a.keyId()},
        {"the older format, two asked", a.envelope(description, 7, Expires), 2, EnvelopeCheck::TooFewSignatures,
            a.keyId()},
        {"the third format, one signature", envelopeBy({&a}, description, 7, Expires), 1, EnvelopeCheck::Accepted,
            a.keyId()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const EnvelopeVerdict verdict = verifyEnvelope(test.envelope, description, listed, now, test.threshold);
        EXPECT_EQ(verdict.check, test.check) << verdict.reason.toStdString();
        EXPECT_EQ(verdict.keyId, test.keyId);
    }
    const EnvelopeVerdict few = verifyEnvelope(both, description, listed, now, 3);
    EXPECT_EQ(few.reason,
        QStringLiteral("Opis ažuriranja nema dovoljno potpisa: ispravno ga je potpisalo 2 ključeva sa liste (%1, %2), "
                       "a potrebno je 3.")
            .arg(QString::fromLatin1(a.keyId()), QString::fromLatin1(b.keyId())));
    const EnvelopeVerdict stranger
        = verifyEnvelope(envelopeBy({&c}, description, 7, Expires), description, {a.publicKey()}, now);
    EXPECT_EQ(stranger.check, EnvelopeCheck::UnknownKey);

    QString error;
    QByteArray nine;
    for (int i = 0; i < 9; ++i) {
        nine += "Signature: " + a.keyId() + ' ' + QByteArray(64, '\x5a').toBase64() + '\n';
    }
    EXPECT_FALSE(
        SignedEnvelope::parse(SignedEnvelope::severalSignedLines(7, Expires, QByteArray(64, 'a')) + nine, &error));
    EXPECT_EQ(error, QStringLiteral("ima više od 8 potpisa"));
    EXPECT_FALSE(SignedEnvelope::parse(SignedEnvelope::severalSignedLines(7, Expires, QByteArray(64, 'a')), &error));
    EXPECT_EQ(error, QStringLiteral("red 5 treba da počne sa 'Signature: '"));
    EXPECT_FALSE(SignedEnvelope::parse(SignedEnvelope::severalSignedLines(7, Expires, QByteArray(64, 'a'))
            + "Signature: " + QByteArray(64, '\x5a').toBase64() + '\n',
        &error));
    EXPECT_EQ(error, QStringLiteral("red 5: potpis treba da počne sa 16 heksadecimalnih cifara ključa i razmakom"));
}

// The policy of an installation with a root key, as the check meets it:
// one publication and one key list per step, in order.
class RootKeyPolicyTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QSettingsStore store {folder.filePath(QStringLiteral("user.ini"))};
    FakeClock clock {QDateTime(QDate(2026, 4, 1), QTime(12, 0))};
    TestSigner root;
    TestSigner first;
    TestSigner second;
    TestSigner third;
    const QByteArray description = "[14]\r\nVer=4.2.0.119\r\n";

    TrustRules rules(const QList<QByteArray>& roots) const
    {
        TrustRules result;
        result.rootKeys = roots;
        result.stateFolder = folder.filePath(QStringLiteral("machine"));
        return result;
    }
    static FetchedEnvelope received(const QByteArray& bytes)
    {
        FetchedEnvelope file;
        file.outcome = FetchedEnvelope::Outcome::Received;
        file.bytes = bytes;
        return file;
    }
};

TEST_F(RootKeyPolicyTest, TheKeyListDecidesWhichKeysSign)
{
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("machine"))));
    const TestSigner stranger;
    // PublicKeys listed beside a root key are not used.
    TrustPolicy policy({stranger.publicKey()}, store, clock, rules({root.publicKey()}));
    ASSERT_TRUE(policy.enabled());
    ASSERT_TRUE(policy.usesKeyList());
    const QByteArray listV2 = root.keyList(2, ListExpires, {first.publicKey(), second.publicKey()});
    const QByteArray listV3 = root.keyList(3, ListExpires, {second.publicKey(), third.publicKey()});
    QByteArray tampered = listV3;
    tampered.replace(third.publicKeyBase64(), first.publicKeyBase64()); // the revoked key put back
    const QString rootId = QString::fromLatin1(root.keyId());
    struct Step {
        const char* name;
        FetchedEnvelope list;
        QByteArray envelope;
        EnvelopeCheck check;
        QString reason; // empty: not compared
    };
    FetchedEnvelope missing;
    missing.unavailable = QStringLiteral("HTTP 404 Not Found: http://127.0.0.1/update/update.txt.keys");
    FetchedEnvelope huge;
    huge.outcome = FetchedEnvelope::Outcome::TooLarge;
    const QList<Step> steps {
        {"no list", missing, first.envelope(description, 1, Expires), EnvelopeCheck::KeyListMissing,
            QStringLiteral("Lista ključeva za potpis nije dostupna (HTTP 404 Not Found: "
                           "http://127.0.0.1/update/update.txt.keys).")},
        {"an endless list", huge, first.envelope(description, 1, Expires), EnvelopeCheck::KeyListMalformed,
            QStringLiteral("Lista ključeva nije ispravnog oblika: fajl sa listom ključeva je veći od 4096 bajtova.")},
        {"a key not on the list", received(listV2), stranger.envelope(description, 1, Expires),
            EnvelopeCheck::KeyNotListed,
            QStringLiteral("Opis ažuriranja je potpisan ključem koji nije na važećoj listi ključeva (%1; lista verzije "
                           "2): ključ je opozvan ili nikada nije bio na listi.")
                .arg(QString::fromLatin1(stranger.keyId()))},
        {"a listed key", received(listV2), first.envelope(description, 1, Expires), EnvelopeCheck::Accepted, {}},
        {"the list signed by another root", received(stranger.keyList(9, ListExpires, {stranger.publicKey()})),
            stranger.envelope(description, 2, Expires), EnvelopeCheck::KeyListUnknownRoot,
            QStringLiteral("Lista ključeva je potpisana korenskim ključem koji nije među pouzdanim (%1).")
                .arg(QString::fromLatin1(stranger.keyId()))},
        {"a tampered list", received(tampered), first.envelope(description, 2, Expires),
            EnvelopeCheck::KeyListBadSignature,
            QStringLiteral("Potpis liste ključeva nije ispravan (korenski ključ %1).").arg(rootId)},
        {"the next list revokes the first key", received(listV3), first.envelope(description, 2, Expires),
            EnvelopeCheck::KeyNotListed, {}},
        {"the new key signs", received(listV3), third.envelope(description, 2, Expires), EnvelopeCheck::Accepted, {}},
        {"the older list replayed", received(listV2), first.envelope(description, 3, Expires),
            EnvelopeCheck::KeyListOlder,
            QStringLiteral("Lista ključeva je starija od već prihvaćene: verzija 2, a prihvaćena je 3.")},
        {"the same version, other keys", received(root.keyList(3, ListExpires, {first.publicKey()})),
            first.envelope(description, 3, Expires), EnvelopeCheck::KeyListReused,
            QStringLiteral("Lista ključeva ima istu verziju 3 kao već prihvaćena, a drugačiji sadržaj.")},
        {"an expired list",
            received(root.keyList(4, QDateTime(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc()), {first.publicKey()})),
            first.envelope(description, 3, Expires), EnvelopeCheck::KeyListExpired,
            QStringLiteral("Lista ključeva je istekla (verzija 4, važila je do 2026-03-01T00:00:00Z).")},
        {"two of three asked, one signs",
            received(root.keyList(5, ListExpires, {first.publicKey(), second.publicKey(), third.publicKey()}, 2)),
            third.envelope(description, 3, Expires), EnvelopeCheck::TooFewSignatures, {}},
        {"two of three asked, two sign",
            received(root.keyList(5, ListExpires, {first.publicKey(), second.publicKey(), third.publicKey()}, 2)),
            envelopeBy({&first, &third}, description, 3, Expires), EnvelopeCheck::Accepted, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const EnvelopeVerdict verdict = policy.check(received(step.envelope), description, {}, {}, step.list);
        EXPECT_EQ(verdict.check, step.check) << verdict.reason.toStdString();
        if (!step.reason.isEmpty()) {
            EXPECT_EQ(verdict.reason, step.reason);
        }
    }
    EXPECT_EQ(policy.keyListVersion(), 5);
    EXPECT_EQ(store.readString(TrustPolicy::keyListVersionSettingName(), QString()), QStringLiteral("5"));
    const QByteArray machine = readAll(folder.filePath(QStringLiteral("machine/trust-%1.ini").arg(::geteuid())));
    EXPECT_TRUE(machine.contains("KeyListVersion=5\nKeyListDigest=")) << machine.toStdString();
    EXPECT_EQ(policy.highestSerial(), 3);

    // Another user of the machine, from nothing: the machine's mark holds.
    QSettingsStore fresh(folder.filePath(QStringLiteral("other-user.ini")));
    TrustPolicy service({}, fresh, clock, rules({root.publicKey()}));
    EXPECT_EQ(
        service.check(received(first.envelope(description, 4, Expires)), description, {}, {}, received(listV3)).check,
        EnvelopeCheck::KeyListOlder);
}

// Without a root key nothing of the list counts: an installation with its
// keys listed directly reads as it always did.
TEST_F(RootKeyPolicyTest, AnInstallationWithoutARootKeyIgnoresTheList)
{
    TrustPolicy policy({first.publicKey()}, store, clock);
    EXPECT_FALSE(policy.usesKeyList());
    FetchedEnvelope garbage = received("<html>\n");
    EXPECT_TRUE(
        policy.check(received(first.envelope(description, 1, Expires)), description, {}, {}, garbage).accepted());
    EXPECT_EQ(policy
                  .check(received(second.envelope(description, 2, Expires)), description, {}, {},
                      received(root.keyList(1, ListExpires, {second.publicKey()})))
                  .check,
        EnvelopeCheck::UnknownKey);
    EXPECT_EQ(policy.keyListVersion(), 0);
}

} // namespace
} // namespace vz::test
