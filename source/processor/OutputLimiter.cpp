#include "OutputLimiter.h"

#include <algorithm>
#include <cmath>

#include "FastTanh.h"

namespace tessaran
{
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
    queueGains.assign ((size_t) ringSize, 1.0f);
    queueStamps.assign ((size_t) ringSize, 0);
    averaging.assign ((size_t) lookAhead + 1, 1.0f);
    reset();
}

void OutputLimiter::reset() noexcept
{
    for (auto& line : delayLines)
        std::fill (line.begin(), line.end(), 0.0f);
    writePos = head = tail = 0;
    counter = 0;
    std::fill (averaging.begin(), averaging.end(), 1.0f);
    runningSum = 0.0;
    averagingPos = lastWindow = 0;
    smoothedGain = 1.0f;
    lastMode = -1;
}

void OutputLimiter::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int mode) noexcept
{
    const int channels = std::min ({ (int) delayLines.size(), numChannels, buffer.getNumChannels() });
    if (lookAhead == 0 || numSamples <= 0 || channels <= 0)
        return;

    const int m = std::clamp (mode, 0, 5);
    const int L = lookAhead;
    const int window = m == punch ? L / 4 : L;
    const double releaseSeconds = m == punch ? 0.04 : 0.15;
    const float release = (float) std::exp (-1.0 / (sampleRate * releaseSeconds));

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
}

template <int Mode>
void OutputLimiter::run (const Block& block) noexcept
{
    float* const* data = block.data;
    const int channels = block.channels;
    const int W = block.window;
    const float release = block.release;
    const int L = lookAhead;
    const int avgSize = L + 1;
    const int ringMask = mask;
    float* lines[2] = { delayLines[0].data(), delayLines[1].data() };
    float* gains = queueGains.data();
    int64_t* stamps = queueStamps.data();
    float* avg = averaging.data();

    // Running state in locals: the output writes could otherwise alias it, forcing reloads.
    int p = writePos, qHead = head, qTail = tail, a = averagingPos, window = lastWindow;
    int64_t n = counter;
    float s = smoothedGain;
    double sum = runningSum;

    for (int i = 0; i < block.numSamples; ++i)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float x = data[ch][i];
            lines[ch][p] = x;
            peak = std::max (peak, std::abs (x));
        }

        const float required = peak > ceiling ? ceiling / peak : 1.0f;

        // Sliding minimum over the last L + 1 samples: a queue of increasing gains.
        int t = qTail;
        while (t != qHead && gains[(t - 1) & ringMask] >= required)
            t = (t - 1) & ringMask;
        gains[t] = required;
        stamps[t] = n;
        qTail = (t + 1) & ringMask;

        while (stamps[qHead] <= n - (L + 1))
            qHead = (qHead + 1) & ringMask;

        ++n;

        const float q = gains[qHead];
        s = q < s ? q : q + (s - q) * release;

        // Box filter: a running sum over the last W smoothed gains.
        int leavingPos = a + avgSize - W;
        if (leavingPos >= avgSize)
            leavingPos -= avgSize;
        const float leaving = avg[leavingPos];
        avg[a] = s;
        if (W == window)
        {
            sum += (double) s - (double) leaving;
        }
        else
        {
            window = W;
            sum = 0.0;
            for (int j = 0; j < W; ++j)
                sum += avg[(a - j + avgSize) % avgSize];
        }
        if (++a == avgSize)
            a = 0;
        const float G = (float) (sum / W);

        const int readPos = (p - L) & ringMask;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float y = lines[ch][readPos];
            float out = y;
            if constexpr (Mode == transparent || Mode == punch)
            {
                out = std::clamp (y * G, -ceiling, ceiling);
            }
            else if constexpr (Mode == softClip)
            {
                const float magnitude = std::abs (y);
                if (magnitude > softKnee)
                    out = std::copysign (softKnee + softRange * fastTanh ((magnitude - softKnee) / softRange), y);
            }
            else if constexpr (Mode == hardClip)
            {
                out = std::clamp (y, -ceiling, ceiling);
            }
            else if constexpr (Mode == saturate)
            {
                out = ceiling * fastTanh (y / ceiling);
            }
            data[ch][i] = out;
        }

        p = (p + 1) & ringMask;
    }

    writePos = p;
    head = qHead;
    tail = qTail;
    averagingPos = a;
    lastWindow = window;
    counter = n;
    smoothedGain = s;
    runningSum = sum;
}
}
