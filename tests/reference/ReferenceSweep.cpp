/*
 * Builds numbered, repeatable test cases for an audio processor and plays the host around it. The
 * Case constructor draws the fixed choices from a generator seeded by the index; automation,
 * resets, bypass, MIDI and input then follow from the seed and a block or sample number, so a
 * repeated call gives the same answer. applySettings starts with stage 0, since later stages
 * change just a few controls. Transport holds the moving song position and is stepped with advance
 * once per block.
 */
#include "ReferenceSweep.h"

#include <cmath>
#include <algorithm>
#include <limits>
#include <random>
#include <sstream>

namespace reference::sweep
{
namespace
{
constexpr double pi = 3.14159265358979323846;

uint64_t mix (uint64_t z)
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A uniform value in [0, 1) from any number of integers.
double uniform (uint64_t a, uint64_t b = 0, uint64_t c = 0, uint64_t d = 0)
{
    // Each argument is folded in before the next hash, so their order matters. The shift leaves 53
    // bits, which a double holds exactly, and dividing by 2^53 keeps the result below 1.
    return (double) (mix (mix (mix (mix (a) ^ b) ^ c) ^ d) >> 11) / 9007199254740992.0;
}

// A normalised value that lands on either end of the range, and on the default (0 for the bipolar
// controls, where fast paths live), often enough to matter.
float normalisedValue (std::mt19937& rng, float defaultValue)
{
    // 0, 1 and the default get 15 percent each, leaving 55 percent for a uniform draw: u = 0.2
    // returns 1, u = 0.5 draws again.
    const double u = std::uniform_real_distribution<double> (0.0, 1.0) (rng);
    if (u < 0.15)
        return 0.0f;
    if (u < 0.30)
        return 1.0f;
    if (u < 0.45)
        return defaultValue;
    return (float) std::uniform_real_distribution<double> (0.0, 1.0) (rng);
}

void setNormalised (juce::RangedAudioParameter& p, float v)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost (v);
    p.endChangeGesture();
}

void setPlainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    // An unknown id yields a null pointer and is passed over; value is in the parameter's own
    // units.
    if (auto* p = tree.getParameter (id))
        setNormalised (*p, p->convertTo0to1 (value));
}

// Any parameter to a random value of its kind.
void randomise (juce::RangedAudioParameter& p, std::mt19937& rng)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&p))
    {
        const int n = choice->choices.size();
        setNormalised (p, p.convertTo0to1 ((float) std::uniform_int_distribution<int> (0, n - 1) (rng)));
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (&p) != nullptr)
    {
        setNormalised (p, std::uniform_int_distribution<int> (0, 1) (rng) == 1 ? 1.0f : 0.0f);
    }
    else
    {
        setNormalised (p, normalisedValue (rng, p.getDefaultValue()));
    }
}

// Keeps the processor's parameter order. applySettings and applyAutomation pick from the first 22
// and the first 98 entries by position, so reordering parameters changes what they touch.
std::vector<juce::RangedAudioParameter*> allParameters (juce::AudioProcessorValueTreeState& tree)
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* p : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            result.push_back (ranged);
    return result;
}

// describe indexes these three tables with enum values, so their order must follow the enums.
const char* const inputNames[] = { "noise", "sine", "impulses", "silence", "constant", "noise with NaN and Inf" };
const char* const motionNames[] = { "no position", "stopped", "playing", "playing with jumps", "starting and stopping",
                                    "playing without a song position", "playing with tempo changes",
                                    "playing with NaN, infinite and huge values" };
const char* const lifeNames[] = { "prepared", "never prepared", "prepared again half-way", "released half-way" };

float raw (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    return tree.getRawParameterValue (id)->load();
}
}

// The draws share one generator, so adding, removing or moving one changes the values drawn after
// it in existing cases. Choices taken from i itself give a coverage that random picks could not
// guarantee.
Case::Case (int i) : index (i), seed ((uint32_t) (0x7E55A000u + (uint32_t) i))
{
    std::mt19937 rng (seed);
    auto pick = [&] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng); };
    auto between = [&] (double a, double b) { return std::uniform_real_distribution<double> (a, b) (rng); };

    static const double rates[] = { 44100.0, 48000.0, 96000.0 };
    rate = rates[pick (3)];
    laterRate = rates[pick (3)];
    // Makes the second rate differ from the first one drawn: 48000 twice becomes 96000, and 96000
    // twice becomes 44100.
    if (laterRate == rate)
        laterRate = rate == 96000.0 ? 44100.0 : 96000.0;
    channels = pick (4) == 0 ? 1 : 2;
    // Of nine consecutive indices, one is unprepared, one prepared again, one released half-way
    // and six are plain.
    life = i % 9 == 0 ? Life::unprepared : i % 9 == 4 ? Life::preparedAgain : i % 9 == 7 ? Life::releasedOnly : Life::prepared;
    if (life == Life::unprepared)
        rate = 44100.0; // what an unprepared processor runs at
    // Twelve consecutive indices cover each pairing of the four loop kinds with the three kernel
    // widths.
    ringLoop = (RingLoop) (i % 4);
    kernelWidth = (i / 4) % 3;

    // Host block cuttings: fixed sizes, and irregular runs that include 0, 1 and odd lengths.
    static const int sizes[] = { 1, 7, 16, 100, 512, 2048 };
    const int pattern = pick (7);
    // One-sample blocks get a shorter run, 2500 to 3999 samples, as there each sample costs a
    // block.
    const int total = pattern == 0 ? 2500 + pick (1500) : 4000 + pick (8000);
    if (pattern < 6)
    {
        // The last block stays whole, so the run may pass total: 5000 samples in blocks of 2048
        // become 6144.
        for (int done = 0; done < total; done += sizes[pattern])
            blocks.push_back (sizes[pattern]);
        blockPattern = std::to_string (sizes[pattern]);
    }
    else
    {
        static const int irregular[] = { 0, 1, 3, 15, 16, 17, 31, 37, 64, 100, 255, 333, 1024, 1500 };
        for (int done = 0; done < total;)
        {
            blocks.push_back (irregular[pick (14)]);
            done += blocks.back();
        }
        blockPattern = "irregular";
    }
    // About one case in five announces a third of the largest block, such as 682 for 2048, so real
    // blocks exceed the announced size.
    announcedBlock = pick (5) == 0 ? std::max (1, largestBlock() / 3) : largestBlock();

    input = (Input) pick (6);
    motion = (Motion) pick (8);
    bpm = between (20.0, 400.0);
    if (pick (8) == 0)
        bpm = pick (2) == 0 ? 10.0 : 500.0; // outside what the processor takes: clamped
    sendsBpm = pick (6) != 0;
    startPpq = pick (4) == 0 ? 0.0 : between (-6.0, 200.0);

    for (int ch = 0; ch < 2; ++ch)
    {
        amplitude[ch] = (float) (pick (5) == 0 ? between (1.0, 2.5) : between (0.01, 1.0));
        frequency[ch] = (float) std::exp (between (std::log (20.0), std::log (0.45 * rate)));
        phase[ch] = (float) between (0.0, 2.0 * pi);
    }
    impulsePeriod = 50 + pick (3000);
    // The non-finite stretch starts in the first half of the planned run and lasts 1 to 400
    // samples, which leaves finite input after it.
    nonFiniteFrom = pick (std::max (1, total / 2));
    nonFiniteTo = nonFiniteFrom + 1 + pick (400);
}

int Case::totalSamples() const
{
    int n = 0;
    for (auto b : blocks)
        n += b;
    return n;
}

int Case::largestBlock() const
{
    // max_element needs at least one block, which the constructor's minimum run provides.
    return (int) std::max (16, *std::max_element (blocks.begin(), blocks.end()));
}

void Case::applySettings (juce::AudioProcessorValueTreeState& tree, int stage) const
{
    std::mt19937 rng (seed * 3u + (uint32_t) stage);
    auto params = allParameters (tree);
    if (stage == 0)
    {
        // One case in eight starts from the defaults and turns only a few controls, as a player
        // would: mostly no stereo phase, no spread and no routes, where the stages take shortcuts.
        const bool fewChanges = index % 8 == 6;
        if (fewChanges)
            for (int n = 0; n < 4; ++n)
                randomise (*params[(size_t) std::uniform_int_distribution<int> (0, (int) params.size() - 1) (rng)], rng);
        else
            for (auto* p : params)
                randomise (*p, rng);

        // Matrix slots mostly on with sources and destinations of every kind; some cases none.
        const bool noRoutes = index % 5 == 0 || fewChanges;
        // From here on, chosen settings overwrite the random pass, so this part must stay after
        // it.
        for (int slot = 0; slot < 24; ++slot)
            setPlainValue (tree, "mod" + juce::String (slot + 1) + "Enabled",
                           noRoutes ? 0.0f : (float) (std::uniform_int_distribution<int> (0, 9) (rng) < 6));

        // Every shape of both stages in both orders, and every limiter mode.
        setPlainValue (tree, "ringWave", (float) (index % 11));
        // Adding index / 22 shifts the AM wave against the ring wave every 22 cases, so indices 0
        // to 241 meet each combination of ring wave, AM wave and order once. Index 25 gives ring
        // wave 3, AM wave 4 and order 0.
        setPlainValue (tree, "amWave", (float) ((index / 22 + index) % 11));
        setPlainValue (tree, "effectOrder", (float) ((index / 11) % 2));
        setPlainValue (tree, "limiterMode", (float) std::uniform_int_distribution<int> (0, 5) (rng));

        // Some cases: four Sine LFOs, only the first locked to the transport (the sines of several
        // free LFOs in one pass, beside one that follows the song position).
        if (index % 16 == 9)
            for (int l = 0; l < 4; ++l)
            {
                setPlainValue (tree, "lfo" + juce::String (l + 1) + "Wave", 0.0f);
                setPlainValue (tree, "lfo" + juce::String (l + 1) + "Sync", l == 0 ? 1.0f : 0.0f);
            }

        // A driven feedback loop amplifies its own roundings: the others keep the bounds tight.
        if (ringLoop == RingLoop::feedbackOnly || ringLoop == RingLoop::neither)
            setPlainValue (tree, "ringDrive", 0.0f);
        if (ringLoop == RingLoop::driveOnly || ringLoop == RingLoop::neither)
            setPlainValue (tree, "ringFeedback", 0.0f);
    }
    else
    {
        // Later stages make five picks among the first 22 parameters and leave the rest as it
        // stood.
        for (int n = 0; n < 5; ++n)
            randomise (*params[(size_t) std::uniform_int_distribution<int> (0, 21) (rng)], rng);
    }
}

double Case::chancePerBlock (double usual) const
{
    // About as often per second of audio whatever the cutting: rarer for the tiny blocks, more often
    // for the few long ones.
    const double blockLength = (double) totalSamples() / (double) blocks.size();
    // For usual = 0.1, blocks of 16 give 0.016 and blocks of 100 give 0.1, while 2048 would give
    // 2.05 and is held at 0.5.
    return std::clamp (usual * blockLength / 100.0, 0.001, 0.5);
}

void Case::applyAutomation (juce::AudioProcessorValueTreeState& tree, int block) const
{
    // Block 0 keeps the settings it starts with. The decision and the changes both derive from
    // seed and block, so two trees given the same calls change alike.
    if (block == 0 || uniform (seed, 1, (uint64_t) block) >= chancePerBlock (0.1))
        return;
    std::mt19937 rng (seed ^ (uint32_t) (block * 7919));
    auto params = allParameters (tree);
    const int count = 1 + std::uniform_int_distribution<int> (0, 3) (rng);
    for (int n = 0; n < count; ++n)
    {
        // Mostly the modulated destinations and the generators; sometimes anything.
        const int range = std::uniform_int_distribution<int> (0, 3) (rng) == 0 ? (int) params.size() : 98;
        // Three times in four the pick is limited to the first 98 parameters, so there must be at
        // least that many.
        randomise (*params[(size_t) std::uniform_int_distribution<int> (0, range - 1) (rng)], rng);
    }
}

bool Case::resetsBefore (int block) const
{
    return block > 0 && uniform (seed, 2, (uint64_t) block) < chancePerBlock (0.02);
}

bool Case::bypasses (int block) const
{
    return uniform (seed, 8, (uint64_t) block) < chancePerBlock (0.03);
}

void Case::fillInput (juce::AudioBuffer<float>& buffer, int start) const
{
    // n below is the position in the whole run, so the signal doesn't depend on how it is cut into
    // blocks. amplitude, frequency and phase are filled for two channels, the most a buffer may
    // have.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float a = amplitude[ch];
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const int n = start + i;
            const float noise = (float) (2.0 * uniform (seed, 3 + (uint64_t) ch, (uint64_t) n) - 1.0) * a;
            float x = 0.0f;
            switch (input)
            {
                case Input::noise: x = noise; break;
                case Input::sine: x = a * (float) std::sin (2.0 * pi * frequency[ch] * n / rate + phase[ch]); break;
                // The sign alternates: with a period of 100, n = 0 gives a, 100 gives -a and 200
                // gives a.
                case Input::impulses: x = n % impulsePeriod == 0 ? ((n / impulsePeriod) % 2 == 0 ? a : -a) : 0.0f; break;
                case Input::silence: x = 0.0f; break;
                case Input::constant: x = ch == 0 ? a : -a; break;
                case Input::nonFinite:
                {
                    x = noise;
                    if (n >= nonFiniteFrom && n < nonFiniteTo)
                    {
                        // The kinds rotate with the sample and are offset by channel: at n = 600,
                        // channel 0 holds NaN and channel 1 plus infinity.
                        const int kind = (n + ch) % 3;
                        x = kind == 0 ? std::numeric_limits<float>::quiet_NaN()
                                      : kind == 1 ? std::numeric_limits<float>::infinity()
                                                  : -std::numeric_limits<float>::infinity();
                    }
                    break;
                }
            }
            buffer.setSample (ch, i, x);
        }
    }
}

juce::MidiBuffer Case::midiFor (int block, int numSamples) const
{
    juce::MidiBuffer midi;
    if (uniform (seed, 4, (uint64_t) block) >= chancePerBlock (0.3))
        return midi;
    std::mt19937 rng (seed ^ (uint32_t) (block * 104729 + 17));
    auto pick = [&] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng); };
    const int count = 1 + pick (4);
    for (int e = 0; e < count; ++e)
    {
        const int channel = 1 + pick (16);
        const int value = pick (128);
        juce::MidiMessage m;
        switch (pick (7))
        {
            case 0: m = juce::MidiMessage::controllerEvent (channel, 1, value); break;
            case 1: m = juce::MidiMessage::noteOn (channel, pick (128), (juce::uint8) value); break; // 0 included
            case 2: m = juce::MidiMessage::noteOff (channel, pick (128), (juce::uint8) value); break;
            case 3: m = juce::MidiMessage::aftertouchChange (channel, pick (128), value); break;
            case 4: m = juce::MidiMessage::channelPressureChange (channel, value); break;
            case 5: m = juce::MidiMessage::pitchWheel (channel, pick (16384)); break;
            default: m = juce::MidiMessage::controllerEvent (channel, 2 + pick (100), value); break;
        }
        midi.addEvent (m, numSamples > 0 ? pick (numSamples) : 0); // an empty block may carry MIDI too
    }
    return midi;
}

std::vector<std::pair<int, int>> Case::activeRoutes (juce::AudioProcessorValueTreeState& tree) const
{
    std::vector<std::pair<int, int>> routes;
    for (int slot = 1; slot <= 24; ++slot)
    {
        const auto value = [&] (const char* suffix) { return tree.getRawParameterValue ("mod" + juce::String (slot) + suffix)->load(); };
        const int source = (int) value ("Source"), destination = (int) value ("Destination");
        // A source outside 1 to 12 or a destination outside 1 to 22 makes no route, even in an
        // enabled slot; duplicates are kept, in slot order.
        if (value ("Enabled") > 0.5f && source >= 1 && source <= 12 && destination >= 1 && destination <= 22)
            routes.emplace_back (source, destination);
    }
    return routes;
}

std::string Case::describe (juce::AudioProcessorValueTreeState& tree) const
{
    // Wave, order, limiter and ring values are read from the tree now, so the text fits the moment
    // of the call, not the start of the case.
    std::ostringstream s;
    s << rate << " Hz, " << (channels == 1 ? "mono" : "stereo") << ", blocks of " << blockPattern << ", "
      << lifeNames[(int) life] << ", kernels " << (kernelWidth == 0 ? "widest" : kernelWidth == 1 ? "4 lanes" : "2 lanes")
      << "; now: ring wave " << raw (tree, "ringWave") << ", AM wave " << raw (tree, "amWave") << ", order "
      << raw (tree, "effectOrder") << ", limiter mode " << raw (tree, "limiterMode") << ", ring drive "
      << raw (tree, "ringDrive") << " dB, feedback " << raw (tree, "ringFeedback") << " %; input "
      << inputNames[(int) input] << ", transport " << motionNames[(int) motion] << " at " << bpm << " BPM"
      << (sendsBpm ? "" : " (not sent)") << ", " << totalSamples() << " samples";
    return s.str();
}

// -------------------------------------------------------------------------------------------------

Transport::Transport (const Case& c) : owner (c)
{
    playing = c.motion != Motion::none && c.motion != Motion::stopped;
    ppq = c.startPpq;
    bpm = c.bpm;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Transport::getPosition() const
{
    // An empty result stands for a host that gives no position at all; sendsBpm and
    // withoutPosition leave out a single field instead.
    if (owner.motion == Motion::none)
        return {};
    PositionInfo info;
    if (owner.sendsBpm)
        info.setBpm (bpm);
    info.setIsPlaying (playing);
    if (owner.motion != Motion::withoutPosition)
        info.setPpqPosition (ppq);
    if (owner.motion == Motion::hostile)
    {
        // Now and then a value no host should send: the processor ignores it.
        const double u = uniform (owner.index, 9, (uint64_t) block);
        // These overwrite fields set above, so they come last; ppq and bpm themselves stay intact.
        // The draw depends on the block number, so repeated queries within a block agree.
        if (u < 0.05)
            info.setBpm (std::numeric_limits<double>::quiet_NaN());
        else if (u < 0.10)
            info.setPpqPosition (std::numeric_limits<double>::infinity());
        else if (u < 0.15)
            info.setPpqPosition (1.0e13);
        else if (u < 0.20)
            info.setPpqPosition (std::numeric_limits<double>::quiet_NaN());
    }
    return info;
}

void Transport::advance (int numSamples)
{
    // The position moves at the clamped tempo, so a bpm of 500 advances as 400. At 120 BPM and
    // 48000 Hz, 24000 samples are one beat. rateAt is asked about the block just played, so
    // ++block must come after.
    if (playing)
        ppq += std::clamp (bpm, 20.0, 400.0) / 60.0 * numSamples / owner.rateAt (block);
    ++block;
    // The draw uses the new block number, so a jump, start, stop or tempo change takes hold from
    // the next block.
    const double u = uniform (owner.index, 5, (uint64_t) block);
    if (owner.motion == Motion::jumping && u < 0.05)
    {
        // Loops back and nudges, some under the 1/8 beat the processor lets pass, some over.
        static const double jumps[] = { -3.75, 0.1, -0.1, 0.13, -0.13, 0.3, -0.45, 7.0 };
        ppq += jumps[(size_t) (uniform (owner.index, 6, (uint64_t) block) * 8.0)];
    }
    if (owner.motion == Motion::startStop && u < 0.05)
        playing = ! playing;
    if (owner.motion == Motion::tempoChanges && u < 0.1)
        bpm = std::clamp (bpm * (0.8 + 0.4 * uniform (owner.index, 10, (uint64_t) block)), 20.0, 400.0);
}
}
