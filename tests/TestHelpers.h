#pragma once

#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

// Reaches the processor's private running state for white-box checks.
struct TessaranProcessorTestAccess
{
    static juce::Random& audioRandom (TessaranAudioProcessor& p) { return p.audioRandom; }
    static juce::Random& editRandom (TessaranAudioProcessor& p) { return p.editRandom; }
    static double expectedNextPpq (const TessaranAudioProcessor& p) { return p.expectedNextPpq; }
    static float& modWheel (TessaranAudioProcessor& p) { return p.modWheelValue; }
    static float& velocity (TessaranAudioProcessor& p) { return p.velocityValue; }
    static float& aftertouch (TessaranAudioProcessor& p) { return p.aftertouchValue; }
    static float& inputEnvelope (TessaranAudioProcessor& p) { return p.inputEnvelope; }
    static tessaran::HostValueReport* hostValueReport (TessaranAudioProcessor& p) { return p.hostValueReport.get(); }
};

namespace testing_support
{
// A play head the test steers: tempo, position and playing flag for the next block.
struct FakePlayHead : juce::AudioPlayHead
{
    bool hasPosition = true;
    bool playing = false;
    juce::Optional<double> bpm;
    juce::Optional<double> ppq;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        return info;
    }
};

// Runs the message loop for a while (timers, asynchronous updates).
inline void pumpMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Runs the message loop until the condition holds (the editor's 33 ms timer is due), giving slow
// builds such as the sanitizer ones, on a busy machine, up to ten seconds.
template <typename Condition>
bool pumpUntil (Condition condition)
{
    for (int waited = 0; waited < 10000 && ! condition(); waited += 20)
        pumpMessages (20);
    return condition();
}

inline void setPlain (TessaranAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameters.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline float getPlain (TessaranAudioProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

inline void fill (juce::AudioBuffer<float>& buffer, float value)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, buffer.getNumSamples());
}

// Runs `total` samples of a constant through the processor in blocks and returns channel 0 of the output.
inline std::vector<float> runConstant (TessaranAudioProcessor& p, float value, int total, int blockSize, int channels = 2)
{
    std::vector<float> out;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (channels, blockSize);
    for (int done = 0; done < total; done += blockSize)
    {
        const int n = std::min (blockSize, total - done);
        buffer.setSize (channels, n, false, false, true);
        fill (buffer, value);
        p.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
            out.push_back (buffer.getSample (0, i));
    }
    return out;
}

// Frames XML text by hand: magic "VC2!", little-endian length, the text, a zero byte.
inline juce::MemoryBlock frame (const std::string& xml, int declaredLength = -1)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto length = (uint32_t) (declaredLength >= 0 ? declaredLength : (int) xml.size());
    const unsigned char le[4] = { (unsigned char) length, (unsigned char) (length >> 8), (unsigned char) (length >> 16), (unsigned char) (length >> 24) };
    block.append (le, 4);
    block.append (xml.data(), xml.size());
    block.append ("", 1);
    return block;
}

// Runs the body on a thread with a small stack, as some hosts give their threads, and waits for it.
inline void runOnSmallStack (std::function<void()> body, size_t stackBytes = 512 * 1024)
{
    struct Runner : juce::Thread
    {
        std::function<void()> body;
        Runner (std::function<void()> b, size_t stack) : juce::Thread ("small stack", stack), body (std::move (b)) {}
        void run() override { body(); }
    } runner (std::move (body), stackBytes);
    ASSERT_TRUE (runner.startThread());
    ASSERT_TRUE (runner.waitForThreadToExit (600000));
}
}
