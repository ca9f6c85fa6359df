#pragma once

// A second, plain implementation of the whole audio path, written from the written description of
// the effect: one sample and one channel at a time, the types the description gives each value,
// std:: maths only. It shares nothing with source/processor but the parameter layout (read through
// the processor's parameter tree), so a fault in a fast kernel cannot hide in both.
//
// Beside each output sample it carries a bound on how far a correct float implementation may
// stray from it (see ReferenceBounds.h): the comparison test allows exactly that much.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <vector>

namespace reference
{
// ---------------------------------------------------------------------------------------------
// Waveform bank

constexpr uint32_t ringSalt = 0x52494E47u;      // "RING"
constexpr uint32_t amplitudeSalt = 0x414D4F44u; // "AMOD"

float cycleNoise (int64_t k, int channel, uint32_t salt);
float carrierValue (int shape, float f, int64_t k, int channel, uint32_t salt);
float hardenShape (float value, float shape);
float lfoShapeValue (int shape, double f, float held, float from, float to);

// The sequential generator the LFOs and Wanders draw from (a 48-bit linear congruential step).
struct Random48
{
    int64_t seed = 0x5453494E;
    float nextFloat();
    float nextBipolar() { return 2.0f * nextFloat() - 1.0f; }
};

// ---------------------------------------------------------------------------------------------
// Effect stages

struct Smoother
{
    bool multiplicative = false;
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int remaining = 0, rampLength = 0;

    void reset (float value, int ramp);
    void setTarget (float newTarget);
    float next();
};

// One channel's carrier position.
struct Oscillator
{
    double phase = 0.0;
    int64_t cycles = 0;
};

// The signal of one channel through a stage: its samples and the bound of each.
struct Channel
{
    float* samples = nullptr;
    double* bounds = nullptr;
};

struct RingControls
{
    float frequency, fine; int wave; float phase, stereoPhase, feedback, shape, drive, spread, width, mix;
};

struct AmControls
{
    float frequency, depth; int wave; float phase, stereoPhase, bias, shape, drive, spread, width, mix;
};

struct RingStage
{
    double sampleRate = 44100.0;
    Oscillator osc[2];
    float memory[2] {};
    double memoryBound[2] {};
    Smoother frequency { true }, feedback, shape, spread;
    int64_t ambiguousSamples = 0; // carrier samples next to a jump of the shape
    int64_t drivenFeedbackSamples = 0; // samples through a loop that may amplify its own roundings

    void prepare (double rate);
    void clear();
    void process (Channel* channels, int numChannels, int count, const RingControls& c);
};

struct AmStage
{
    double sampleRate = 44100.0;
    Oscillator osc[2];
    Smoother frequency { true }, depth, bias, shape, spread;
    int64_t ambiguousSamples = 0;

    void prepare (double rate);
    void clear();
    void process (Channel* channels, int numChannels, int count, const AmControls& c);
};

struct Limiter
{
    static constexpr float C = 0.96605f, K = 0.57963f, R = 0.38642f;

    double sampleRate = 44100.0;
    int L = 0, size = 0, mask = 0;
    std::vector<std::vector<float>> lines;
    std::vector<std::vector<double>> lineBounds;
    int writePos = 0;
    std::vector<float> queueGain;
    std::vector<int64_t> queueStamp;
    std::vector<double> queueBound;
    int head = 0, tail = 0;
    int64_t counter = 0;
    std::vector<float> averaging;
    std::vector<double> averagingBound;
    double runningSum = 0.0;
    int averagingPos = 0, lastWindow = 0;
    float smoothed = 1.0f;
    double smoothedBound = 0.0;
    int lastMode = -1;

    void prepare (double rate);
    void reset();
    void process (Channel* channels, int numChannels, int count, int mode);
};

// ---------------------------------------------------------------------------------------------
// Modulation

struct LfoState
{
    double phase = 0.0;
    float held = 0.0f, from = 0.0f, to = 0.0f;
    double fade = 1.0;
    bool previousRetrigger = false, locked = false;
    bool hasLastCycle = false; // "none" apart from every real cycle, -1 included
    int64_t lastCycle = 0;
};

struct WanderState
{
    float current = 0.0f, target = 0.0f;
    double countdown = 0.0;
    bool previousRetrigger = false;
};

// ---------------------------------------------------------------------------------------------
// The processor

class Processor
{
public:
    // Reads its settings from the tree (the real processor's, so both see every change at once).
    explicit Processor (juce::AudioProcessorValueTreeState& tree);

    void prepare (double rate, int numChannels);
    void releaseResources();
    void requestReset() { resetPending = true; }

    // In place; bounds[ch][i] receives the allowed distance of output sample i of channel ch.
    void process (juce::AudioBuffer<float>& buffer, std::vector<double> (&bounds)[2], const juce::MidiBuffer& midi,
                  const juce::Optional<juce::AudioPlayHead::PositionInfo>& position);
    void processBypassed (juce::AudioBuffer<float>& buffer, std::vector<double> (&bounds)[2]);

    int latency() const { return limiter.L; }

    std::array<float, 12> sourceValues {};
    std::array<float, 22> modulatedValues {};

    // Samples whose carrier sat so close to a jump of its shape that either side is right.
    int64_t ambiguousCarrierSamples() const { return ring.ambiguousSamples + am.ambiguousSamples; }
    int64_t drivenFeedbackSamples() const { return ring.drivenFeedbackSamples; }

private:
    float raw (const std::atomic<float>* p) const { return p != nullptr ? p->load() : 0.0f; }
    void readTransport (int N, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position);
    float renderLfo (int i, int s, int m);
    void lfoReset (LfoState& st, float fade);
    float renderWander (int i, float rate, float feel, float smooth, float range, bool unipolar, bool retrigger,
                        float offset, int m);
    std::array<float, 22> applyMatrix();

    juce::AudioProcessorValueTreeState& tree;
    std::array<juce::RangedAudioParameter*, 22> targets {};
    std::array<std::atomic<float>*, 22> targetRaw {};
    std::array<std::array<std::atomic<float>*, 9>, 4> lfoRaw {}, wanderRaw {};
    std::array<std::array<std::atomic<float>*, 4>, 24> matrixRaw {};
    std::atomic<float>* ringWaveRaw = nullptr;
    std::atomic<float>* amWaveRaw = nullptr;
    std::atomic<float>* orderRaw = nullptr;
    std::atomic<float>* limiterRaw = nullptr;

    RingStage ring;
    AmStage am;
    Limiter limiter;
    std::array<LfoState, 4> lfos;
    std::array<WanderState, 4> wanders;
    Random48 random;

    double sampleRate = 44100.0;
    bool resetPending = false;
    double hostBpm = 120.0, hostPpq = 0.0, expectedNextPpq = std::numeric_limits<double>::quiet_NaN();
    bool hostPlaying = false, hostWasPlaying = false, hostPpqValid = false, transportRestarted = false;
    float modWheel = 0.0f, velocity = 0.0f, aftertouch = 0.0f, envelope = 0.0f;
};
}
