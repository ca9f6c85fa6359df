#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "processor/CleanMath.h"

using namespace tessaran;

// The Clean curves against the library's double-precision functions over their whole domains,
// both signs, their ends and a fine grid between (1e6 points each).
TEST (CleanMath, CurvesAreWithinAFewFloatRoundings)
{
    double tanhWorst = 0.0, sineWorst = 0.0, cosineWorst = 0.0;
    constexpr int points = 1000000;
    for (int i = 0; i <= points; ++i)
    {
        // tanh over +-12 (past the clamp), relative error
        const auto x = (float) (-12.0 + 24.0 * i / points);
        const double t = std::tanh ((double) x);
        tanhWorst = std::max (tanhWorst, std::abs (cleanTanh (x) - t) / std::max (std::abs (t), 1.0e-30));

        // sine and cosine over their cycle fractions [0, 1), absolute error
        const auto f = std::min ((float) i / points, 0.99999994f);
        sineWorst = std::max (sineWorst, std::abs (cleanSineOfCycle (f) - std::sin (2.0 * M_PI * (double) f)));
        cosineWorst = std::max (cosineWorst, std::abs (cleanCosineOfHalfCycle (f) - std::cos (M_PI * (double) f)));
    }
    EXPECT_LT (tanhWorst, 6.0e-7);
    EXPECT_LT (sineWorst, 3.0e-7);
    EXPECT_LT (cosineWorst, 3.0e-7);

    // the quarter points exactly where the folds meet
    for (float f : { 0.0f, 0.25f, 0.5f, 0.75f })
        EXPECT_NEAR (cleanSineOfCycle (f), std::sin (2.0 * M_PI * f), 3.0e-7) << f;
    EXPECT_NEAR (cleanCosineOfHalfCycle (1.0f), -1.0, 3.0e-7);

    // odd, exact at zero, and +-1 far out and at the float limits
    for (float x : { 0.0f, 1.0e-30f, 0.3f, 2.0f, 7.9f })
        EXPECT_EQ (cleanTanh (-x), -cleanTanh (x)) << x;
    EXPECT_EQ (cleanTanh (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (cleanTanh (1.0e-30f), 1.0e-30f);
    for (float x : { 9.0f, 1.0e30f, std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity() })
    {
        EXPECT_NEAR (cleanTanh (x), 1.0f, 1.0e-7f) << x;
        EXPECT_NEAR (cleanTanh (-x), -1.0f, 1.0e-7f) << x;
    }
}
