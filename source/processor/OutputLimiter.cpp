#include "OutputLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "FastMath.h"
#include "VectorClones.h"

namespace tessaran
{
namespace
{
// |x| as an integer that orders like the magnitude (NaNs above infinity).
inline uint32_t magnitudeBits (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits & 0x7fffffffu;
}

// The slow path works in stretches of at most this many samples (and never more than the look-ahead).
constexpr int stretchLength = 64;

// std::clamp's result, written so that it compiles to min/max instructions.
inline float clampToCeiling (float v) noexcept
{
    constexpr float c = OutputLimiter::ceiling;
    v = v < -c ? -c : v;
    return c < v ? c : v;
}
}

int OutputLimiter::lookAheadFor (double rate) noexcept
{
    return std::max (1, (int) std::nearbyint (0.0015 * rate)); // default rounding: ties to even
}

void OutputLimiter::prepare (double rate, int channelSlots)
{
    sampleRate = rate;
    lookAhead = lookAheadFor (rate);
    ringSize = 1;
    while (ringSize <= lookAhead + 1)
        ringSize <<= 1;
    mask = ringSize - 1;

    delayLines.assign ((size_t) std::max (2, channelSlots), std::vector<float> ((size_t) ringSize, 0.0f));
    blockGains.assign ((size_t) lookAhead + 1, 1.0f);
    suffixMinima.assign ((size_t) lookAhead + 2, 1.0f);
    averaging.assign ((size_t) lookAhead + 1, 1.0f);
    releaseCoefficient[0] = std::exp (-1.0 / (sampleRate * 0.04)); // punch
    releaseCoefficient[1] = std::exp (-1.0 / (sampleRate * 0.15)); // every other mode
    reset();
}

void OutputLimiter::reset() noexcept
{
    for (auto& line : delayLines)
        std::fill (line.begin(), line.end(), 0.0f);
    writePos = 0;
    resetGain();
}

void OutputLimiter::resetGain() noexcept
{
    std::fill (suffixMinima.begin(), suffixMinima.end(), std::numeric_limits<float>::infinity()); // nothing seen yet
    blockPos = 0;
    blockMinimum = 1.0f;
    slidingMinimum = 0.0f;
    std::fill (averaging.begin(), averaging.end(), 1.0f);
    runningSum = 0.0;
    averagingPos = lastWindow = 0;
    steadyRun = 0;
    minimaAllOnes = false;
    smoothedGain = 1.0f;
    lastMode = -1;
}

void OutputLimiter::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int mode) noexcept
{
    inVectorCopy ([&]
    {
        const int channels = std::min ({ (int) delayLines.size(), numChannels, buffer.getNumChannels() });
        if (lookAhead == 0 || numSamples <= 0 || channels <= 0)
            return;

        const int m = std::clamp (mode, 0, 5);
        const int L = lookAhead;
        const int window = m == punch ? L / 4 : L;
        const double release = releaseCoefficient[m == punch ? 0 : 1];

        if (m != lastMode)
        {
            lastWindow = 0;
            lastMode = m;
        }

        const int W = std::min (L + 1, window + 1);

        float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };
        const Block block { data, channels, numSamples, W, release };
        switch (m)
        {
            case off:         run<off> (block); break;
            case transparent: run<transparent> (block); break;
            case punch:       run<punch> (block); break;
            case softClip:    run<softClip> (block); break;
            case hardClip:    run<hardClip> (block); break;
            default:          run<saturate> (block); break;
        }
    });
}

// Samples from `start` until one whose magnitude exceeds the ceiling (a NaN counts as exceeding:
// the full loop deals with it). Checked 32 at a time: the largest magnitude's bits over both
// channels, a signed maximum that vectorises (the sign bit is cleared, so the order is that of the
// magnitudes, NaNs above infinity), compared once; a fixed count for whole chunks.
int OutputLimiter::samplesUnderCeiling (float* const* data, int channels, int start, int end) noexcept
{
    constexpr int chunk = 32;
    const auto limit = (int32_t) magnitudeBits (ceiling);
    auto largest = [] (const float* x, int n, int32_t m) noexcept
    {
        for (int j = 0; j < n; ++j)
            m = std::max (m, (int32_t) magnitudeBits (x[j]));
        return m;
    };
    int i = start;
    while (i < end)
    {
        const int n = std::min (chunk, end - i);
        int32_t m = 0;
        for (int ch = 0; ch < channels; ++ch)
            m = n == chunk ? largest (data[ch] + i, chunk, m) : largest (data[ch] + i, n, m);
        if (m > limit)
        {
            for (int j = 0; j < n; ++j)
                for (int ch = 0; ch < channels; ++ch)
                    if ((int32_t) magnitudeBits (data[ch][i + j]) > limit)
                        return i + j - start;
        }
        i += n;
    }
    return end - start;
}

// The delay line while the gain is steady: outputs come from the ring, inputs go in, in pieces
// no longer than the look-ahead, so that no sample a piece reads was written by it, each split
// where the ring wraps so the loops run over contiguous memory.
template <int Mode>
void OutputLimiter::delaySteadily (float* line, float* x, int count, int writeAt, float G) const noexcept
{
    // Every sample in the line is under the ceiling (that is what settled means), so with G
    // exactly 1 the limiting and clipping modes leave it as it is: a plain copy.
    constexpr bool plainWhenUnity = Mode == off || Mode == transparent || Mode == punch || Mode == hardClip;
    const bool plain = Mode == off || (plainWhenUnity && G == 1.0f);

    for (int done = 0; done < count;)
    {
        const int w = (writeAt + done) & mask;
        const int r = (w - lookAhead) & mask;
        const int n = std::min ({ lookAhead, count - done, ringSize - w, ringSize - r });
        // One pass: each input is read before its output is written. The host's buffer never
        // overlaps the line; the piece's reads and writes in the line can (after the read position
        // wraps), but every read lies ahead of every write, so reading each slot before writing it
        // in order is the same as the copies it replaces.
        float* __restrict io = x + done;
        const float* from = line + r;
        float* to = line + w;
        if (plain)
            for (int j = 0; j < n; ++j)
            {
                const float in = io[j];
                io[j] = from[j];
                to[j] = in;
            }
        else
            for (int j = 0; j < n; ++j)
            {
                const float in = io[j];
                io[j] = shapeOutput<Mode> (from[j], G);
                to[j] = in;
            }
        done += n;
    }
}

// required[j] = min (1, ceiling / peak) of sample start + j, the peak over the channels.
void OutputLimiter::requiredGains (float* const* data, int channels, int start, int n, float* required) noexcept
{
    const float* x0 = data[0] + start;
    const float* x1 = channels > 1 ? data[1] + start : x0;
    for (int j = 0; j < n; ++j)
    {
        const float peak = std::max (std::max (0.0f, std::abs (x0[j])), std::abs (x1[j])); // a NaN counts as 0
        required[j] = peak > ceiling ? ceiling / peak : 1.0f;
    }
}

// One channel of a stretch in the slow path: each output the sample L before it in the line, shaped
// with its gain; the inputs go into the line after they are read (split where the ring wraps).
template <int Mode>
void OutputLimiter::delayAndShape (float* line, float* x, int count, int writeAt, const float* gains) const noexcept
{
    for (int done = 0; done < count;)
    {
        const int w = (writeAt + done) & mask;
        const int r = (w - lookAhead) & mask;
        const int n = std::min ({ count - done, ringSize - w, ringSize - r });
        float* __restrict io = x + done; // reads and writes in the line as in delaySteadily
        const float* from = line + r;
        float* to = line + w;
        const float* g = gains + done;
        for (int j = 0; j < n; ++j)
        {
            const float in = io[j];
            io[j] = shapeOutput<Mode> (from[j], g[j]);
            to[j] = in;
        }
        done += n;
    }
}

template <int Mode>
inline float OutputLimiter::shapeOutput (float y, float G) noexcept
{
    if constexpr (Mode == transparent || Mode == punch)
        return clampToCeiling (y * G);
    else if constexpr (Mode == softClip)
    {
        const float magnitude = std::abs (y);
        return magnitude > softKnee ? std::copysign (softKnee + softRange * fastTanh ((magnitude - softKnee) / softRange), y) : y;
    }
    else if constexpr (Mode == hardClip)
        return clampToCeiling (y);
    else if constexpr (Mode == saturate)
        return ceiling * fastTanh (y / ceiling);
    else
        return y;
}

template <int Mode>
void OutputLimiter::run (const Block& block) noexcept
{
    float* const* data = block.data;
    const int channels = block.channels;
    const int W = block.window;
    const double release = block.release;
    const int L = lookAhead;
    const int avgSize = L + 1;
    const int ringMask = mask;
    float* lines[2] = { delayLines[0].data(), delayLines[1].data() };
    float* blockValues = blockGains.data();
    float* suffix = suffixMinima.data();
    float* avg = averaging.data();

    // Running state in locals: the output writes could otherwise alias it, forcing reloads.
    int p = writePos, a = averagingPos, window = lastWindow, bp = blockPos;
    float blockMin = blockMinimum, q = slidingMinimum;
    float s = smoothedGain;
    double sum = runningSum;

    // Settled: the sliding minimum is 1, the smoothed gain sits at its fixed point under gain 1
    // (exactly 1, or just below where float rounding stops the release) and the last W box-filter
    // entries all hold that value. While the input stays under the ceiling the gain computer then
    // only moves positions and G stays constant, so such stretches skip it.
    int run = steadyRun;

    float required[stretchLength], gains[stretchLength];
    double sums[stretchLength];
    for (int i = 0; i < block.numSamples;)
    {
        if (run >= W && window == W && q == 1.0f && (float) (1.0f + (s - 1.0f) * release) == s)
        {
            const int done = samplesUnderCeiling (data, channels, i, block.numSamples);
            if (done > 0)
            {
                const float G = (float) (sum / W);
                for (int ch = 0; ch < channels; ++ch)
                    delaySteadily<Mode> (lines[ch], data[ch] + i, done, p, G);
                // With every entry already at s (a run as long as the ring) only the position moves.
                const int written = run == avgSize ? 0 : std::min (done, avgSize);
                for (int j = written; --j >= 0;)
                {
                    avg[a] = s;
                    if (++a == avgSize)
                        a = 0;
                }
                a = (a + done - written) % avgSize;
                p = (p + done) & ringMask;
                i += done;

                // The window held only gains of 1 and took in only more: every value that can
                // still reach the minimum is 1.
                bp = (bp + done) % avgSize;
                if (! minimaAllOnes)
                {
                    std::fill (blockValues, blockValues + avgSize, 1.0f);
                    std::fill (suffix, suffix + avgSize, 1.0f);
                    minimaAllOnes = true;
                }
                blockMin = 1.0f;
                run = std::min (run + done, avgSize);
            }
            if (i == block.numSamples)
                break;
        }

        // A stretch in three passes: the required gains over whole vectors, the gain computer
        // (each sample waits for the one before), then the delay line and the output over whole
        // vectors. No longer than the look-ahead, so every delayed sample read was written
        // before the stretch.
        const int n = std::min ({ stretchLength, L, block.numSamples - i });
        requiredGains (data, channels, i, n, required);
        minimaAllOnes = false;

        for (int j = 0; j < n; ++j)
        {
            // Sliding minimum over the last L + 1 samples: this block's first bp + 1 values and the
            // previous block's values after position bp.
            const float g = required[j];
            blockValues[bp] = g;
            blockMin = bp == 0 || g < blockMin ? g : blockMin;
            q = suffix[bp + 1] < blockMin ? suffix[bp + 1] : blockMin;
            if (++bp == avgSize)
            {
                float m = std::numeric_limits<float>::infinity();
                for (int k = avgSize; --k >= 0;)
                {
                    m = blockValues[k] < m ? blockValues[k] : m;
                    suffix[k] = m;
                }
                bp = 0;
            }

            const float previous = s; // the box filter's newest entry until this one
            s = q < s ? q : (float) (q + (s - q) * release); // the coefficient is a double: one rounding

            // Box filter: a running sum over the last W smoothed gains.
            int leavingPos = a + avgSize - W;
            if (leavingPos >= avgSize)
                leavingPos -= avgSize;
            const float leaving = avg[leavingPos];
            avg[a] = s;
            run = s == previous ? std::min (run + 1, avgSize) : 1;
            if (W == window)
            {
                sum += (double) s - (double) leaving;
            }
            else
            {
                window = W;
                sum = 0.0;
                for (int k = 0; k < W; ++k)
                    sum += avg[(a - k + avgSize) % avgSize];
            }
            if (++a == avgSize)
                a = 0;
            sums[j] = sum;
        }

        for (int j = 0; j < n; ++j)
            gains[j] = (float) (sums[j] / W);
        for (int ch = 0; ch < channels; ++ch)
            delayAndShape<Mode> (lines[ch], data[ch] + i, n, p, gains);
        p = (p + n) & ringMask;
        i += n;
    }
    writePos = p;
    blockPos = bp;
    blockMinimum = blockMin;
    slidingMinimum = q;
    averagingPos = a;
    lastWindow = window;
    smoothedGain = s;
    runningSum = sum;
    steadyRun = run;
}
}
