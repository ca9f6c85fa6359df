#pragma once

// The seeded cases of the reference comparison: every setting, input, host block cutting, MIDI
// stream and transport of a case follows from its index.

#include <juce_audio_processors/juce_audio_processors.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace reference::sweep
{
constexpr int numCases = 330;

enum class Input { noise, sine, impulses, silence, constant, nonFinite };
enum class Motion { none, stopped, playing, jumping, startStop };

struct Case
{
    explicit Case (int index);

    int index;
    double rate;
    int channels;
    std::vector<int> blocks;
    Input input;
    Motion motion;
    double bpm, startPpq;
    bool sendsBpm;
    std::string blockPattern;

    int totalSamples() const;
    int largestBlock() const;
    std::string describe() const;

    // phase 0: before prepareToPlay; phase 1: a few controls changed after it.
    void applySettings (juce::AudioProcessorValueTreeState& tree, int phase) const;
    void applyAutomation (juce::AudioProcessorValueTreeState& tree, int block) const;
    bool resetsBefore (int block) const;
    bool bypasses (int block) const;
    bool preparesAgainBefore (int block) const; // releaseResources, then prepareToPlay
    void fillInput (juce::AudioBuffer<float>& buffer, int start) const;
    juce::MidiBuffer midiFor (int block, int numSamples) const;
    // (source, destination) of every slot that acts.
    std::vector<std::pair<int, int>> activeRoutes (juce::AudioProcessorValueTreeState& tree) const;

private:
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
    void advance (int numSamples, double rate);

    const Case& owner;
    int block = 0;
    bool playing = false;
    double ppq = 0.0;
};
}
