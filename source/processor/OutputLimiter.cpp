#include "OutputLimiter.h"

#include <algorithm>
#include <cmath>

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
    float* lines[2] = { delayLines[0].data(), delayLines[1].data() };

    for (int i = 0; i < block.numSamples; ++i)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float x = data[ch][i];
            lines[ch][writePos] = x;
            peak = std::max (peak, std::abs (x));
        }

        const float required = peak > ceiling ? ceiling / peak : 1.0f;

        // Sliding minimum over the last L + 1 samples: a queue of increasing gains.
        int t = tail;
        while (t != head && queueGains[(size_t) ((t - 1) & mask)] >= required)
            t = (t - 1) & mask;
        queueGains[(size_t) t] = required;
        queueStamps[(size_t) t] = counter;
        tail = (t + 1) & mask;

        while (queueStamps[(size_t) head] <= counter - (L + 1))
            head = (head + 1) & mask;

        ++counter;

        const float q = queueGains[(size_t) head];
        smoothedGain = q < smoothedGain ? q : q + (smoothedGain - q) * release;

        // Box filter: a running sum over the last W smoothed gains.
        int leavingPos = averagingPos + avgSize - W;
        if (leavingPos >= avgSize)
            leavingPos -= avgSize;
        const float leaving = averaging[(size_t) leavingPos];
        averaging[(size_t) averagingPos] = smoothedGain;
        if (W == lastWindow)
        {
            runningSum += (double) smoothedGain - (double) leaving;
        }
        else
        {
            lastWindow = W;
            runningSum = 0.0;
            for (int j = 0; j < W; ++j)
                runningSum += averaging[(size_t) ((averagingPos - j + avgSize) % avgSize)];
        }
        if (++averagingPos == avgSize)
            averagingPos = 0;
        const float G = (float) (runningSum / W);

        const int readPos = (writePos - L) & mask;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float y = lines[ch][readPos];
            float out = y;
            switch (Mode)
            {
                case transparent:
                case punch:
                    out = std::clamp (y * G, -ceiling, ceiling);
                    break;
                case softClip:
                {
                    const float a = std::abs (y);
                    if (a > softKnee)
                        out = std::copysign (softKnee + softRange * std::tanh ((a - softKnee) / softRange), y);
                    break;
                }
                case hardClip:
                    out = std::clamp (y, -ceiling, ceiling);
                    break;
                case saturate:
                    out = ceiling * std::tanh (y / ceiling);
                    break;
                default:
                    break;
            }
            data[ch][i] = out;
        }

        writePos = (writePos + 1) & mask;
    }
}
}