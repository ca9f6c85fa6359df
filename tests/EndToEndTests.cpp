/*
 * Runs whole processor instances block by block and compares their output with something computed
 * independently. One test rebuilds the expected samples from the sine formula, the other feeds a
 * twin processor silence wherever the first gets NaN or infinity. Both call prepareToPlay before
 * the first block and keep the same instance through the run, so phases, delay and feedback carry
 * across block boundaries.
 */
#include "TestHelpers.h"

#include <cmath>

using namespace testing_support;

// Default settings: output = input x ring carrier (440 Hz sine) x AM gain ((sin 5 Hz + 1) / 2),
// delayed by the limiter's look-ahead. Both carriers start at phase 0 and the smoothers already
// sit at the default frequencies, so there is no glide.
TEST (EndToEnd, DefaultSoundIsTheProductOfBothCarriersDelayedByTheLookAhead)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        TessaranAudioProcessor p;
        p.prepareToPlay (rate, 512);
        const int L = p.getLatencySamples();
        // Half a second, so 2.5 cycles of the 5 Hz gain. At 44100 Hz that is 22050 samples: 43
        // full blocks and a last one of 34, which also exercises a block shorter than the prepared
        // size.
        const int total = (int) rate / 2;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        std::vector<float> left, right;
        for (int done = 0; done < total; done += 512)
        {
            const int n = std::min (512, total - done);
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                const float x = 0.8f * (float) std::sin (2.0 * 3.141592653589793 * 1000.0 * (done + i) / rate);
                buffer.setSample (0, i, x);
                // The inverted right channel shows a swap or mix of channels, which identical
                // inputs would hide.
                buffer.setSample (1, i, -x);
            }
            p.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
            {
                left.push_back (buffer.getSample (0, i));
                right.push_back (buffer.getSample (1, i));
            }
        }

        const double twoPi = 2.0 * 3.141592653589793;
        for (int t = 0; t < total; ++t)
        {
            if (t < L)
            {
                ASSERT_EQ (left[(size_t) t], 0.0f);
                continue;
            }
            // The delay comes after the modulation, so input and both carriers are all evaluated
            // at t - L. Delaying only the input would shift the carrier phase.
            const int n = t - L;
            const double x = 0.8 * std::sin (twoPi * 1000.0 * n / rate);
            const double expected = x * std::sin (twoPi * 440.0 * n / rate) * (std::sin (twoPi * 5.0 * n / rate) + 1.0) / 2.0;
            ASSERT_NEAR (left[(size_t) t], expected, 2.0e-5) << "rate " << rate << " sample " << t;
            ASSERT_NEAR (right[(size_t) t], -expected, 2.0e-5);
        }
    }
}

TEST (EndToEnd, NonFiniteInputNeverPoisonsTheRunningState)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (float value : bad)
    {
        TessaranAudioProcessor reference, p;
        for (auto* proc : { &reference, &p })
        {
            // With strong feedback, a bad sample that got into the loop would keep circulating
            // into later blocks.
            setPlain (*proc, "ringFeedback", 95.0f);
            setPlain (*proc, "ringDrive", 6.0f);
            proc->prepareToPlay (48000.0, 256);
        }
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> a (2, 256), b (2, 256);
        for (int block = 0; block < 20; ++block)
        {
            for (int i = 0; i < 256; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float x = 0.3f * (float) std::sin (0.05 * (block * 256 + i));
                    a.setSample (ch, i, x);
                    // Block 3 of the second processor carries bad samples where the reference has silence.
                    const bool corrupt = block == 3 && i % 5 == 0;
                    b.setSample (ch, i, corrupt ? value : x);
                    if (corrupt)
                        a.setSample (ch, i, 0.0f);
                }
            reference.processBlock (a, midi);
            p.processBlock (b, midi);
            for (int i = 0; i < 256; ++i)
            {
                ASSERT_TRUE (std::isfinite (b.getSample (0, i)));
                // Exact equality means a bad sample acts just like 0. Blocks 4 to 19 get equal
                // input again, so a difference there would come from state left by block 3.
                ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "block " << block << " sample " << i;
            }
        }
    }
}
