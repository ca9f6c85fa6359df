#include "CleanCarrier.h"
#include "CleanMath.h"
#include "CleanWide.h"

#include "FastMath.h"
#include "StageCommon.h"
#include "WaveformBank.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#include <cstring>
#include <limits>

namespace tessaran
{
const std::array<float, CleanCarrier::fineLength>& CleanCarrier::decimator() noexcept
{
    // From eight times the host rate to four: flat to the host rate, some 70 dB down from three
    // times it on (what would fold at four times the rate into the reach of the products), centred
    // on its middle tap (the carrier's delay stays blep::halfLength at four times the rate).
    static const auto taps = []
    {
        std::array<float, fineLength> h {};
        constexpr double cutoff = 0.25, beta = 6.5;
        auto i0 = [] (double x)
        {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 40; ++k)
            {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        double total = 0.0;
        const int middle = fineLength / 2;
        for (int k = 0; k < fineLength; ++k)
        {
            const double t = k - middle;
            const double x = 2.0 * cutoff * t;
            const double sinc = t == 0 ? 1.0 : std::sin (M_PI * x) / (M_PI * x);
            const double r = t / middle;
            // an even distance from the middle falls on a zero of the sinc: exactly 0
            h[(size_t) k] = (k - middle) % 2 == 0 && k != middle
                          ? 0.0f
                          : (float) (2.0 * cutoff * sinc * i0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0 (beta));
            total += h[(size_t) k];
        }
        for (auto& v : h)
            v = (float) (v / total);
        return h;
    }();
    return taps;
}

namespace
{
constexpr double twoPi = 6.283185307179586;



// Where a shape jumps or bends within its cycle: at most two places, the cycle start first.
struct Breaks
{
    int count = 0;
    double at[2] {};
};

Breaks breaksOf (int wave) noexcept
{
    switch (std::clamp (wave, 0, 10))
    {
        case 0:  return { 0, {} };
        case 1:  return { 2, { 0.0, 0.5 } };  // corners
        case 2:  return { 1, { 0.0 } };       // the ramp's reset
        case 3:  return { 2, { 0.0, 0.5 } };  // edges
        case 4:  return { 1, { 0.0 } };
        case 5:  return { 2, { 0.0, 0.25 } };
        case 6:  return { 2, { 0.0, 0.5 } };  // where the half sine meets the floor
        case 7:  return { 2, { 0.0, 0.5 } };  // the absolute sine's cusps
        case 8:  return { 1, { 0.0 } };
        case 9:  return { 1, { 0.0 } };       // a new random value
        default: return { 0, {} };            // the smooth random glides through (its slope is 0 there)
    }
}

// The unhardened shape and its slope per cycle at phase f of cycle k, in double for the slopes.
float baseSlope (int wave, double f) noexcept
{
    switch (std::clamp (wave, 0, 10))
    {
        case 0:  return (float) (twoPi * std::cos (twoPi * f));
        case 1:  return f < 0.5 ? 4.0f : -4.0f;
        case 2:  return 2.0f;
        case 3:  return 0.0f;
        case 4:  return -2.0f;
        case 5:  return 0.0f;
        case 6:  return f < 0.5 ? (float) (2.0 * twoPi * std::cos (twoPi * f)) : 0.0f;
        case 7:  return (float) ((f < 0.5 ? 2.0 : -2.0) * twoPi * std::cos (twoPi * f));
        case 8:  return (float) (8.0 * std::exp (4.0 * f) / 53.5981483);
        case 9:  return 0.0f;
        default: return 0.0f; // the smooth random's: its values' difference too (slope())
    }
}
}

// The fraction of a position as a float, kept on the side of the wave's breaks (and of the cycle's
// end) that the position itself is on: rounded to float, a position just short of a break would
// jump one sample before its correction is placed.
static inline float fractionOf (int wave, double fraction) noexcept
{
    float f = (float) fraction;
    if (f >= 1.0f)
        return 0.99999994f;
    const Breaks breaks = breaksOf (wave);
    for (int b = 0; b < breaks.count; ++b)
    {
        const auto at = (float) breaks.at[b];
        if (at > 0.0f && fraction < breaks.at[b] && f >= at)
            f = std::nextafter (at, 0.0f);
    }
    return f;
}

static inline float shapedValue (int wave, double position, const Shaping& shaping, int channel, uint32_t salt) noexcept
{
    const double k = fastFloor (position);
    const float f = fractionOf (wave, position - k);
    return shaping.apply (carrierValue (wave, f, (int64_t) k, channel, salt));
}

float CleanCarrier::value (int wave, double position, const Shaping& shaping, int channel, uint32_t salt) noexcept
{
    return shapedValue (wave, position, shaping, channel, salt);
}

float CleanCarrier::slope (int wave, double position, const Shaping& shaping, int channel, uint32_t salt) noexcept
{
    const double k = fastFloor (position);
    const double f = position - k;
    float base = baseSlope (wave, f);
    if (std::clamp (wave, 0, 10) == 10)
    {
        // The smooth random's glide, a + (b - a) (1 - cos (pi f)) / 2, between its cycle's value and the next's.
        const float a = cycleNoise ((int64_t) k, channel, salt), b = cycleNoise ((int64_t) k + 1, channel, salt);
        base = (b - a) * 1.5707963267948966f * cleanSineOfCycle ((float) f * 0.5f);
    }
    if (base == 0.0f) // the flat shapes: no value needed
        return 0.0f;
    const float v = carrierValue (wave, fractionOf (wave, f), (int64_t) k, channel, salt);
    return shaping.slope (v) * base;
}

namespace
{
// Each of n values written over 2 * cleanFactor places in a row (the compiler makes scalar stores
// of the plain loop).
static_assert (2 * cleanFactor == 8, "the spreads below write eight values");
inline void spread (const double* values, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i, out += 8)
    {
#if defined(__SSE2__)
        const __m128d v = _mm_set1_pd (values[i]);
        _mm_storeu_pd (out, v);
        _mm_storeu_pd (out + 2, v);
        _mm_storeu_pd (out + 4, v);
        _mm_storeu_pd (out + 6, v);
#else
        std::fill_n (out, 8, values[i]);
#endif
    }
}

inline void spread (const float* values, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i, out += 8)
    {
#if defined(__SSE2__)
        const __m128 v = _mm_set1_ps (values[i]);
        _mm_storeu_ps (out, v);
        _mm_storeu_ps (out + 4, v);
#else
        std::fill_n (out, 8, values[i]);
#endif
    }
}

// n copies of a serial (n a multiple of four).
inline void spread (unsigned value, unsigned* out, int n) noexcept
{
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32 ((int) value);
    for (int i = 0; i + 4 <= n; i += 4)
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), v);
#else
    std::fill_n (out, n, value);
#endif
}

// What a fused pass over a run reads and where it adds.
struct Fused
{
    const double* position;
    const float* k;
    const float* scale;
    const float* bias;
    float* acc;
    int channel;
    uint32_t salt;
};

// One pass from positions to the shaped values added in: the fraction kept on the side of the
// breaks its position is on (see fractionOf), the shape, the Shape curve, the bias and clamp. a and
// b are the random shapes' values of the cycle and the next. Below 10^15 cycles adding 1.5 * 2^52
// rounds to a whole number without a conversion, so that the loop vectorises; past that (some 1600
// years at 20 kHz) a conversion does the same.
template <int Wave, bool Shaped, bool Biased, bool Far>
inline void fusedSpan (const Fused& r, int from, int to, float a, float b) noexcept
{
    constexpr double inner = (Wave == 1 || Wave == 3 || Wave == 6 || Wave == 7) ? 0.5 : Wave == 5 ? 0.25 : 0.0;
    constexpr float innerBelow = (float) inner * (1.0f - 0x1p-24f); // the float below (a power of two)
    const double* __restrict position = r.position;
    const float* __restrict k = r.k;
    const float* __restrict scale = r.scale;
    const float* __restrict bias = r.bias;
    float* __restrict acc = r.acc;
    for (int i = from; i < to; ++i)
    {
        const double p = position[i];
        const double rounded = Far ? (double) (int64_t) p : (p + fastmath::shifter) - fastmath::shifter;
        const double fraction = p - (rounded > p ? rounded - 1.0 : rounded);
        float f = (float) fraction;
        f = f >= 1.0f ? 0.99999994f : f;
        if constexpr (inner > 0.0)
            f = fraction < inner && f >= (float) inner ? innerBelow : f;

        float v;
        if constexpr (Wave == 0)
            v = cleanSineOfCycle (f);
        else if constexpr (Wave == 6)
            v = 2.0f * std::max (cleanSineOfCycle (f), 0.0f) - 1.0f;
        else if constexpr (Wave == 7)
            v = 2.0f * std::abs (cleanSineOfCycle (f)) - 1.0f;
        else if constexpr (Wave == 9)
            v = a;
        else if constexpr (Wave == 10)
            v = a + (b - a) * (1.0f - cleanCosineOfHalfCycle (f)) * 0.5f;
        else
            v = carrierValue (Wave, f, 0, 0, 0);

        if constexpr (Shaped)
        {
            const float hardened = cleanTanh (k[i] * v) * scale[i];
            v = k[i] != 1.0f ? hardened : v;
        }
        if constexpr (Biased)
            v = std::clamp (v + bias[i], -1.0f, 1.0f);
        acc[i] += v;
    }
}

template <int Wave, bool Shaped, bool Biased, bool Far>
TESSARAN_WIDE_CLONES void fusedRunOf (const Fused& r, int n) noexcept
{
    if constexpr (Wave != 9 && Wave != 10)
    {
        fusedSpan<Wave, Shaped, Biased, Far> (r, 0, n, 0.0f, 0.0f);
    }
    else
    {
        // The random shapes a cycle at a time (positions rise: each cycle's samples are together).
        float b = 0.0f;
        double last = std::numeric_limits<double>::quiet_NaN();
        for (int i = 0; i < n;)
        {
            const double whole = fastFloor (r.position[i]);
            // the first sample of the next cycle, by bisection
            int lo = i, hi = n;
            while (hi - lo > 1)
            {
                const int mid = (lo + hi) / 2;
                (r.position[mid] < whole + 1.0 ? lo : hi) = mid;
            }
            const auto k = (int64_t) whole;
            const float a = Wave == 10 && whole == last + 1.0 ? b : cycleNoise (k, r.channel, r.salt);
            b = Wave == 10 ? cycleNoise (k + 1, r.channel, r.salt) : 0.0f;
            last = whole;
            fusedSpan<Wave, Shaped, Biased, Far> (r, i, hi, a, b);
            i = hi;
        }
    }
}

template <int Wave>
void fusedRunOfWave (bool shaped, bool biased, bool far, const Fused& r, int n) noexcept
{
    if (far) // rare enough for one form: the Shape curve where it is on, the bias where it is read
        biased ? fusedRunOf<Wave, true, true, true> (r, n) : fusedRunOf<Wave, true, false, true> (r, n);
    else if (shaped)
        biased ? fusedRunOf<Wave, true, true, false> (r, n) : fusedRunOf<Wave, true, false, false> (r, n);
    else
        biased ? fusedRunOf<Wave, false, true, false> (r, n) : fusedRunOf<Wave, false, false, false> (r, n);
}

void fusedRun (int wave, bool shaped, bool biased, bool far, const Fused& r, int n) noexcept
{
    switch (std::clamp (wave, 0, 10))
    {
        case 0:  fusedRunOfWave<0> (shaped, biased, far, r, n); break;
        case 1:  fusedRunOfWave<1> (shaped, biased, far, r, n); break;
        case 2:  fusedRunOfWave<2> (shaped, biased, far, r, n); break;
        case 3:  fusedRunOfWave<3> (shaped, biased, far, r, n); break;
        case 4:  fusedRunOfWave<4> (shaped, biased, far, r, n); break;
        case 5:  fusedRunOfWave<5> (shaped, biased, far, r, n); break;
        case 6:  fusedRunOfWave<6> (shaped, biased, far, r, n); break;
        case 7:  fusedRunOfWave<7> (shaped, biased, far, r, n); break;
        case 8:  fusedRunOfWave<8> (shaped, biased, far, r, n); break;
        case 9:  fusedRunOfWave<9> (shaped, biased, far, r, n); break;
        default: fusedRunOfWave<10> (shaped, biased, far, r, n); break;
    }
}
}

void CleanCarrier::clear (int newLag) noexcept
{
    std::fill (std::begin (fine), std::end (fine), 0.0f);
    phase = 0.0;
    cycles = 0;
    started = false;
    jumpPending = false;
    std::fill (qSerial.begin(), qSerial.end(), 0u);
    serialNow = 0;
    std::fill (qRestart.begin(), qRestart.end(), (unsigned char) 0);
    writePos = keep;
    setLag (newLag);
    restartNext = restartCarried = false;
}

void CleanCarrier::restart (int newLag) noexcept
{
    setLag (newLag);
    restartNext = true;
}

void CleanCarrier::setLag (int newLag) noexcept
{
    // In fine samples from here on.
    newLag = std::min (2 * std::max (newLag, 0), keep);
    for (int k = newLag; k < lag; ++k)
    {
        auto& skipped = qRestart[(size_t) (writePos - 1 - k)];
        restartCarried = restartCarried || skipped != 0;
        skipped = 0;
    }
    lag = newLag;
}

void CleanCarrier::allocate (int maxLag)
{
    // The last `keep` entries stay behind the writing position, and a run of chunks is written
    // after them before they move back to the start.
    keep = 2 * std::max (maxLag, 0);
    const auto size = (size_t) (keep + queueChunks * fineChunk);
    qInc.assign (size, 0.0);
    qK.assign (size, 1.0f);
    qScale.assign (size, 1.0f);
    qBias.assign (size, 0.0f);
    // Serials alive in the queue's reach (keep behind the writing position, a chunk ahead), each
    // at least a host sample's entries: a ring of their settings twice that many.
    size_t settings = 1;
    while (settings < (size_t) (2 * (keep + fineChunk) / (2 * cleanFactor) + 2))
        settings <<= 1;
    serialWave.assign (settings, 0);
    serialOffset.assign (settings, 0.0);
    qRestart.assign (size, 0);
    qSerial.assign (size, 0u);
    writePos = keep;
    lag = std::min (lag, keep);
    restartCarried = false;
}

void CleanCarrier::setBlock (int newWave, double newOffset) noexcept
{
    blockWave = newWave;
    blockOffset = newOffset;
}

Shaping CleanCarrier::shapingOf (int j) const noexcept
{
    Shaping s;
    s.hard.active = heardK[j] != 1.0f;
    s.hard.k = heardK[j];
    s.hard.inverseDenominator = heardScale[j];
    s.biased = biased;
    s.bias = heardBias[j];
    return s;
}

TESSARAN_WIDE_CLONES int CleanCarrier::writeControls (const CarrierControls& controls, int hostCount) noexcept
{
    hostCount = std::clamp (hostCount, 0, maxHostChunk);
    if (qInc.empty() || hostCount == 0)
        return 0;
    constexpr int perHost = 2 * cleanFactor;
    const int m = hostCount * perHost;

    // This call's controls in, each host sample's for its fine samples.
    if (writePos + m > (int) qInc.size())
    {
        const int from = writePos - keep;
        auto back = [&] (auto& q) { std::copy (q.begin() + from, q.begin() + writePos, q.begin()); };
        back (qInc), back (qK), back (qScale), back (qBias), back (qRestart), back (qSerial);
        writePos = keep;
    }
    const int w0 = writePos;
    // Each host sample's values first (a loop of selects), then spread over its fine samples.
    double hostInc[maxHostChunk];
    float hostK[maxHostChunk], hostScale[maxHostChunk], hostBias[maxHostChunk];
    for (int i = 0; i < hostCount; ++i)
    {
        const float shape = std::clamp (controls.shape[i], 0.0f, 1.0f);
        const bool active = shape > 0.0001f; // the curve's threshold
        hostInc[i] = controls.inc[i] * 0.5;
        hostK[i] = active ? 1.0f + 7.0f * shape : 1.0f;
        hostScale[i] = active ? controls.inverse[i] : 1.0f;
        hostBias[i] = controls.bias != nullptr ? controls.bias[i] : 0.0f;
    }
    spread (hostInc, qInc.data() + w0, hostCount);
    spread (hostK, qK.data() + w0, hostCount);
    spread (hostScale, qScale.data() + w0, hostCount);
    if (biased) // the ring's carriers never read it
        spread (hostBias, qBias.data() + w0, hostCount);
    // A new serial where the settings change or a reset comes: the runs' bounds.
    if (restartNext || blockWave != writtenWave || blockOffset != writtenOffset || serialNow == 0)
        serialNow = serialNow == std::numeric_limits<unsigned>::max() ? 1u : serialNow + 1u;
    writtenWave = blockWave;
    writtenOffset = blockOffset;
    const auto slot = (size_t) serialNow & (serialWave.size() - 1);
    serialWave[slot] = blockWave;
    serialOffset[slot] = blockOffset;
    spread (serialNow, qSerial.data() + w0, m);
    std::fill_n (qRestart.data() + w0, m, (unsigned char) 0);
    qRestart[(size_t) w0] = restartNext ? 1 : 0;
    restartNext = false;
    writePos = w0 + m;
    return m;
}

bool CleanCarrier::inStepWith (const CleanCarrier& o) const noexcept
{
    // Everything render() reads besides the queue and the controls it is given.
    const bool same = phase == o.phase && cycles == o.cycles && wave == o.wave && blockWave == o.blockWave
                   && blockOffset == o.blockOffset && offset == o.offset && lastPosition == o.lastPosition
                   && lastInc == o.lastInc && lastWave == o.lastWave && started == o.started
                   && jumpPending == o.jumpPending && biased == o.biased && nextBreak == o.nextBreak
                   && breakCount == o.breakCount && breakAt[0] == o.breakAt[0] && breakAt[1] == o.breakAt[1]
                   && serialNow == o.serialNow && writtenWave == o.writtenWave && writtenOffset == o.writtenOffset
                   && keep == o.keep && writePos == o.writePos && lag == o.lag && restartNext == o.restartNext
                   && restartCarried == o.restartCarried && qInc.size() == o.qInc.size();
    if (! same)
        return false;
    // The history and the corrections carried into the next call (compared as bits: a NaN never
    // arises there, and -0 against +0 would only cost a call made twice).
    return std::memcmp (fine, o.fine, sizeof (float) * (size_t) (history + blep::length)) == 0;
}

TESSARAN_WIDE_CLONES void CleanCarrier::follow (const CleanCarrier& leader, const CarrierControls& controls, int hostCount) noexcept
{
    const int m = writeControls (controls, hostCount);
    if (m == 0 || qInc.empty())
        return;
    // The leader took every reset it heard in this call (each starts a run): so does this one.
    std::fill_n (qRestart.begin() + (writePos - m - lag), m, (unsigned char) 0);
    phase = leader.phase;
    cycles = leader.cycles;
    wave = leader.wave;
    offset = leader.offset;
    lastPosition = leader.lastPosition;
    lastInc = leader.lastInc;
    lastWave = leader.lastWave;
    started = leader.started;
    jumpPending = leader.jumpPending;
    nextBreak = leader.nextBreak;
    breakCount = leader.breakCount;
    breakAt[0] = leader.breakAt[0];
    breakAt[1] = leader.breakAt[1];
    restartCarried = leader.restartCarried;
    heardStart = leader.heardStart;
    std::copy (leader.fine, leader.fine + history + blep::length, fine);
}

TESSARAN_WIDE_CLONES void CleanCarrier::render (const CarrierControls& controls, int hostCount, int channel, uint32_t salt, float* out) noexcept
{
    hostCount = std::clamp (hostCount, 0, maxHostChunk);
    const int n = hostCount * cleanFactor, m = 2 * n; // oversampled and fine samples
    if (n == 0)
        return;
    if (qInc.empty()) // not allocated: silence
    {
        std::fill (out, out + n, 0.0f);
        return;
    }
    writeControls (controls, hostCount);
    const int w0 = writePos - m;

    // Those heard now, in order, then in runs of the same settings.
    const int r0 = w0 - lag;
    heardStart = r0;
    heardInc = qInc.data() + r0;
    heardK = qK.data() + r0;
    heardScale = qScale.data() + r0;
    heardBias = qBias.data() + r0;
    float* acc = fine + history;
    std::fill (acc + blep::length, acc + m + blep::length, 0.0f);
    for (int j = 0; j < m;)
    {
        const auto e = (size_t) (r0 + j);
        if (qSerial[e] == 0)
        {
            // Before the first controls arrive the input is silent: the carrier waits at its start.
            j = std::min (m, j + hostStretch (j));
            continue;
        }
        if (qRestart[e] != 0 || restartCarried)
        {
            qRestart[e] = 0; // taken once, even if this entry is read again
            restartCarried = false;
            phase = 0.0;
            cycles = 0;
            jumpPending = started;
        }
        const auto slot = (size_t) qSerial[e] & (serialWave.size() - 1);
        const int entryWave = serialWave[slot];
        const double entryOffset = serialOffset[slot];
        if (started && (entryWave != wave || entryOffset != offset))
            jumpPending = true;
        wave = entryWave;
        offset = entryOffset;
        // The serial changes only where a call's controls begin, on a host sample's first entry.
        const unsigned serial = qSerial[e];
        int end = j + hostStretch (j);
        while (end < m && qSerial[(size_t) (r0 + end)] == serial)
            end += 2 * cleanFactor;
        end = std::min (end, m);
        renderRun (j, end - j, channel, salt);
        j = end;
    }

    // Down to the oversampled rate. The taps are symmetric, and those an even distance from the
    // middle are zero (the cut-off is a quarter of the rate): the middle and five pairs. Output q
    // has its middle at fine + 2 q + 10: the even samples meet the middle tap, the odd ones the pairs.
    float even[fineChunk / 2], odd[fineChunk / 2 + 10];
    for (int i = 0; i < n; ++i)
        even[i] = fine[2 * i + 10];
    for (int i = 0; i < n + 9; ++i)
        odd[i] = fine[2 * i + 1];
    const auto& h = decimator();
    constexpr int middle = fineLength / 2;
    const float h0 = h[middle], h1 = h[middle + 1], h3 = h[middle + 3], h5 = h[middle + 5], h7 = h[middle + 7],
                h9 = h[middle + 9];
    for (int q = 0; q < n; ++q)
    {
        float sum = h0 * even[q];
        sum += h1 * (odd[q + 4] + odd[q + 5]);
        sum += h3 * (odd[q + 3] + odd[q + 6]);
        sum += h5 * (odd[q + 2] + odd[q + 7]);
        sum += h7 * (odd[q + 1] + odd[q + 8]);
        sum += h9 * (odd[q] + odd[q + 9]);
        out[q] = sum;
    }
    // Keep the history and the corrections that reach past this call.
    std::memmove (fine, fine + m, sizeof (float) * (size_t) (history + blep::length));
}

double CleanCarrier::nextBreakAfter (double position) const noexcept
{
    double next = std::numeric_limits<double>::infinity();
    for (int b = 0; b < breakCount; ++b)
        next = std::min (next, fastFloor (position - breakAt[b]) + breakAt[b] + 1.0);
    return next;
}

void CleanCarrier::addBreakEvents (int w, double position, double inc, const Shaping& shaping, int at, int channel,
                                   uint32_t salt) noexcept
{
    // The breaks the position crossed since the last sample (at most one of each: a step is below
    // a quarter of a cycle, at most 0.45 x the host rate over eight times the host rate). From the
    // last sample's own position, so that every break is counted once.
    const double from = lastPosition, span = position - lastPosition;
    for (int b = 0; b < breakCount; ++b)
    {
        const double breakPoint = fastFloor (position - breakAt[b]) + breakAt[b];
        if (! (breakPoint > from && span > 0.0))
            continue;
        const double t0 = (breakPoint - position) / span; // in (-1, 0]
        // Either side of the break, from the cycle and fraction themselves (a position just
        // below a cycle start would round to the start).
        const auto k = (int64_t) fastFloor (breakPoint + 0.25);
        const int64_t kBefore = breakAt[b] == 0.0 ? k - 1 : k;
        const float fBefore = std::nextafter (breakAt[b] == 0.0 ? 1.0f : (float) breakAt[b], 0.0f);
        const float vAfter = carrierValue (w, (float) breakAt[b], k, channel, salt);
        const float vBefore = carrierValue (w, fBefore, kBefore, channel, salt);
        const float step = shaping.apply (vAfter) - shaping.apply (vBefore);
        const float bend = (float) ((shaping.slope (vAfter) * baseSlope (w, breakAt[b])
                                     - shaping.slope (vBefore) * baseSlope (w, (double) fBefore)) * inc);
        blep::addEvent (fine + history + at, step, bend, std::clamp (t0, -0.999999, 0.0));
    }
}

TESSARAN_WIDE_CLONES void CleanCarrier::renderRun (int j, int m, int channel, uint32_t salt) noexcept
{
    double position[fineChunk];
    const double* incs = heardInc + j;

    // Positions: over each host sample's stretch (one increment), its start plus whole steps, so
    // that the loop vectorises (a stretch is under half a cycle: the phase wraps once at most).
    {
        constexpr int perHost = 2 * cleanFactor;
        static constexpr double steps[perHost] = { 0, 1, 2, 3, 4, 5, 6, 7 };
        double whole = (double) cycles, ph = phase;
        int q = 0;
        const int first = std::min (m, hostStretch (j));
        for (int i = 0; i < first; ++i)
            position[i] = (whole + ph + offset) + (double) i * incs[0];
        ph += (double) first * incs[0];
        while (ph >= 1.0)
            ph -= 1.0, whole += 1.0;
        for (q = first; q + perHost <= m; q += perHost)
        {
            const double inc = incs[q], start = whole + ph + offset;
            for (int i = 0; i < perHost; ++i)
                position[q + i] = start + steps[i] * inc;
            ph += (double) perHost * inc;
            while (ph >= 1.0)
                ph -= 1.0, whole += 1.0;
        }
        if (q < m)
        {
            const double inc = incs[q], start = whole + ph + offset;
            for (int i = q; i < m; ++i)
                position[i] = start + (double) (i - q) * inc;
            ph += (double) (m - q) * inc;
            while (ph >= 1.0)
                ph -= 1.0, whole += 1.0;
        }
        phase = ph;
        cycles = (int64_t) whole;
    }

    const Breaks breaks = breaksOf (wave);
    breakCount = breaks.count;
    breakAt[0] = breaks.at[0];
    breakAt[1] = breaks.at[1];

    // The jumps and bends: a change of settings at the run's first sample, and the breaks crossed.
    int q = 0;
    if (jumpPending)
    {
        // Where the last settings would have been now, against where the new ones are: the jump
        // and the change of slope happen at this sample.
        const Shaping shaping = shapingOf (j);
        const double before = lastPosition + lastInc;
        const float now = value (wave, position[0], shaping, channel, salt);
        const float step = now - value (lastWave, before, shaping, channel, salt);
        const float bend = (float) (slope (wave, position[0], shaping, channel, salt) * incs[0]
                                    - slope (lastWave, before, shaping, channel, salt) * lastInc);
        blep::addEvent (fine + history + j, step, bend, 0.0);
        jumpPending = false;
        lastPosition = position[0];
        nextBreak = nextBreakAfter (position[0]);
        q = 1;
    }
    else if (! started)
    {
        lastPosition = position[0];
        nextBreak = nextBreakAfter (position[0]);
        q = 1;
    }
    // Most runs cross no break: looked for all at once first.
    int crossed = 0;
    if (breakCount > 0)
        for (int i = q; i < m; ++i)
            crossed |= position[i] >= nextBreak ? 1 : 0;
    if (crossed != 0)
        for (; q < m; ++q)
        {
            if (position[q] >= nextBreak)
            {
                addBreakEvents (wave, position[q], incs[q], shapingOf (j + q), j + q, channel, salt);
                nextBreak = nextBreakAfter (position[q]);
            }
            lastPosition = position[q];
        }
    lastPosition = position[m - 1];
    lastInc = incs[m - 1];
    lastWave = wave;
    started = true;

    // The naive shape at each position, shaped, heard blep::halfLength samples later.
    int shaped = 0;
    for (int i = 0; i < m; ++i)
        shaped |= heardK[j + i] != 1.0f ? 1 : 0;
    const bool far = ! (std::abs (position[0]) < 1.0e15 && std::abs (position[m - 1]) < 1.0e15);
    const Fused run { position, heardK + j, heardScale + j, heardBias + j, fine + history + j + blep::halfLength, channel, salt };
    fusedRun (wave, shaped != 0, biased, far, run, m);
}
}
