#pragma once

// The seeded cases of the reference comparison: every setting, input, host block cutting, MIDI
// stream, transport and life cycle of a case follows from its index.

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace reference::sweep
{
constexpr int numCases = 330;

enum class Input { noise, sine, impulses, silence, constant, nonFinite };
enum class Motion { none, stopped, playing, jumping, startStop, withoutPosition, tempoChanges, hostile };
// What happens to the processor around the blocks: prepared once; never prepared; prepared again
// half-way at another rate; resources released half-way without a new prepare.
enum class Life { prepared, unprepared, preparedAgain, releasedOnly };
// Which of the ring's drive and feedback the settings start with.
enum class RingLoop { drivenFeedback, feedbackOnly, driveOnly, neither };

struct Case
{
    explicit Case (int index);

    int index;
    double rate, laterRate;
    int channels;
    std::vector<int> blocks;
    int announcedBlock; // what prepareToPlay is told: sometimes less than the largest block
    Input input;
    Motion motion;
    Life life;
    RingLoop ringLoop;
    int kernelWidth; // 0: the widest the processor has, 1: at most four lanes, 2: two lanes (and the
                     // stages' baseline copy)
    double bpm, startPpq;
    bool sendsBpm;
    std::string blockPattern;

    int totalSamples() const;
    int largestBlock() const;
    int halfWay() const { return (int) blocks.size() / 2; }
    double rateAt (int block) const { return life == Life::preparedAgain && block >= halfWay() ? laterRate : rate; }
    std::string describe (juce::AudioProcessorValueTreeState& tree) const;

    // phase 0: before prepareToPlay; phase 1: a few controls changed after it.
    void applySettings (juce::AudioProcessorValueTreeState& tree, int phase) const;
    void applyAutomation (juce::AudioProcessorValueTreeState& tree, int block) const;
    bool resetsBefore (int block) const;
    bool bypasses (int block) const;
    void fillInput (juce::AudioBuffer<float>& buffer, int start) const;
    juce::MidiBuffer midiFor (int block, int numSamples) const;
    // (source, destination) of every slot that acts.
    std::vector<std::pair<int, int>> activeRoutes (juce::AudioProcessorValueTreeState& tree) const;

private:
    double chancePerBlock (double usual) const;

    uint32_t seed;
    float amplitude[2], frequency[2], phase[2];
    int impulsePeriod;
    int nonFiniteFrom, nonFiniteTo;
};

// A host transport that moves as the blocks go by.
struct Transport : juce::AudioPlayHead
{
    explicit Transport (const Case& c);
    juce::Optional<PositionInfo> getPosition() const override;
    void advance (int numSamples);

    const Case& owner;
    int block = 0;
    bool playing = false;
    double ppq = 0.0, bpm = 120.0;
};
}
