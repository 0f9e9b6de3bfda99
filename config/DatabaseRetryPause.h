#pragma once

namespace vz {

// The pause before attempt `failures` + 1 to open the CONFIG database at a
// resident start: 10 s after the first failure, doubled after each further
// one, never more than 5 minutes.
constexpr int databaseRetryPauseSeconds(int failures)
{
    constexpr int First = 10;
    constexpr int Longest = 300;
    int pause = First;
    for (int i = 1; i < failures && pause < Longest; ++i) {
        pause *= 2;
    }
    return pause < Longest ? pause : Longest;
}

} // namespace vz
