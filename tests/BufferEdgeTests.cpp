#include "TestHelpers.h"

#include "processor/OutputLimiter.h"

#include <cmath>
#include <sys/mman.h>
#include <unistd.h>

using P = TessaranAudioProcessor;
using namespace testing_support;

namespace
{
// Channels that end exactly where an unreadable page begins: a read or write one sample past the
// host's block crashes instead of quietly reading the framework's padding.
struct GuardedChannels
{
    GuardedChannels (int channels, int samples)
    {
        const auto page = (size_t) sysconf (_SC_PAGESIZE);
        const size_t bytes = (size_t) samples * sizeof (float);
        const size_t dataPages = (bytes + page - 1) / page;
        for (int ch = 0; ch < channels; ++ch)
        {
            const size_t length = (dataPages + 1) * page;
            auto* base = static_cast<char*> (mmap (nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
            EXPECT_NE (base, MAP_FAILED);
            EXPECT_EQ (mprotect (base + dataPages * page, page, PROT_NONE), 0);
            maps.push_back ({ base, length });
            pointers.push_back (reinterpret_cast<float*> (base + dataPages * page - bytes));
        }
    }
    ~GuardedChannels()
    {
        for (auto [base, length] : maps)
            munmap (base, length);
    }
    std::vector<std::pair<char*, size_t>> maps;
    std::vector<float*> pointers;
};
}

// Every limiter mode, the ring stage with and without drive and feedback, mono and stereo, blocks
// of odd lengths: nothing reads or writes past the block the host hands over.
TEST (Reliability, NothingReachesPastTheHostsBlock)
{
    juce::Random rng (7);
    for (int channels : { 1, 2 })
        for (int mode = 0; mode < TessaranAudioProcessor::limiterModeNames().size(); ++mode)
            for (float drive : { 0.0f, 6.0f })
                for (int samples : { 1, 37, 64, 100, 512 })
                {
                    P p;
                    p.setPlayConfigDetails (channels, channels, 48000.0, 512);
                    setPlain (p, "ringDrive", drive);
                    setPlain (p, "ringFeedback", drive > 0.0f ? -40.0f : 0.0f);
                    p.parameters.getParameter ("limiterMode")->setValueNotifyingHost (
                        p.parameters.getParameter ("limiterMode")->convertTo0to1 ((float) mode));
                    p.prepareToPlay (48000.0, 512);
                    GuardedChannels guarded (channels, samples);
                    juce::AudioBuffer<float> buffer (guarded.pointers.data(), channels, samples);
                    juce::MidiBuffer midi;
                    for (int block = 0; block < 8; ++block)
                    {
                        for (int ch = 0; ch < channels; ++ch)
                            for (int i = 0; i < samples; ++i)
                                buffer.setSample (ch, i, 3.0f * (rng.nextFloat() - 0.5f)); // limits in the limiting modes
                        if (block % 4 == 3) // the bypassed path too
                            p.processBlockBypassed (buffer, midi);
                        else
                            p.processBlock (buffer, midi);
                    }
                    for (int ch = 0; ch < channels; ++ch)
                        EXPECT_TRUE (std::isfinite (buffer.getSample (ch, samples - 1)));
                }
}

// The largest finite input is a signal, not damage: with the stages' mixes at 0 and the limiter
// off it comes out as it went in, each sign, not silenced like a NaN or an infinity. (Mono: in
// stereo the width stage's sum of two such channels overflows, a separate matter.)
TEST (Reliability, LargestFiniteInputPassesWhereNothingChangesIt)
{
    for (float big : { std::numeric_limits<float>::max(), -std::numeric_limits<float>::max() })
    {
        P p;
        p.setPlayConfigDetails (1, 1, 48000.0, 256);
        setPlain (p, "ringMix", 0.0f);
        setPlain (p, "amMix", 0.0f);
        p.parameters.getParameter ("limiterMode")->setValueNotifyingHost (0.0f); // "Limiter Off"
        p.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (1, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
        {
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, big);
            p.processBlock (buffer, midi);
        }
        EXPECT_EQ (buffer.getSample (0, 255), big);
    }
}

// A spread set once, before anything plays, detunes the two carriers from the first block (small
// whole-cent values included): identical channels come out different.
TEST (Reliability, SpreadSetBeforePlayingDetunesAtOnce)
{
    for (float cents : { 0.5f, 1.0f, 2.0f, 100.0f })
    {
        P p;
        setPlain (p, "ringSpread", cents);
        p.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        float largestDifference = 0.0f;
        for (int block = 0; block < 94; ++block) // about a second
        {
            for (int i = 0; i < 512; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.5f);
            p.processBlock (buffer, midi);
            for (int i = 0; i < 512; ++i)
                largestDifference = std::max (largestDifference, std::abs (buffer.getSample (0, i) - buffer.getSample (1, i)));
        }
        EXPECT_GT (largestDifference, 0.01f) << cents << " cents";
    }
}

// Opposite extremes on the two channels overflow the stages' stereo sums: that block leaves as
// silence, never as a NaN or an infinity, in every limiter mode.
TEST (Reliability, OppositeExtremesOnTheTwoChannelsNeverLeaveNonFinite)
{
    for (int mode = 0; mode < TessaranAudioProcessor::limiterModeNames().size(); ++mode)
    {
        P p;
        auto* limiterMode = p.parameters.getParameter ("limiterMode");
        limiterMode->setValueNotifyingHost (limiterMode->convertTo0to1 ((float) mode));
        p.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
        {
            for (int i = 0; i < 256; ++i)
            {
                buffer.setSample (0, i, std::numeric_limits<float>::max());
                buffer.setSample (1, i, -std::numeric_limits<float>::max());
            }
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "mode " << mode << " block " << block;
        }
    }
}
