#pragma once

#include <string>

// The framework's LV2 export writes the scale points of a discrete parameter as normalised values
// (0, 0.5, 1 for three entries) while declaring the parameter's plain range 0 ... N - 1, so a host
// that offers the entries by label sets the wrong one. This rewrites each such scale point to the
// plain value minimum + v * (maximum - minimum). Blocks already in plain values are left alone,
// so running it twice changes nothing.
namespace tessaran::lv2
{
std::string fixScalePoints (const std::string& turtle);
}
