#include "TestHelpers.h"

#include "processor/PresetStorage.h"

#include <functional>
#include <map>
#include <set>
#include <thread>

using P = TessaranAudioProcessor;
using namespace testing_support;

namespace
{
// Listens as the framework's LV2 wrapper does: a parameter the processor's listeners hear of is
// written to the host at the end of the next run(), with the value the parameter holds then.
struct WrapperEar : juce::AudioProcessorListener
{
    // The ear unregisters itself in its destructor, so it must go before the processor does; the
    // tests declare it after the processor for that reason.
    explicit WrapperEar (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~WrapperEar() override { processor.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { heard.insert (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::set<int> take() { return std::exchange (heard, {}); }

    juce::AudioProcessor& processor;
    std::set<int> heard;
};

std::unique_ptr<P> makeInstance (juce::AudioProcessor::WrapperType type)
{
    // The AudioProcessor constructor picks up this type, so it has to be set before make_unique.
    // It is put back to undefined afterwards, or later processors, such as the one in stateWith,
    // would be created as LV2 too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<P>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

std::vector<float> allValues (P& p)
{
    // Position i in the result is parameter index i, the same number a listener is given, which
    // lets changedBetween and WrapperEar be compared directly.
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

std::set<int> changedBetween (const std::vector<float>& before, const std::vector<float>& after)
{
    std::set<int> changed;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            changed.insert ((int) i);
    return changed;
}

juce::MemoryBlock stateWith (std::initializer_list<std::pair<const char*, float>> values)
{
    // A throwaway processor supplies the state, so parameters not listed keep the values of a
    // fresh instance.
    P maker;
    for (const auto& [id, value] : values)
        setPlain (maker, id, value);
    juce::MemoryBlock block;
    maker.getStateInformation (block);
    return block;
}

std::set<int> everyIndex()
{
    std::set<int> all;
    for (int i = 0; i < P::numParameters; ++i)
        all.insert (i);
    return all;
}
}

TEST (HostValueReport, Lv2InstanceAnnouncesEveryValueWhenPreparedAndOnEveryStateLoad)
{
    auto p = makeInstance (juce::AudioProcessor::wrapperType_LV2);
    WrapperEar ear (*p);

    p->prepareToPlay (48000.0, 256);
    EXPECT_EQ (ear.take(), everyIndex()) << "after instantiation";

    // Nothing on the audio thread: a block with no MIDI announces nothing.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    p->processBlock (buffer, midi);
    EXPECT_TRUE (ear.take().empty());

    // A host restore, twice: the second changes no value and still tells the host every one.
    const auto state = stateWith ({ { "ringFrequency", 200.0f }, { "amDepth", 40.0f }, { "limiterMode", 3.0f } });
    for (int round = 0; round < 2; ++round)
    {
        // In the second round no value differs from what is already loaded, so the full set can
        // only come from a deliberate announcement.
        p->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (ear.take(), everyIndex()) << "host restore " << round;
    }
    EXPECT_NEAR (getPlain (*p, "ringFrequency"), 200.0f, 0.01f);

    // A damaged block loads nothing and so announces nothing.
    p->setStateInformation (state.getData(), (int) state.getSize() / 2);
    EXPECT_TRUE (ear.take().empty());

    // The preset browser: an audition and its cancel.
    juce::TemporaryFile file (".tspreset");
    const auto preset = stateWith ({ { "ringFrequency", 880.0f } });
    ASSERT_TRUE (file.getFile().replaceWithData (preset.getData(), preset.getSize()));
    tessaran::presets::BrowsingSession session (*p);
    // The session begins before the audition, so cancel goes back to the 200 Hz restored above,
    // not to the default or to the 880 Hz in the file.
    session.begin();
    ASSERT_TRUE (session.audition (file.getFile()));
    EXPECT_EQ (ear.take(), everyIndex()) << "audition";
    EXPECT_TRUE (session.cancel());
    EXPECT_EQ (ear.take(), everyIndex()) << "cancel";
    EXPECT_NEAR (getPlain (*p, "ringFrequency"), 200.0f, 0.01f);
}

TEST (HostValueReport, EditsInitUndoDiceAndLearnedControllersReachTheWrapper)
{
    auto p = makeInstance (juce::AudioProcessor::wrapperType_LV2);
    p->prepareToPlay (48000.0, 256);
    // Attached after prepareToPlay, so the announcement made there is not collected.
    WrapperEar ear (*p);
    p->setMidiCcSlot (0, { 74, 0, p->learnableIndexOf ("amDepth"), false, false });

    juce::AudioBuffer<float> buffer (2, 256);
    auto controller = [&]
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 20), 0);
        buffer.clear();
        p->processBlock (buffer, midi);
    };

    // The order matters, since all steps share one processor: the edit gives init something to
    // reset, undo needs the init before it, and redo needs the undo.
    const std::vector<std::pair<const char*, std::function<void()>>> steps {
        { "edit", [&] { p->setParameterPlain ("ringFrequency", 200.0f); } },
        { "order swap", [&] { p->requestOrderSwap(); } },
        { "init", [&] { p->resetToInit(); } },
        { "undo", [&] { EXPECT_TRUE (p->performUndo()); } },
        { "redo", [&] { EXPECT_TRUE (p->performRedo()); } },
        { "dice", [&] { p->randomiseEffectsOrderLfosAndMatrix(); } },
        { "learned controller", controller },
    };
    for (const auto& [name, step] : steps)
    {
        ear.take();
        const auto before = allValues (*p);
        step();
        // Only changed parameters must have been heard; extra announcements are allowed here. A
        // step that changes nothing fails, as it would prove nothing.
        const auto changed = changedBetween (before, allValues (*p));
        EXPECT_FALSE (changed.empty()) << name;
        const auto heard = ear.take();
        for (int index : changed)
            EXPECT_EQ (heard.count (index), 1u) << name << ": " << p->getParameters()[index]->getName (64);
    }
}

TEST (HostValueReport, OtherFormatsHearOnlyRealChanges)
{
    // A VST3 wrapper turns what it hears into edits in the host's undo history: no announcements.
    for (auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        auto p = makeInstance (type);
        WrapperEar ear (*p);
        p->prepareToPlay (48000.0, 256);
        const auto state = stateWith ({ { "ringFrequency", 200.0f } });
        p->setStateInformation (state.getData(), (int) state.getSize());
        // The ear was attached before prepareToPlay, so an announcement from there would show up
        // here as extra indices.
        EXPECT_EQ (ear.take(), std::set<int> { p->parameters.getParameter ("ringFrequency")->getParameterIndex() });
    }
}

// Every value goes out again one at a time, each only once the previous one has surely been
// written alone (two of the host's blocks after it went), so that a host whose buffer holds a
// single value hears each; until each has gone once; then nothing more, and the timer only polls.
// An edit on the message thread goes out again the same way, and so does a learned controller's
// change on the audio thread; a host's own change there, before the block, is not sent back.
TEST (HostValueReport, EveryValueGoesOutAgainOneAtATimeUntilAllHaveGone)
{
    auto p = makeInstance (juce::AudioProcessor::wrapperType_LV2);
    WrapperEar ear (*p);
    p->prepareToPlay (48000.0, 256);
    EXPECT_EQ (ear.take(), everyIndex()); // at once, for a host with room for them all
    auto* report = TessaranProcessorTestAccess::hostValueReport (*p);
    ASSERT_NE (report, nullptr);
    EXPECT_FALSE (report->isIdle());

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    std::map<int, int> again;
    int blocks = 0, largest = 0, closest = 1 << 30, sinceLast = 0;
    const auto runFor = [&] (int count, size_t until = 0)
    {
        for (int b = 0; b < count && (until == 0 || again.size() < until); ++b)
        {
            buffer.clear();
            p->processBlock (buffer, midi);
            ++blocks;
            ++sinceLast;
            pumpMessages (6);
            const auto heard = ear.take();
            largest = std::max (largest, (int) heard.size());
            if (! heard.empty())
            {
                closest = std::min (closest, sinceLast);
                sinceLast = 0;
            }
            for (auto i : heard)
                ++again[i];
        }
    };
    runFor (4000, (size_t) P::numParameters);
    EXPECT_EQ ((int) again.size(), P::numParameters);
    EXPECT_GE (blocks, 2 * P::numParameters);
    runFor (20); // and nothing more
    for (const auto& [index, times] : again)
        EXPECT_EQ (times, 1) << p->getParameters()[index]->getName (64);
    EXPECT_EQ (largest, 1);
    EXPECT_GE (closest, 2);
    EXPECT_TRUE (report->isIdle());

    // An edit here: heard at once, then once more.
    again.clear();
    setPlain (*p, "ringMix", 40.0f);
    const auto ringMix = p->parameters.getParameter ("ringMix")->getParameterIndex();
    EXPECT_EQ (ear.take(), std::set<int> { ringMix });
    EXPECT_FALSE (report->isIdle());
    runFor (30);
    EXPECT_EQ (again, (std::map<int, int> { { ringMix, 1 } }));

    // The host's audio thread: a change of the host's own, written before the block, is heard at
    // once only (the wrapper does not even pass it on); a learned controller's, inside the block,
    // at once and then once more.
    auto* depth = p->parameters.getParameter ("amDepth");
    p->setMidiCcSlot (0, { 74, 0, p->learnableIndexOf ("amDepth"), false, false });
    const auto audioThread = [&] (float hostValue, int controller)
    {
        std::thread ([&] {
            juce::AudioBuffer<float> b (2, 256);
            juce::MidiBuffer m;
            b.clear();
            p->processBlock (b, m);
            if (hostValue >= 0.0f)
                depth->setValueNotifyingHost (hostValue);
            if (controller >= 0)
                m.addEvent (juce::MidiMessage::controllerEvent (1, 74, controller), 0);
            b.clear();
            p->processBlock (b, m);
        }).join();
    };
    runFor (5);
    again.clear();
    ear.take();
    audioThread (0.25f, -1);
    EXPECT_EQ (ear.take(), std::set<int> { depth->getParameterIndex() });
    runFor (30);
    EXPECT_TRUE (again.empty());
    EXPECT_TRUE (report->isIdle());

    audioThread (-1.0f, 100);
    EXPECT_NEAR (depth->getValue(), 100.0f / 127.0f, 1.0e-3f); // to the step
    EXPECT_EQ (ear.take(), std::set<int> { depth->getParameterIndex() });
    EXPECT_FALSE (report->isIdle());
    runFor (40);
    EXPECT_EQ (again, (std::map<int, int> { { depth->getParameterIndex(), 1 } }));
    EXPECT_TRUE (report->isIdle());
}

// Values the host may not have heard because other changes went with them (an editor drag in
// every block, say) wait until the traffic settles, and then each goes out again alone.
TEST (HostValueReport, AValueSentAmidOtherChangesGoesOutAgainAlone)
{
    auto p = makeInstance (juce::AudioProcessor::wrapperType_LV2);
    WrapperEar ear (*p);
    p->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const auto ringMix = p->parameters.getParameter ("ringMix")->getParameterIndex();
    std::map<int, int> alone;
    // A drag of ringMix in every block while the announcements are due: whatever goes with it is
    // not taken as heard.
    for (int b = 0; b < 200; ++b)
    {
        buffer.clear();
        p->processBlock (buffer, midi);
        setPlain (*p, "ringMix", (float) (b % 100));
        pumpMessages (6);
        const auto heard = ear.take();
        if (heard.size() == 1)
            ++alone[*heard.begin()];
    }
    EXPECT_TRUE (alone.empty() || (alone.size() == 1 && alone.count (ringMix) == 1));
    // Then quiet: every value, ringMix included, alone, once.
    for (int b = 0; b < 4000 && (int) alone.size() < P::numParameters; ++b)
    {
        buffer.clear();
        p->processBlock (buffer, midi);
        pumpMessages (6);
        const auto heard = ear.take();
        EXPECT_LE (heard.size(), 1u);
        for (auto i : heard)
            ++alone[i];
    }
    EXPECT_EQ ((int) alone.size(), P::numParameters);
}
