#include "TestHelpers.h"

#include <cmath>

using P = TessaranAudioProcessor;
using namespace testing_support;

namespace
{
bool isSubnormal (float v) { return v != 0.0f && std::abs (v) < std::numeric_limits<float>::min(); }

// Every parameter at one end of its range, or each at a random end.
void setExtremes (P& p, int mode, juce::Random& rng)
{
    for (auto* param : p.getParameters())
    {
        const bool top = mode == 0 ? false : mode == 1 ? true : rng.nextBool();
        param->setValueNotifyingHost (top ? 1.0f : 0.0f);
    }
}

void fillWith (juce::AudioBuffer<float>& b, float value, bool alternate)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, alternate && (i + ch) % 2 ? -value : value);
}
}

// Bad input at the extremes of every setting: the output is finite again within one block after
// the bad input ends, and a minute of silence afterwards leaves no subnormal number anywhere.
TEST (Reliability, BadInputAtParameterExtremesRecovers)
{
    juce::Random rng (31);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(), 1.0e30f,
                          std::numeric_limits<float>::denorm_min(), 1.0e-39f };
    for (int mode = 0; mode < 6; ++mode)
    {
        P p;
        setExtremes (p, juce::jmin (mode, 2), rng);
        p.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (float value : bad)
        {
            fillWith (buffer, value, true);
            p.processBlock (buffer, midi);
            fillWith (buffer, 0.25f, true);
            p.processBlock (buffer, midi); // the delay line may still hold the bad block's end
            for (int block = 0; block < 3; ++block)
            {
                fillWith (buffer, 0.25f, true);
                p.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "mode " << mode << " after " << value;
            }
        }

        // A minute of silence.
        for (int block = 0; block < 48000 * 60 / 512; ++block)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_FALSE (isSubnormal (buffer.getSample (ch, i))) << "mode " << mode;
        }
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_FALSE (isSubnormal (p.getRing().getFeedbackMemory (ch)));
        EXPECT_FALSE (isSubnormal (p.getLimiter().getSmoothedGain()));
        EXPECT_TRUE (std::isfinite (p.getLimiter().getRunningSum()));
        EXPECT_FALSE (isSubnormal (p.getInputEnvelope()));
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE (isSubnormal (p.getWanderState (i).current));
    }
}

// The AM stage first, at full width: opposite full-scale channels overflow its side signal to
// infinity, which reaches the ring stage as input. The ring's feedback memory must not keep it.
TEST (Reliability, OverflowFromTheFirstStageNeverPoisonsTheFeedback)
{
    P p;
    p.setParameterPlain ("effectOrder", 1.0f);
    p.setParameterPlain ("amWidth", 200.0f);
    p.setParameterPlain ("amDepth", 0.0f);
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    fillWith (buffer, std::numeric_limits<float>::max(), true);
    p.processBlock (buffer, midi);
    for (int block = 0; block < 4; ++block)
    {
        fillWith (buffer, 0.25f, false);
        p.processBlock (buffer, midi);
    }
    EXPECT_TRUE (std::isfinite (p.getRing().getFeedbackMemory (0)));
    EXPECT_TRUE (std::isfinite (p.getRing().getFeedbackMemory (1)));
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i))) << i;
}
