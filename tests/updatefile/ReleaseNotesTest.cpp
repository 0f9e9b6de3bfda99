/*
 * Feeds releaseNotesText raw bytes and an optional digest, and expects either the decoded text
 * with an empty error or no text with an exact Serbian message. The rows of one table cover the
 * accepted forms first, then one refusal for each kind of bad input.
 */
#include "discovery/ReleaseNotes.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace vz {
namespace {

// Gives lower-case hex, so the row in capitals shows that the digest is compared without regard to
// case.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

TEST(ReleaseNotesTest, TakesCheckedUtf8TextAndRefusesEverythingElse)
{
    // Accepted text comes back with bare LF between lines and without the final line break.
    const QByteArray text = "Šta je novo:\r\n- brži izveštaji\r\n";
    const struct {
        const char* name;
        QByteArray bytes;
        QString digest;
        std::optional<QString> expected;
        QString error;
    } cases[] = {
        {"without a digest", text, {}, QStringLiteral("Šta je novo:\n- brži izveštaji"), {}},
        {"with its digest, in capitals", text, sha256(text).toUpper(), QStringLiteral("Šta je novo:\n- brži izveštaji"),
            {}},
        {"byte-order mark dropped", "\xEF\xBB\xBFKratko", {}, QStringLiteral("Kratko"), {}},
        {"another file's digest", text, sha256("drugo"), std::nullopt,
            QStringLiteral("SHA256 beleški o izmenama se ne slaže sa opisom ažuriranja.")},
        {"Windows-1250", "Bele\x9Ake", {}, std::nullopt, QStringLiteral("beleške o izmenama nisu UTF-8 tekst.")},
        {"a control character", "a\x1B[31mb", {}, std::nullopt,
            QStringLiteral("beleške o izmenama sadrže kontrolne znake.")},
        {"one byte too many", QByteArray(MaxReleaseNotesBytes + 1, 'a'), {}, std::nullopt,
            QStringLiteral("beleške o izmenama imaju više od 65536 bajtova.")},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so a message left by one case cannot satisfy the next.
        QString error;
        EXPECT_EQ(releaseNotesText(c.bytes, c.digest, error), c.expected) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

} // namespace
} // namespace vz
