/*
 * Builds, once during static initialisation, the coefficient rows the header's inline tanh reads,
 * so another file's static initialiser must not rely on them.
 */
#include "LoopTanh.h"

namespace tessaran::looptanh
{
namespace
{
    // Taylor coefficients of tanh around c from y' = 1 - y^2, scaled for u = 16 (x - c).
    Segment segmentAround (double c)
    {
        std::array<double, degree + 1> a {};
        a[0] = std::tanh (c);
        for (int k = 0; k < degree; ++k)
        {
            double square = 0.0;
            for (int i = 0; i <= k; ++i)
                square += a[(size_t) i] * a[(size_t) (k - i)];
            // Around c = 0 this gives a[1] = 1, a[2] = 0 and, since a[1] * a[1] = 1 at k = 2, a[3]
            // = -1/3.
            a[(size_t) k + 1] = ((k == 0 ? 1.0 : 0.0) - square) / (k + 1);
        }
        Segment s {};
        double power = 1.0;
        for (int k = 0; k <= degree; ++k, power /= segmentsPerUnit)
            s.b[k] = a[(size_t) k] * power;
        return s;
    }

    std::array<Segment, numSegments> build()
    {
        std::array<Segment, numSegments> table {};
        for (int n = 0; n < numSegments; ++n)
            table[(size_t) n] = segmentAround ((double) n / segmentsPerUnit);
        return table;
    }
}

const std::array<Segment, numSegments> segments = build();
}
