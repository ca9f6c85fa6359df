#include "HostEditorWindow.h"
#include "HostFixture.h"
#include "../support/LookAhead.h"

#include <map>
#include <thread>

using namespace hostcheck;

namespace
{
class HostBattery : public ::testing::TestWithParam<const char*> {};

// Subnormal values count as bad as well as NaN and infinity: 1.0e-39f is finite but below the
// smallest normal float (about 1.18e-38), so it is rejected, while exact zero passes.
bool isBad (float v) { return ! std::isfinite (v) || (v != 0.0f && std::abs (v) < std::numeric_limits<float>::min()); }

// The plug-in's own 195 parameters, leaving out the bypass switch a host or wrapper adds.
juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& p)
{
    // Keeps the host's order and stops at 195, so anything a wrapper lists after the plug-in's own
    // parameters is dropped. A plug-in with too few gives a shorter array, which callers that
    // index up to 195 must check first. The pointers belong to p and must not outlive it.
    juce::Array<juce::AudioProcessorParameter*> own;
    for (auto* param : p.getParameters())
        if (param != p.getBypassParameter() && own.size() < 195)
            own.add (param);
    return own;
}

// Hosts learn a changed latency from messages the plug-in posts: one block, then the messages
// until the host reports the look-ahead at this rate (ten seconds at most). True when it does.
bool settle (juce::AudioPluginInstance& p, double rate, int blockSize = 64)
{
    // The instance must already be prepared, with a block size of at least blockSize.
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    const int expected = testing_support::lookAheadAt (rate);
    // Each pass dispatches for 5 ms, so 10000 / 5 = 2000 passes make up the ten seconds. The loop
    // ends as soon as the latency matches, and is skipped if it already does.
    for (int waited = 0; p.getLatencySamples() != expected && waited < 10000; waited += 5)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return p.getLatencySamples() == expected;
}

// Index of the first sample louder than 0.1, or -1 if there is none. The threshold lies below the
// quietest impulse used here (0.25) and far above rounding noise.
int firstPeak (const juce::AudioBuffer<float>& b, int channel)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > 0.1f)
            return i;
    return -1;
}

// Settings under which the plug-in passes its input straight through (both stages dry).
void makeTransparent (juce::AudioPluginInstance& p)
{
    // Values passed to setValueNotifyingHost are normalised, so 0 is the bottom of each mix's
    // range.
    findParameter (p, "Ring Mix")->setValueNotifyingHost (0.0f);
    findParameter (p, "AM Mix")->setValueNotifyingHost (0.0f);
}
}

TEST_P (HostBattery, LoadsTenTimesWithItsParametersInOrder)
{
    const auto expected = expectedParameterNames();
    for (int round = 0; round < 10; ++round)
    {
        auto p = load (GetParam());
        ASSERT_NE (p, nullptr);
        // The first round does the full check; the other nine only prove that loading works again.
        if (round > 0)
            continue;
        EXPECT_EQ (p->getName(), "Tessaran");
        p->prepareToPlay (48000.0, 512);
        EXPECT_TRUE (settle (*p, 48000.0)) << "latency " << p->getLatencySamples();
        const auto own = ownParameters (*p);
        // An ASSERT, not an EXPECT: the comparisons below index 195 names and make no sense with
        // another count.
        ASSERT_EQ (own.size(), 195);
        juce::StringArray names;
        for (auto* param : own)
            names.add (param->getName (1024));
        if (juce::String (GetParam()) == "LV2")
        {
            // LV2 parameters carry no index: the framework's host lists them sorted by their URI.
            // Every one must be there, once.
            auto sortedExpected = expected, sortedNames = names;
            sortedExpected.sort (false);
            sortedNames.sort (false);
            EXPECT_EQ (sortedNames, sortedExpected);
        }
        else
        {
            for (int i = 0; i < 195; ++i)
                EXPECT_EQ (names[i], expected[i]) << i;
        }
        std::cout << GetParam() << ": name " << p->getName() << ", latency " << p->getLatencySamples()
                  << ", tail " << p->getTailLengthSeconds() << " s, " << p->getParameters().size()
                  << " parameters (the plug-in's 195 in order" << (p->getBypassParameter() != nullptr ? ", plus bypass" : "") << ")\n";
        p->releaseResources();
    }
}

TEST_P (HostBattery, ProcessesNoiseWithAutomationAtEveryRateAndBlockSize)
{
    // A fixed seed repeats the same noise and automation on each run, so a failure can be
    // reproduced.
    juce::Random rng (11);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 1, 17, 64, 512, 1024, 0 })
        {
            // Block size 0 stands for a host that sends empty buffers. The instance is still
            // prepared for one sample, while the buffer below really has none.
            auto p = load (GetParam(), rate, juce::jmax (block, 1));
            ASSERT_NE (p, nullptr);
            p->prepareToPlay (rate, juce::jmax (block, 1));
            const auto own = ownParameters (*p);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            const int total = (int) (rate / 8);
            int sinceAutomation = 0;
            // Advancing by at least 1 lets the empty-block case finish: at 48000 Hz it makes 6000
            // calls with no samples.
            for (int done = 0; done < total; done += juce::jmax (block, 1))
            {
                // One random change per 32 samples, whatever the block size, with the remainder
                // carried over. Blocks of 17 reach 34 on the second pass, make one change and keep
                // 2; a block of 512 makes 16 changes before it is processed.
                for (sinceAutomation += juce::jmax (block, 1); sinceAutomation >= 32; sinceAutomation -= 32)
                    own[rng.nextInt (own.size())]->setValueNotifyingHost (rng.nextFloat());
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);
                p->processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        ASSERT_FALSE (isBad (buffer.getSample (ch, i))) << GetParam() << " " << rate << " Hz, block " << block;
            }
            p->releaseResources();
        }
}

TEST_P (HostBattery, ImpulseAndBypassDelayEqualTheLatency)
{
    // Each channel its own impulse (place and sign), processed, bypassed, then processed again: each
    // comes out on its own channel, whole and alone, delayed by the reported latency.
    const struct { bool bypassed; int at[2]; float value[2]; } cases[] = {
        { false, { 5, 11 }, { 0.5f, -0.25f } },
        { false, { 40, 3 }, { -0.75f, 0.5f } },
        { true, { 9, 2 }, { 0.7f, -0.4f } },
        { true, { 1, 30 }, { -0.3f, 0.9f } },
        { false, { 17, 6 }, { 0.6f, -0.8f } }, // back from bypass
    };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto p = load (GetParam(), rate, 512);
        ASSERT_NE (p, nullptr);
        p->prepareToPlay (rate, 512);
        makeTransparent (*p);
        EXPECT_TRUE (settle (*p, rate, 512)) << GetParam() << " " << rate << ": latency " << p->getLatencySamples();
        // Read after settling, since the expected positions build on it. The latest impulse sits
        // at 40, so the latency must stay below 472 for the result to land inside the same
        // 512-sample block.
        const int latency = p->getLatencySamples();
        auto* bypass = p->getBypassParameter();
        if (bypass == nullptr)
            std::cout << GetParam() << ": the format offers the host no bypass parameter\n";
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 512);
        for (const auto& c : cases)
        {
            if (c.bypassed && bypass == nullptr)
                continue;
            // Switches only when the state differs from what the case wants. Starting unbypassed,
            // that happens before the third case and again before the fifth.
            if (bypass != nullptr && (bypass->getValue() >= 0.5f) != c.bypassed)
            {
                // The switch takes effect over a block; the next one starts from silence.
                bypass->setValueNotifyingHost (c.bypassed ? 1.0f : 0.0f);
                buffer.clear();
                p->processBlock (buffer, midi);
            }
            buffer.clear();
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, c.at[ch], c.value[ch]);
            p->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto where = juce::String (GetParam()) + " " + juce::String (rate) + (c.bypassed ? " bypassed" : "")
                                   + ", impulse at " + juce::String (c.at[ch]) + " on channel " + juce::String (ch);
                // A silent channel fails here too: firstPeak gives -1, and -1 - 5 = -6 can never
                // equal a latency.
                EXPECT_EQ (firstPeak (buffer, ch) - c.at[ch], latency) << where;
                EXPECT_NEAR (buffer.getSample (ch, c.at[ch] + latency), c.value[ch], 1.0e-6f) << where;
                // Counting samples above 1.0e-6 shows up smearing and crosstalk. The two channels
                // have their impulses at different places, so a leak from one into the other would
                // raise the count to 2.
                int sounding = 0;
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    sounding += std::abs (buffer.getSample (ch, i)) > 1.0e-6f ? 1 : 0;
                EXPECT_EQ (sounding, 1) << where;
            }
        }
    }
}

// The quality is not a parameter: a host sets it by restoring a state that holds it. Clean's
// latency is the look-ahead and more; the host learns each change, and an impulse through the
// dry chain (processed or bypassed) comes out exactly as late as the host is told, in both
// qualities, at 44.1, 48 and 96 kHz, after switching to Clean, back and to Clean again.
TEST_P (HostBattery, BothQualitiesDelayByTheLatencyTheHostIsTold)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto p = load (GetParam(), rate, 512);
        ASSERT_NE (p, nullptr);
        p->prepareToPlay (rate, 512);
        makeTransparent (*p);
        ASSERT_TRUE (settle (*p, rate, 512)) << GetParam() << " " << rate;
        const int standardLatency = p->getLatencySamples();
        auto* bypass = p->getBypassParameter();
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 512);
        auto silence = [&] (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                p->processBlock (buffer, midi);
            }
        };

        for (bool clean : { true, false, true })
        {
            auto inner = savedState (*p);
            ASSERT_NE (inner, nullptr);
            if (clean)
                inner->setAttribute ("quality", "clean");
            else
                inner->removeAttribute ("quality");
            const auto block = hostBlockWith (*p, *inner);
            p->setStateInformation (block.getData(), (int) block.getSize());
            const auto name = juce::String (GetParam()) + " " + juce::String (rate) + (clean ? " Clean" : " Standard");

            // Until the host hears of the change: blocks, then its messages (ten seconds at most).
            for (int waited = 0; (p->getLatencySamples() > standardLatency) != clean && waited < 10000; waited += 5)
            {
                silence (1);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            }
            const int latency = p->getLatencySamples();
            std::cout << name << ": latency " << latency << " samples\n";
            if (clean)
                EXPECT_GT (latency, standardLatency) << name;
            else
                EXPECT_EQ (latency, standardLatency) << name;
            auto saved = savedState (*p);
            ASSERT_NE (saved, nullptr);
            EXPECT_EQ (saved->getStringAttribute ("quality"), clean ? "clean" : "") << name;
            silence ((int) (rate / 512 / 5)); // the change's fades, long over

            for (bool bypassed : { false, true })
            {
                if (bypassed && bypass == nullptr)
                    continue;
                if (bypass != nullptr)
                {
                    bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
                    silence (2);
                }
                buffer.clear();
                buffer.setSample (0, 20, 0.5f);
                buffer.setSample (1, 7, -0.5f);
                p->processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                {
                    const int at = ch == 0 ? 20 : 7;
                    int loudest = 0;
                    for (int i = 1; i < buffer.getNumSamples(); ++i)
                        if (std::abs (buffer.getSample (ch, i)) > std::abs (buffer.getSample (ch, loudest)))
                            loudest = i;
                    const auto where = name + (bypassed ? " bypassed" : "") + ", channel " + juce::String (ch);
                    EXPECT_EQ (loudest - at, latency) << where;
                    // Clean band-limits a click (it passes up to 0.45 x the rate); bypassed it only delays.
                    EXPECT_NEAR (buffer.getSample (ch, loudest), ch == 0 ? 0.5f : -0.5f, clean && ! bypassed ? 0.15f : 1.0e-6f) << where;
                }
            }
            if (bypass != nullptr)
            {
                bypass->setValueNotifyingHost (0.0f);
                silence (2);
            }
        }
    }
}

TEST_P (HostBattery, StateRoundTripsIntoAFreshInstance)
{
    auto a = load (GetParam());
    ASSERT_NE (a, nullptr);
    juce::Random rng (5);
    for (auto* param : ownParameters (*a))
        param->setValueNotifyingHost (rng.nextFloat());
    a->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    // One block between setting the values and saving, so that a format which delivers parameter
    // changes along with the audio has handed them over.
    a->processBlock (buffer, midi);

    juce::MemoryBlock state;
    a->getStateInformation (state);
    auto b = load (GetParam());
    ASSERT_NE (b, nullptr);
    b->setStateInformation (state.getData(), (int) state.getSize());
    b->prepareToPlay (48000.0, 256);
    b->processBlock (buffer, midi);

    // Compare what the plug-ins themselves hold (a host's own copy of a value it just sent is not
    // yet snapped to the parameter's steps): every value, and the bytes of a second save.
    const auto first = savedState (*a), second = savedState (*b);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    int compared = 0;
    for (auto* param : first->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        EXPECT_NEAR (param->getDoubleAttribute ("value"), savedValue (*b, id), 0.001) << id;
        ++compared;
    }
    // Without this count, a saved state with no PARAM entries would pass the loop above untested.
    EXPECT_EQ (compared, 195);
    EXPECT_EQ (first->toString(), second->toString());

    // Damaged blocks leave the instance working.
    for (const auto& junk : { juce::MemoryBlock ("\x01\x02\x03", 3), juce::MemoryBlock (state.getData(), state.getSize() / 2) })
    {
        // Both blocks go to the same instance in turn, so the halved state arrives on top of
        // whatever the three bytes left behind.
        b->setStateInformation (junk.getData(), (int) junk.getSize());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.3f);
        b->processBlock (buffer, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
    }
}

TEST_P (HostBattery, PreparesAgainAndHandlesLayouts)
{
    auto p = load (GetParam());
    ASSERT_NE (p, nullptr);
    p->prepareToPlay (44100.0, 128);
    p->prepareToPlay (96000.0, 1024); // again, without a release
    // Waits for the latency of the second rate; one left over from 44100 Hz would not satisfy it
    // where the two differ.
    EXPECT_TRUE (settle (*p, 96000.0)) << "latency " << p->getLatencySamples();

    auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    // Layouts are changed while the instance is released; it is prepared again below before it
    // gets audio.
    p->releaseResources();
    for (const auto& refused : { layout (mono, stereo), layout (stereo, mono),
                                 layout (juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1()) })
    {
        // The return value is ignored on purpose: what counts is the layout actually in force
        // afterwards, read back on the next line.
        p->setBusesLayout (refused);
        const auto now = p->getBusesLayout();
        EXPECT_FALSE (now == refused) << GetParam() << " took " << now.getMainInputChannelSet().getDescription()
                                      << " -> " << now.getMainOutputChannelSet().getDescription();
    }
    EXPECT_TRUE (p->setBusesLayout (layout (stereo, stereo)));
    // Mono is optional. A format that accepts it must then process a one-channel buffer; one that
    // refuses is merely reported.
    if (p->setBusesLayout (layout (mono, mono)))
    {
        p->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (1, 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < 256; ++i)
            buffer.setSample (0, i, 0.25f);
        p->processBlock (buffer, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
    }
    else
    {
        std::cout << GetParam() << ": the hosted format offers a fixed stereo layout\n";
    }
}

TEST_P (HostBattery, StateAndParametersChangeWhileAudioRuns)
{
    auto p = load (GetParam());
    ASSERT_NE (p, nullptr);
    p->prepareToPlay (48000.0, 256);
    const auto own = ownParameters (*p);
    juce::MemoryBlock state;
    p->getStateInformation (state);

    // Both the progress count and the stop signal: the audio thread ends after 500 blocks, and the
    // worker leaves its loop when it sees that number.
    std::atomic<int> blocks { 0 };
    std::atomic<bool> bad { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random rng (1);
        while (blocks.load() < 500)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, rng.nextFloat() - 0.5f);
            own[rng.nextInt (own.size())]->setValueNotifyingHost (rng.nextFloat());
            p->processBlock (buffer, midi);
            // Failures are gathered in a flag and checked after the join, because an ASSERT would
            // only return from this lambda, not end the test.
            for (int i = 0; i < 256; ++i)
                if (isBad (buffer.getSample (0, i)))
                    bad = true;
            ++blocks;
        }
    });

    // A host's worker thread saves and restores the state meanwhile; the formats' state calls take
    // the message manager's lock, so this thread keeps dispatching messages.
    std::atomic<bool> workerDone { false };
    std::thread worker ([&]
    {
        while (blocks.load() < 500)
        {
            juce::MemoryBlock copy;
            p->getStateInformation (copy);
            p->setStateInformation (state.getData(), (int) state.getSize());
        }
        workerDone = true;
    });

    // Each thread has its own generator, as juce::Random is not made for sharing between threads.
    juce::Random rng (2);
    // Waits for the worker, not for the block count. Going straight to join() could deadlock, with
    // the worker waiting for a message thread that no longer dispatches.
    while (! workerDone.load())
    {
        own[rng.nextInt (own.size())]->setValueNotifyingHost (rng.nextFloat());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    audio.join();
    worker.join();
    EXPECT_FALSE (bad.load());
}

TEST_P (HostBattery, EditorOpensAndClosesRepeatedlyAlsoWhileAudioRuns)
{
    auto p = load (GetParam());
    ASSERT_NE (p, nullptr);
    p->prepareToPlay (48000.0, 256);
    // Some rounds close right after opening, while the embedded view still settles its size.
    for (int round = 0; round < 20; ++round)
    {
        auto editor = openEditor (*p);
        ASSERT_NE (editor, nullptr) << round;
        // The wait cycles through 0, 5, 10, 15 and 20 ms, four times over the 20 rounds.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (round % 5 * 5);
        ASSERT_TRUE (closeEditor (editor)) << round;
    }

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            p->processBlock (buffer, midi);
        }
    });
    for (int round = 0; round < 5; ++round)
    {
        auto editor = openEditor (*p);
        if (editor == nullptr)
        {
            // Records the failure and breaks instead of using ASSERT: returning from the test here
            // would destroy a joinable std::thread, which terminates the program. Each way out of
            // this loop must reach the stop and join below.
            ADD_FAILURE() << "no editor in round " << round;
            break;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        if (! closeEditor (editor))
        {
            ADD_FAILURE() << "editor not closed in round " << round;
            break;
        }
    }
    stop = true;
    audio.join();
}

// Runs each test once per format. The strings go to load() unchanged, and the parameter-order test
// compares against "LV2" exactly.
INSTANTIATE_TEST_SUITE_P (Formats, HostBattery, ::testing::Values ("VST3", "LV2"));

// Restore means restore: a host had left every on/off and choice parameter, and stepped ones it
// takes for continuous (a phase in whole degrees, a mix in tenths), at a fraction (one that rounds
// to the setting the state holds, and one that does not); after the state loads, every parameter as
// this host reads it is what a fresh instance that loaded the state shows.
TEST_P (HostBattery, AStateLoadLeavesNoFractionBehind)
{
    // Linear stepped ranges, by name: the step as a fraction of the range.
    const std::map<juce::String, float> steppedFloats { { "LFO 1 Phase", 1.0f / 360.0f }, { "LFO 4 Phase", 1.0f / 360.0f },
                                                        { "Ring Phase", 0.1f / 360.0f }, { "Ring Mix", 0.1f / 100.0f },
                                                        { "Master Output", 0.1f / 36.0f } };
    auto maker = load (GetParam());
    ASSERT_NE (maker, nullptr);
    maker->prepareToPlay (48000.0, 256);
    juce::Random rng (11);
    for (auto* param : ownParameters (*maker))
        param->setValueNotifyingHost (rng.nextFloat());
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const auto run = [&] (juce::AudioPluginInstance& p, int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }
    };
    run (*maker, 1);
    juce::MemoryBlock state;
    maker->getStateInformation (state);

    auto fresh = load (GetParam());
    ASSERT_NE (fresh, nullptr);
    fresh->prepareToPlay (48000.0, 256);
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    run (*fresh, 3);

    for (const bool sameSetting : { true, false })
    {
        SCOPED_TRACE (sameSetting ? "fractions of the loaded settings" : "fractions of other settings");
        auto p = load (GetParam());
        ASSERT_NE (p, nullptr);
        p->prepareToPlay (48000.0, 256);
        run (*p, 1);
        const auto own = ownParameters (*p), reference = ownParameters (*fresh);
        int discrete = 0;
        for (int i = 0; i < own.size(); ++i)
        {
            auto* param = own[i];
            const auto stepped = steppedFloats.find (param->getName (64));
            if (! param->isDiscrete() && ! param->isBoolean() && stepped == steppedFloats.end())
                continue;
            const int steps = juce::jlimit (2, 1000, param->getNumSteps());
            const float width = stepped != steppedFloats.end() ? stepped->second : 1.0f / (float) (steps - 1);
            const float loaded = reference[i]->getValue();
            // A third of a step off the loaded setting, or that far off the setting next to it.
            auto target = loaded + (loaded < 0.5f ? 1.0f : -1.0f) * (sameSetting ? width / 3.0f : width * 2.0f / 3.0f);
            param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, target));
            ++discrete;
        }
        EXPECT_GE (discrete, 40 + (int) steppedFloats.size());
        run (*p, 1);
        p->setStateInformation (state.getData(), (int) state.getSize());
        run (*p, 3);
        for (int i = 0; i < own.size(); ++i)
            EXPECT_NEAR (own[i]->getValue(), reference[i]->getValue(), 1.0e-6f) << own[i]->getName (64);
    }
}
