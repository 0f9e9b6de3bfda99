#pragma once

#include <QByteArray>

namespace vz {

// How often the resident program checks.
inline constexpr int DefaultCheckIntervalMs = 3000;
inline constexpr int ShortestCheckIntervalMs = 50;

// The environment variable that shortens the interval, so that the checks of
// an hour can be measured in minutes.
inline constexpr char CheckIntervalVariable[] = "VAZAZEZADUZ_CHECK_INTERVAL_MS";

// The interval for `setting`, the variable's value: whole milliseconds from
// ShortestCheckIntervalMs to DefaultCheckIntervalMs; anything else (unset,
// blank, not a number, out of range) gives DefaultCheckIntervalMs.
int checkIntervalMs(const QByteArray& setting);

} // namespace vz
