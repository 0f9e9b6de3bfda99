/*
 * Tests the staged offering of a release to a growing share of customers. A customer id, module
 * and version give a bucket, and the percentage decides whether that bucket is offered. Most
 * checks compare sets from offeredAt: their size against the share, and their overlap between
 * shares, versions and modules. The rest cover a single bucket's limits and the parsing of the
 * percentage.
 */
#include "support/Rollout.h"
#include "common/QStringPrinter.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace vz {
namespace {

constexpr int Customers = 10000;

// Customer ids as installations carry them: numbers 1 to 10,000. The share
// is a hash's, so its deviation is statistical (about 0.5 point at 50 % for
// 10,000 ids); these ids stay within 0.5 point at every share.
QString customer(int i)
{
    return QString::number(i + 1);
}

// Collects the indexes, not the ids. The bucket does not depend on the percentage, so sets for two
// shares differ only by the threshold.
QSet<int> offeredAt(int percent, qint32 module, TSimpleVersion version)
{
    QSet<int> offered;
    for (int i = 0; i < Customers; ++i) {
        if (Rollout::offered(Rollout::bucket(customer(i), module, version), percent)) {
            offered.insert(i);
        }
    }
    return offered;
}

TEST(RolloutTest, EveryShareOfTenThousandCustomersIsWithinOnePointAndRaisingKeepsEveryEarlierOne)
{
    const TSimpleVersion version = StrToSimpleVersion(QStringLiteral("4.2.0.120"));
    QSet<int> earlier;
    for (int percent = 0; percent <= 100; ++percent) {
        const QSet<int> offered = offeredAt(percent, 14, version);
        // For example, 1,020 offered customers are 10.2 %, which is 0.2 points off at Rollout=10.
        const double share = 100.0 * offered.size() / Customers;
        EXPECT_LE(std::abs(share - percent), 1.0) << "Rollout=" << percent << " offers " << share << " %";
        EXPECT_TRUE(offered.contains(earlier)) << "Rollout=" << percent << " dropped customers of a smaller share";
        earlier = offered;
    }
    // The ends are checked exactly, because the tolerance above would let 100 customers through at
    // 0 %.
    EXPECT_TRUE(offeredAt(0, 14, version).isEmpty());
    EXPECT_EQ(offeredAt(100, 14, version).size(), Customers);
}

TEST(RolloutTest, DifferentReleasesPickDifferentCustomersFirst)
{
    const QSet<int> first = offeredAt(10, 14, StrToSimpleVersion(QStringLiteral("4.2.0.120")));
    const QSet<int> nextVersion = offeredAt(10, 14, StrToSimpleVersion(QStringLiteral("4.2.0.121")));
    const QSet<int> otherModule = offeredAt(10, 60, StrToSimpleVersion(QStringLiteral("4.2.0.120")));
    // Independent picks share about a tenth of a tenth; the same pick would share all.
    for (const QSet<int>* other : {&nextVersion, &otherModule}) {
        // intersect changes the set it is called on, so it works on a copy and first stays whole
        // for the next round.
        const qsizetype common = QSet<int>(first).intersect(*other).size();
        // With about 1,000 customers in both sets, independent picks share about 100; the limit is
        // about 250.
        EXPECT_LT(common, first.size() / 4) << common << " of " << first.size();
        EXPECT_GT(common, 0);
    }
}

TEST(RolloutTest, BucketIsStableAndTheVersionIsTakenAsTheProgramWritesIt)
{
    const int bucket = Rollout::bucket(QStringLiteral("Šabac 7"), 14, StrToSimpleVersion(QStringLiteral("4.2.0.120")));
    // The second version is written with 02 instead of 2 and must land in the same bucket.
    EXPECT_EQ(bucket, Rollout::bucket(QStringLiteral("Šabac 7"), 14, StrToSimpleVersion(QStringLiteral("4.02.0.120"))));
    EXPECT_GE(bucket, 0);
    EXPECT_LT(bucket, Rollout::Buckets);
    EXPECT_TRUE(Rollout::offered(bucket, Rollout::firstShare(bucket)));
    // firstShare is the smallest percentage that reaches the bucket, so one point less must leave
    // it out.
    EXPECT_FALSE(Rollout::offered(bucket, Rollout::firstShare(bucket) - 1));
}

TEST(RolloutTest, ShareIsAWholeNumberFromZeroToHundred)
{
    const struct {
        const char* text;
        std::optional<int> percent;
    } cases[] = {{"0", 0}, {"10", 10}, {" 30 ", 30}, {"100", 100}, {"007", 7}, {"101", std::nullopt},
        {"-5", std::nullopt}, {"10%", std::nullopt}, {"1.5", std::nullopt}, {"", std::nullopt}, {"1000", std::nullopt},
        {"deset", std::nullopt}};
    for (const auto& c : cases) {
        // Comparing optionals keeps a refused text apart from a valid 0.
        EXPECT_EQ(Rollout::parsePercent(QString::fromUtf8(c.text)), c.percent) << c.text;
    }
}

} // namespace
} // namespace vz
