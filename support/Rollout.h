#pragma once

#include "support/SimpleVersion.h"

#include <QString>

#include <optional>

namespace vz {

// A staged rollout: an installation takes a release only when its bucket lies
// below the release's share. The bucket is a stable function of the customer,
// the module and the offered version, so raising the share keeps everyone
// already in it, and each release picks its first customers afresh.
namespace Rollout {

// Buckets per whole percent: shares are whole percents, buckets a hundredth of one.
constexpr int BucketsPerPercent = 100;
constexpr int Buckets = 100 * BucketsPerPercent;

// 0 .. Buckets-1.
int bucket(const QString& customerId, qint32 module, TSimpleVersion version);
// Whether an installation in `bucket` is offered a release with `percent` (0..100).
bool offered(int bucket, int percent);
// The smallest share that offers the release to this bucket (1..100).
int firstShare(int bucket);
// A Rollout value: a whole number from 0 to 100, blanks around it allowed.
std::optional<int> parsePercent(const QString& text);

} // namespace Rollout

} // namespace vz
