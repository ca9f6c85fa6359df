// Switching between Standard and Clean while audio runs: the old path fades out, the new one fades
// in at its own latency; no click beyond the signal's own steps, nothing non-finite, and no trace
// left once the processor is reset.
#include "TestHelpers.h"

#include <cmath>

using testing_support::setPlain;
using testing_support::fill;
using Quality = TessaranAudioProcessor::Quality;

namespace
{
constexpr double rate = 48000.0;

struct Setting
{
    const char* name;
    void (*apply) (TessaranAudioProcessor&);
};

const Setting settings[] = {
    { "dry chain", [] (TessaranAudioProcessor& p) { setPlain (p, "ringMix", 0.0f); setPlain (p, "amMix", 0.0f); } },
    { "ring sine 300 Hz", [] (TessaranAudioProcessor& p) { setPlain (p, "ringFrequency", 300.0f); setPlain (p, "amMix", 0.0f); } },
    { "tremolo and ring, Hard Clip, hot", [] (TessaranAudioProcessor& p)
      {
          setPlain (p, "ringFrequency", 150.0f);
          setPlain (p, "ringMix", 50.0f);
          setPlain (p, "amFrequency", 4.0f);
          setPlain (p, "limiterMode", 4.0f);
          setPlain (p, "masterOutput", 6.0f);
      } },
};

// A 440 Hz sine at 0.5 on both channels, continuing from `position`.
void fillSine (juce::AudioBuffer<float>& buffer, juce::int64& position)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
    {
        const float x = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) position / rate);
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
}

struct Output
{
    std::vector<float> left, right;
    void append (const juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            left.push_back (b.getSample (0, i));
            right.push_back (b.getSample (1, i));
        }
    }
};

void process (TessaranAudioProcessor& p, Output& run, juce::int64& position, int blockSize, int samples)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < samples; done += blockSize)
    {
        fillSine (buffer, position);
        p.processBlock (buffer, midi);
        run.append (buffer);
    }
}

struct Steps
{
    float peak = 0.0f, step = 0.0f;
};

Steps stepsOf (const std::vector<float>& x, size_t from, size_t to)
{
    Steps s;
    for (size_t i = juce::jmax<size_t> (from, 1); i < to && i < x.size(); ++i)
    {
        s.peak = juce::jmax (s.peak, std::abs (x[i]));
        s.step = juce::jmax (s.step, std::abs (x[i] - x[i - 1]));
    }
    return s;
}
}

// Standard to Clean and back, once with time to settle and then in quick succession (reversing a
// fade midway, changing again while the new path is still silent), at small, odd and large block
// sizes: no sample is larger, and no step from one sample to the next steeper, than the steady
// signal's own, in either quality.
TEST (QualitySwitch, NoClickBeyondTheSignalsOwnLevel)
{
    for (const auto& setting : settings)
        for (int blockSize : { 32, 480, 4096 })
        {
            TessaranAudioProcessor p;
            p.prepareToPlay (rate, blockSize);
            setting.apply (p);
            Output run;
            juce::int64 position = 0;
            const int settle = 24000;
            process (p, run, position, blockSize, settle); // Standard, steady
            const size_t standardEnd = run.left.size();
            p.setQuality (Quality::clean);
            process (p, run, position, blockSize, settle);
            const size_t cleanSteadyFrom = run.left.size() - 8000;
            const size_t cleanEnd = run.left.size();
            p.setQuality (Quality::standard);
            process (p, run, position, blockSize, settle);
            for (int k = 0; k < 6; ++k)
            {
                p.setQuality (k % 2 == 0 ? Quality::clean : Quality::standard);
                process (p, run, position, blockSize, k == 3 ? 2000 : blockSize);
            }
            p.setQuality (Quality::clean);
            process (p, run, position, blockSize, settle);

            for (auto* channel : { &run.left, &run.right })
            {
                const auto& x = *channel;
                for (float v : x)
                    ASSERT_TRUE (std::isfinite (v)) << setting.name;
                const auto standard = stepsOf (x, 8000, standardEnd);
                const auto clean = stepsOf (x, cleanSteadyFrom, cleanEnd);
                const float peak = juce::jmax (standard.peak, clean.peak);
                const float step = juce::jmax (standard.step, clean.step);
                ASSERT_GT (peak, 0.05f) << setting.name;
                const auto switching = stepsOf (x, standardEnd, x.size());
                EXPECT_LE (switching.peak, peak * 1.02f) << setting.name << ", blocks of " << blockSize;
                EXPECT_LE (switching.step, step * 1.1f) << setting.name << ", blocks of " << blockSize
                                                         << " (steady: " << standard.step << " / " << clean.step << ")";
            }
        }
}

// Once the fade is over, the output is where the new reported latency says: an impulse through
// the dry chain comes out exactly that late.
TEST (QualitySwitch, AfterASwitchTheDelayIsTheReportedLatency)
{
    TessaranAudioProcessor p;
    p.prepareToPlay (rate, 256);
    setPlain (p, "ringMix", 0.0f);
    setPlain (p, "amMix", 0.0f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (Quality q : { Quality::clean, Quality::standard, Quality::clean })
    {
        p.setQuality (q);
        const int latency = p.getLatencySamples();
        for (int b = 0; b < 40; ++b) // 0.2 s of silence: the fades are long over
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }
        std::vector<float> out;
        for (int b = 0; b < 4; ++b)
        {
            buffer.clear();
            if (b == 0)
                buffer.setSample (0, 10, 0.5f), buffer.setSample (1, 10, 0.5f);
            p.processBlock (buffer, midi);
            for (int i = 0; i < 256; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        const auto peak = std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (peak - out.begin(), 10 + latency) << (q == Quality::clean ? "Clean" : "Standard");
    }
}

// A change asked for and taken back within the fade-out turns the fade round: the sound dips but
// never stops, and the path never changed (no silence for a filter to fill).
TEST (QualitySwitch, AChangeTakenBackMidwayOnlyDips)
{
    TessaranAudioProcessor p;
    p.prepareToPlay (rate, 48);
    setPlain (p, "ringMix", 0.0f);
    setPlain (p, "amMix", 0.0f);
    Output run;
    juce::int64 position = 0;
    process (p, run, position, 48, 9600);
    const size_t from = run.left.size();
    p.setQuality (Quality::clean);
    process (p, run, position, 48, 96);
    p.setQuality (Quality::standard);
    process (p, run, position, 48, 9600);
    // The 440 Hz sine's peak over every window of 2 ms: never zero.
    float lowest = 1.0f;
    for (size_t w = from; w + 96 < run.left.size(); w += 8)
        lowest = juce::jmin (lowest, stepsOf (run.left, w, w + 96).peak);
    EXPECT_GT (lowest, 0.1f);
}

// Switched back and forth 1000 times while running (often in the middle of a fade), then reset:
// the processor sounds exactly as a fresh one does, bit for bit, in either quality.
TEST (QualitySwitch, AThousandSwitchesLeaveNoTraceAfterAReset)
{
    auto busy = [] (TessaranAudioProcessor& p)
    {
        setPlain (p, "ringWave", 4.0f); // Square
        setPlain (p, "ringFrequency", 700.0f);
        setPlain (p, "ringDrive", 6.0f);
        setPlain (p, "ringFeedback", 30.0f);
        setPlain (p, "amFrequency", 3.0f);
        setPlain (p, "limiterMode", 3.0f); // Soft Clip
        setPlain (p, "mod1Enabled", 1.0f);
        setPlain (p, "mod1Source", 1.0f);       // LFO 1
        setPlain (p, "mod1Destination", 1.0f);  // ring carrier
        setPlain (p, "mod1Depth", 40.0f);
    };
    for (Quality last : { Quality::standard, Quality::clean })
    {
        TessaranAudioProcessor switched, fresh;
        busy (switched);
        busy (fresh);
        switched.prepareToPlay (rate, 128);
        Output ignored;
        juce::int64 position = 0;
        juce::Random pattern (7);
        for (int k = 0; k < 1000; ++k)
        {
            switched.setQuality (k % 2 == 0 ? Quality::clean : Quality::standard);
            process (switched, ignored, position, 128, 128 * pattern.nextInt (4)); // 0 to 3 blocks
        }
        switched.setQuality (last);
        fresh.setQuality (last);
        switched.prepareToPlay (rate, 128);
        fresh.prepareToPlay (rate, 128);

        Output a, b;
        juce::int64 pa = 0, pb = 0;
        process (switched, a, pa, 128, 24000);
        process (fresh, b, pb, 128, 24000);
        EXPECT_EQ (a.left, b.left) << (last == Quality::clean ? "Clean" : "Standard");
        EXPECT_EQ (a.right, b.right);
    }
}

// The fade itself, on a constant 1: out over 5 ms (in whole samples at each rate), the change
// taken at the next block once silent, silent for the hold, in over 5 ms, then untouched; before
// any audio the change is immediate. The gain follows the smoothstep of a linear ramp.
TEST (QualitySwitch, TheFadeGoesOutHoldsAndComesBackIn)
{
    for (double r : { 44100.0, 48000.0, 96000.0 })
    {
        const int fade = (int) std::lround (r * tessaran::QualityFade::fadeSeconds);
        const int hold = 83;
        tessaran::QualityFade f;
        f.prepare (r);
        f.reset (0);
        EXPECT_TRUE (f.beginBlock (1, hold, true)) << "immediate before any audio";
        EXPECT_EQ (f.active(), 1);
        EXPECT_TRUE (f.idle());

        std::vector<float> gains;
        juce::AudioBuffer<float> ones (2, 64);
        auto block = [&]
        {
            fill (ones, 1.0f);
            f.apply (ones, 2, 64);
            for (int i = 0; i < 64; ++i)
            {
                ASSERT_EQ (ones.getSample (0, i), ones.getSample (1, i));
                gains.push_back (ones.getSample (0, i));
            }
        };
        EXPECT_FALSE (f.beginBlock (0, hold, false));
        int blocks = 0;
        while (! f.beginBlock (0, 0, false) && blocks < 1000)
        {
            block();
            ++blocks;
        }
        EXPECT_EQ (f.active(), 0);
        EXPECT_EQ (blocks, (fade + 63) / 64) << r; // changed at the first block after silence
        for (int i = 0; i < fade; ++i)
        {
            const float x = 1.0f - (float) (i + 1) / (float) fade;
            EXPECT_NEAR (gains[(size_t) i], x * x * (3.0f - 2.0f * x), 1.0e-4f) << r << " sample " << i;
        }
        for (size_t i = (size_t) fade; i < gains.size(); ++i)
            EXPECT_EQ (gains[i], 0.0f);

        // Back to Clean: silent for the hold, in over the fade, then left alone.
        gains.clear();
        EXPECT_TRUE (f.beginBlock (1, hold, false)); // still silent: the change is taken at once
        EXPECT_EQ (f.active(), 1);
        for (int b = 0; b < (hold + fade) / 64 + 3; ++b)
            block();
        for (int i = 0; i < hold; ++i)
            EXPECT_EQ (gains[(size_t) i], 0.0f) << i;
        EXPECT_GT (gains[(size_t) hold], 0.0f);
        EXPECT_LT (gains[(size_t) hold], 1.0e-3f);
        EXPECT_NEAR (gains[(size_t) (hold + fade - 1)], 1.0f, 1.0e-5f);
        EXPECT_EQ (gains.back(), 1.0f);
        EXPECT_TRUE (f.idle());
    }
}
