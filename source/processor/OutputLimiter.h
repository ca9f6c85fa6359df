#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tessaran
{
// Look-ahead limiter and clipper. Every mode delays by the same look-ahead L, so the latency the
// host sees never changes; the gain computer runs in every mode so a mode change starts from
// current state.
class OutputLimiter
{
public:
    static constexpr float ceiling = 0.96605f;   // -0.3 dBFS
    static constexpr float softKnee = 0.57963f;  // 0.6 x ceiling
    static constexpr float softRange = 0.38642f; // 0.4 x ceiling

    enum Mode { off = 0, transparent, punch, softClip, hardClip, saturate };

    static int lookAheadFor (double sampleRate) noexcept;

    void prepare (double sampleRate, int channelSlots);
    void reset() noexcept;
    // Forgets the gains it worked out and keeps the delayed samples: for a change of the path in
    // front of it, made in silence, whose gains would not fit what comes next.
    void resetGain() noexcept;
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int mode) noexcept;

    int getLookAhead() const noexcept { return lookAhead; }
    int getRingSize() const noexcept { return ringSize; }
    float getSmoothedGain() const noexcept { return smoothedGain; }
    double getRunningSum() const noexcept { return runningSum; }

private:
    struct Block
    {
        float* const* data;
        int channels, numSamples, window;
        double release;
    };
    template <int Mode>
    void run (const Block& block) noexcept;
    template <int Mode>
    static float shapeOutput (float y, float G) noexcept;
    static int samplesUnderCeiling (float* const* data, int channels, int start, int end) noexcept;
    template <int Mode>
    void delaySteadily (float* line, float* x, int count, int writeAt, float G) const noexcept;
    template <int Mode>
    void delayAndShape (float* line, float* x, int count, int writeAt, const float* gains) const noexcept;
    static void requiredGains (float* const* data, int channels, int start, int n, float* required) noexcept;

    double sampleRate = 44100.0;
    int lookAhead = 0;
    int ringSize = 0, mask = 0;
    std::vector<std::vector<float>> delayLines;
    int writePos = 0;
    // Sliding minimum of the required gains over the last L + 1 samples, in blocks of L + 1: the
    // minimum of the current block so far and the suffix minima of the block before. Branch-free
    // per sample, where a queue of increasing gains mispredicts on every noisy input.
    std::vector<float> blockGains, suffixMinima; // suffixMinima has one more entry: +inf
    int blockPos = 0;
    float blockMinimum = 1.0f;
    float slidingMinimum = 0.0f; // of the last sample; 0 until one is seen
    std::vector<float> averaging;
    double runningSum = 0.0;
    int averagingPos = 0, lastWindow = 0;
    int steadyRun = 0; // newest box-filter entries in a row that equal the smoothed gain
    bool minimaAllOnes = false; // blockGains and suffixMinima (but its +inf end) hold only 1s
    double releaseCoefficient[2] {}; // per-sample release for the punch mode and the others
    float smoothedGain = 1.0f;
    int lastMode = -1;
};
}
