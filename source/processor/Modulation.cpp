/*
 * Two fixed tables turn a list index into a length in quarter notes, for tempo-synced modulation.
 */
#include "Modulation.h"

#include <algorithm>

namespace tessaran
{
double lfoDivisionBeats (int index) noexcept
{
    // The table's order follows the list, not size: 8 and 16 come last.
    static constexpr double beats[16] = { 4.0, 8.0 / 3.0, 2.0, 4.0 / 3.0, 1.0, 2.0 / 3.0, 0.5, 1.0 / 3.0,
                                          0.25, 1.0 / 6.0, 0.125, 1.0 / 12.0, 1.0 / 16.0, 1.0 / 24.0, 8.0, 16.0 };
    return beats[std::clamp (index, 0, 15)];
}

double wanderPeriodBeats (int index) noexcept
{
    // 4.0 stands twice, at 12 and 14, so a length does not identify its index.
    static constexpr double beats[21] = { 1.0 / 16.0, 1.0 / 24.0, 1.0 / 8.0, 1.0 / 12.0, 0.25, 1.0 / 6.0,
                                          0.5, 1.0 / 3.0, 1.0, 2.0 / 3.0, 2.0, 4.0 / 3.0, 4.0, 8.0 / 3.0,
                                          4.0, 8.0, 16.0, 32.0, 64.0, 128.0, 256.0 };
    return beats[std::clamp (index, 0, 20)];
}
}
