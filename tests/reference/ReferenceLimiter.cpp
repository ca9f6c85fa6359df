/*
 * Delays the signal by L samples and meanwhile works out, from the louder channel, the gain that
 * keeps each peak under C. Each sample's required gain goes through a sliding minimum, a release
 * and a box average, and modes 1 and 2 multiply the delayed sample by the result. The gain path
 * runs in the other modes too, so its state is current when the mode changes. A bound on the error
 * travels beside each value. prepare sizes the buffers and must come before process.
 */
#include "Reference.h"
#include "ReferenceBounds.h"

#include <algorithm>
#include <cmath>

// The look-ahead limiter: a queue for the sliding minimum, a release, a box filter, the modes.
namespace reference
{
using namespace bounds;

void Limiter::prepare (double rate)
{
    sampleRate = rate;
    // The delay is 1.5 ms, at least one sample: 44100 Hz gives 66.15, so L = 66 and size = 128.
    L = std::max (1, (int) std::nearbyint (0.0015 * rate));
    size = 1;
    // Going past L + 1 keeps a queue of L + 1 live entries from having tail equal to head, which
    // means empty.
    while (size <= L + 1)
        size *= 2;
    mask = size - 1;
    lines.assign (2, std::vector<float> ((size_t) size, 0.0f));
    lineBounds.assign (2, std::vector<double> ((size_t) size, 0.0));
    queueGain.assign ((size_t) size, 1.0f);
    queueStamp.assign ((size_t) size, 0);
    queueBound.assign ((size_t) L + 1, 0.0);
    averaging.assign ((size_t) L + 1, 1.0f);
    averagingBound.assign ((size_t) L + 1, 0.0);
    reset();
}

void Limiter::reset()
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    for (auto& line : lineBounds)
        std::fill (line.begin(), line.end(), 0.0);
    // The queue's old gains and stamps can stay, since the next sample overwrites slot 0 before
    // head is read.
    writePos = head = tail = 0;
    counter = 0;
    std::fill (queueBound.begin(), queueBound.end(), 0.0);
    std::fill (averaging.begin(), averaging.end(), 1.0f);
    std::fill (averagingBound.begin(), averagingBound.end(), 0.0);
    runningSum = 0.0;
    // W is at least 1, so a last window of 0 makes the next sample sum the box afresh.
    averagingPos = lastWindow = 0;
    smoothed = 1.0f;
    smoothedBound = 0.0;
    lastMode = -1;
}

void Limiter::process (Channel* channels, int numChannels, int count, int mode)
{
    const int n = std::min (numChannels, (int) lines.size());
    if (L == 0 || count == 0 || n <= 0)
        return;

    const int m = std::clamp (mode, 0, 5);
    // Mode 2 averages over a quarter of the delay and releases in 40 ms instead of 150 ms.
    const int w = m == 2 ? L / 4 : L;
    const double r = std::exp (-1.0 / (sampleRate * (m == 2 ? 0.04 : 0.15)));
    if (m != lastMode)
    {
        // Even a mode with the same window rebuilds the running sum, which drops its accumulated
        // roundings.
        lastWindow = 0;
        lastMode = m;
    }
    const int W = std::min (L + 1, w + 1);

    for (int i = 0; i < count; ++i)
    {
        const int p = writePos;

        float peak = 0.0f;
        double peakBound = 0.0;
        for (int ch = 0; ch < n; ++ch)
        {
            const float x = channels[ch].samples[i];
            lines[(size_t) ch][(size_t) p] = x;
            lineBounds[(size_t) ch][(size_t) p] = channels[ch].bounds[i];
            peak = std::max (peak, std::abs (x));
            peakBound = std::max (peakBound, channels[ch].bounds[i]);
        }

        // A peak of 1.9321 needs a gain of 0.5; silence takes the other branch and never divides
        // by zero.
        const float g = peak > C ? C / peak : 1.0f;
        // The required gain is min (1, C / peak): its slope is at most C / peak^2 over the doubt.
        const double lowestPeak = std::max ((double) C, (double) peak - peakBound);
        const double gBound = peak + peakBound > C ? peakBound * C / (lowestPeak * lowestPeak) + eps * g : 0.0;

        // Sliding minimum over the last L + 1 required gains: a queue of increasing gains.
        int t = tail;
        // Older gains that are not smaller can never be the minimum again, as the new one outlives
        // them. The smallest therefore stays at head.
        while (t != head && queueGain[(size_t) ((t - 1) & mask)] >= g)
            t = (t - 1) & mask;
        queueGain[(size_t) t] = g;
        queueStamp[(size_t) t] = counter;
        tail = (t + 1) & mask;
        // An entry serves for L + 1 samples. The loop needs no test for empty because it stops at
        // the entry just pushed.
        while (queueStamp[(size_t) head] <= counter - (L + 1))
            head = (head + 1) & mask;
        queueBound[(size_t) (counter % (L + 1))] = gBound;
        ++counter;
        const float q = queueGain[(size_t) head];
        // Any gain in the window might be the minimum in the other implementation, so the widest
        // bound counts.
        const double qBound = *std::max_element (queueBound.begin(), queueBound.end());

        // Instant attack, exponential release. Where the two sides differ in their inputs, they
        // differ in every rounding of the release too: those add up over its time constant.
        smoothed = q < smoothed ? q : q + (smoothed - q) * r;
        smoothedBound = std::max (qBound, (1.0 - r) * qBound + r * smoothedBound)
                        + (qBound > 0.0 || smoothedBound > 0.0 ? eps * smoothed : 0.0);

        // Box filter over the last W smoothed gains.
        const int a = averagingPos;
        // With W = L + 1 the leaving value sits in slot a itself, so it must be read before the
        // new one is stored.
        const float o = averaging[(size_t) ((a + (L + 1) - W) % (L + 1))];
        averaging[(size_t) a] = smoothed;
        averagingBound[(size_t) a] = smoothedBound;
        if (W == lastWindow)
        {
            runningSum += (double) smoothed - (double) o;
        }
        else
        {
            lastWindow = W;
            runningSum = 0.0;
            for (int j = 0; j < W; ++j)
                runningSum += averaging[(size_t) ((a - j + (L + 1)) % (L + 1))];
        }
        double GBound = 0.0;
        for (int j = 0; j < W; ++j)
            GBound = std::max (GBound, averagingBound[(size_t) ((a - j + (L + 1)) % (L + 1))]);
        averagingPos = (a + 1) % (L + 1);
        // A sample leaves the delay when every gain in the box already allows for it, so y * G
        // exceeds C by roundings at most.
        const double G = runningSum / W;

        for (int ch = 0; ch < n; ++ch)
        {
            // The mask also wraps negative positions: p = 0 and L = 66 read slot 62 of 128.
            const float y = lines[(size_t) ch][(size_t) ((p - L) & mask)];
            const double ey = lineBounds[(size_t) ch][(size_t) ((p - L) & mask)];
            float out = y;
            double bound = ey;
            switch (m)
            {
                case 0:
                    break;
                case 1:
                case 2:
                    out = (float) std::clamp ((double) y * G, (double) -C, (double) C);
                    bound = G * ey + std::abs (y) * GBound + 2.0 * eps * std::abs (out);
                    break;
                case 3:
                    // Linear up to K, then bent towards K + R = C with slope 1 at the joint; an
                    // input of 0.96605 gives about 0.874.
                    if (std::abs (y) > K)
                        out = std::copysign (K + R * (float) std::tanh ((double) ((std::abs (y) - K) / R)), y);
                    bound = ey + 3.0 * eps * std::abs (out);
                    break;
                case 4:
                    // Clipping cannot widen a difference, so the input's bound stands.
                    out = std::clamp (y, -C, C);
                    break;
                default:
                    out = C * (float) std::tanh ((double) (y / C));
                    bound = ey + 3.0 * eps * std::abs (out);
                    break;
            }
            channels[ch].samples[i] = out;
            channels[ch].bounds[i] = bound;
        }
        writePos = (p + 1) & mask;
    }
}
}
