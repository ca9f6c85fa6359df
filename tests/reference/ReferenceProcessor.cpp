/*
 * Renders a block in place and fills in the error bound of each output sample. The control loop
 * computes the sources, passes them through the matrix, and runs the two stages and the master mix
 * with the resulting values. The limiter then delays the finished mix, so the dry copy needs no
 * delay of its own. Call prepare before the first block. Generators, envelope, transport and stage
 * states carry over from block to block, and the control grid starts anew at each buffer, so the
 * way audio is split into buffers affects the result.
 */
#include "Reference.h"

#include <algorithm>
#include <cmath>

// The block: MIDI, transport, control blocks of 16 samples (sources, matrix, stages in order,
// master section), then the limiter over the whole block.
namespace reference
{
// Defined in ReferenceModulation.cpp and declared here rather than in the header, so both
// signatures must change together.
double wanderBeats (int period);

namespace
{
// The order is a contract: it gives the indices of v in process and, counted from 1, the matrix
// destinations.
const char* const targetIDs[22] = { "ringFrequency", "ringFine", "ringPhase", "ringStereoPhase", "ringFeedback",
                                    "ringShape", "ringDrive", "ringSpread", "ringWidth", "ringMix",
                                    "amFrequency", "amDepth", "amPhase", "amStereoPhase", "amBias", "amShape",
                                    "amDrive", "amSpread", "amWidth", "amMix", "masterMix", "masterOutput" };
// renderLfo reads these by position, p[0] to p[8].
const char* const lfoSuffixes[9] = { "Wave", "Rate", "Sync", "Division", "Phase", "Unipolar", "Retrigger", "Fade", "Offset" };
// process reads these by position when it calls renderWander.
const char* const wanderSuffixes[9] = { "Rate", "Sync", "Division", "Feel", "Smooth", "Range", "Unipolar", "Retrigger", "Offset" };
const char* const matrixSuffixes[4] = { "Enabled", "Source", "Destination", "Depth" };

// Parameter names count from 1: "lfo", 0 and "Rate" give "lfo1Rate".
juce::String numbered (const char* prefix, int index, const char* suffix)
{
    return juce::String (prefix) + juce::String (index + 1) + suffix;
}
}

// Looks all parameters up once and keeps the pointers, so the tree must outlive this object. An ID
// the tree does not know yields null, which later reads as 0.
Processor::Processor (juce::AudioProcessorValueTreeState& t) : tree (t)
{
    for (size_t k = 0; k < 22; ++k)
    {
        targets[k] = tree.getParameter (targetIDs[k]);
        targetRaw[k] = tree.getRawParameterValue (targetIDs[k]);
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 9; ++j)
        {
            lfoRaw[(size_t) i][(size_t) j] = tree.getRawParameterValue (numbered ("lfo", i, lfoSuffixes[j]));
            wanderRaw[(size_t) i][(size_t) j] = tree.getRawParameterValue (numbered ("wander", i, wanderSuffixes[j]));
        }
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 4; ++j)
            matrixRaw[(size_t) i][(size_t) j] = tree.getRawParameterValue (numbered ("mod", i, matrixSuffixes[j]));
    ringWaveRaw = tree.getRawParameterValue ("ringWave");
    amWaveRaw = tree.getRawParameterValue ("amWave");
    orderRaw = tree.getRawParameterValue ("effectOrder");
    limiterRaw = tree.getRawParameterValue ("limiterMode");
    // Until the first control block has run, the unmodulated settings are shown.
    for (size_t k = 0; k < 22; ++k)
        modulatedValues[k] = targets[k] != nullptr ? targets[k]->getValue() : 0.0f;
}

// The channel count is not needed, as the state is laid out for two channels. Tempo, mod wheel,
// velocity, aftertouch and the random generator keep their values, so a second prepare does not
// repeat the same random sequence.
void Processor::prepare (double rate, int)
{
    sampleRate = rate;
    ring.prepare (rate);
    am.prepare (rate);
    limiter.prepare (rate);
    lfos = {};
    wanders = {};
    hostPlaying = hostWasPlaying = hostPpqValid = false;
    hostPpq = 0.0;
    // Not a number stands for "no prediction" and keeps the next block from being taken for a
    // jump.
    expectedNextPpq = std::numeric_limits<double>::quiet_NaN();
    envelope = 0.0f;
}

// Silences the audio path only; LFOs, Wanders and transport keep their state.
void Processor::releaseResources()
{
    ring.clear();
    am.clear();
    limiter.reset();
}

// Called once for each block that has samples, before the control blocks use the transport.
void Processor::readTransport (int N, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    // A restart is seen by the first control block only, since process clears the flag afterwards;
    // otherwise one start would retrigger in each control block.
    transportRestarted = false;
    hostPpqValid = false;
    hostWasPlaying = hostPlaying;
    if (! position.hasValue())
    {
        // Tempo and play state keep their last values, but without a valid position synced LFOs
        // run free at that tempo.
        expectedNextPpq = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    // A host's tempo that is not a number is ignored, and so is a position that is not finite or
    // beyond any song: no host means them.
    if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm))
        hostBpm = std::clamp (*bpm, 20.0, 400.0);
    hostPlaying = position->getIsPlaying();
    if (hostPlaying && ! hostWasPlaying)
        transportRestarted = true;
    if (const auto ppq = position->getPpqPosition(); ppq && std::isfinite (*ppq) && std::abs (*ppq) < 1.0e12)
    {
        hostPpq = *ppq;
        hostPpqValid = true;
        if (hostPlaying)
        {
            // A loop or a seek counts as a restart, while up to an eighth of a beat is tolerated
            // as the host's inaccuracy.
            if (std::isfinite (expectedNextPpq) && std::abs (*ppq - expectedNextPpq) > 0.125)
                transportRestarted = true;
            // Where the next block should begin: 480 samples at 120 bpm and 48000 Hz add 0.02
            // beats.
            expectedNextPpq = *ppq + (hostBpm / 60.0) * N / sampleRate;
        }
        else
        {
            expectedNextPpq = std::numeric_limits<double>::quiet_NaN();
        }
    }
    else
    {
        expectedNextPpq = std::numeric_limits<double>::quiet_NaN();
    }
}

// Bypassed: the input through the limiter's delay alone, so the latency stays the same.
void Processor::processBypassed (juce::AudioBuffer<float>& buffer, std::vector<double> (&bounds)[2])
{
    juce::ScopedNoDenormals noDenormals;
    const int c = std::min (buffer.getNumChannels(), 2);
    const int N = buffer.getNumSamples();
    Channel channels[2];
    for (int ch = 0; ch < c; ++ch)
    {
        for (int i = 0; i < N; ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                buffer.setSample (ch, i, 0.0f);
        // Both implementations get the same input, so there is no doubt in it yet.
        bounds[ch].assign ((size_t) N, 0.0);
        channels[ch] = { buffer.getWritePointer (ch), bounds[ch].data() };
    }
    // Mode 0 returns the delayed samples unchanged, while the limiter's gain state goes on
    // following the input. LFOs, Wanders and transport stand still.
    limiter.process (channels, c, N, 0);
}

void Processor::process (juce::AudioBuffer<float>& buffer, std::vector<double> (&bounds)[2], const juce::MidiBuffer& midi,
                         const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    // 1. Denormals are flushed for the whole block.
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumChannels();
    const int N = buffer.getNumSamples();
    // Channels beyond the second are left untouched.
    const int c = std::min (n, 2);

    // 2. A pending reset clears the oscillators and the feedback memory, not the smoothers.
    if (resetPending)
    {
        // Cleared here rather than in requestReset, so the states change only between blocks.
        resetPending = false;
        ring.clear();
        am.clear();
    }

    // Non-finite input enters as silence, so it cannot live on in any running state.
    for (int ch = 0; ch < c; ++ch)
        for (int i = 0; i < N; ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                buffer.setSample (ch, i, 0.0f);

    // 4. The dry copy.
    std::vector<std::vector<float>> dry ((size_t) c);
    for (int ch = 0; ch < c; ++ch)
    {
        // Taken after the clean-up above, so the dry path is finite too.
        dry[(size_t) ch].assign (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + N);
        bounds[ch].assign ((size_t) N, 0.0);
    }

    // 5. MIDI: the modulation inputs (no controller mappings in this reference).
    for (const auto event : midi)
    {
        // Event times are ignored: the last value of each kind holds for the whole block.
        const auto m = event.getMessage();
        // A note-on with velocity 0 counts as a note-off and leaves velocity alone. Both kinds of
        // aftertouch write the same value, whatever the note.
        if (m.isController() && m.getControllerNumber() == 1)
            modWheel = (float) m.getControllerValue() / 127.0f;
        else if (m.isNoteOn (false))
            velocity = (float) m.getVelocity() / 127.0f;
        else if (m.isAftertouch())
            aftertouch = (float) m.getAfterTouchValue() / 127.0f;
        else if (m.isChannelPressure())
            aftertouch = (float) m.getChannelPressureValue() / 127.0f;
    }

    // 6, 7. An empty block leaves the transport to the next block with samples.
    if (N > 0)
        readTransport (N, position);
    // Waves and order are read once and hold for the block, unlike the matrix and generator
    // settings, which are read in each control block.
    const int ringWave = (int) raw (ringWaveRaw);
    const int amWave = (int) raw (amWaveRaw);
    const int order = (int) raw (orderRaw);

    // 8. Control blocks.
    for (int s = 0; s < N; s += 16)
    {
        // The last control block may be shorter: 100 samples make six of 16 and one of 4.
        const int m = std::min (16, N - s);

        // a. Input envelope.
        float peak = 0.0f;
        // Measured on the dry copy, because earlier control blocks have no say in it and the
        // stages overwrite the buffer.
        for (int ch = 0; ch < c; ++ch)
            for (int i = s; i < s + m; ++i)
                peak = std::max (peak, std::abs (dry[(size_t) ch][(size_t) i]));
        const float k = peak > envelope ? 0.45f : 0.08f;
        // One step for each control block whatever its length, rising faster than it falls: from 0
        // a full-scale peak gives 0.45, then 0.6975, and silence after that 0.6417.
        envelope += (std::min (1.0f, peak) - envelope) * k;

        // b-d. Sources.
        for (int i = 0; i < 4; ++i)
            sourceValues[(size_t) i] = renderLfo (i, s, m);
        // Must follow the LFOs, since both draw from the same generator.
        for (int i = 0; i < 4; ++i)
        {
            const auto& p = wanderRaw[(size_t) i];
            const bool sync = raw (p[1]) > 0.5f;
            // Sync takes only the rate from the tempo; unlike an LFO, a Wander is not tied to the
            // song position.
            const float rate = sync ? (float) ((hostBpm / 60.0) / wanderBeats ((int) raw (p[2]))) : raw (p[0]);
            sourceValues[(size_t) (4 + i)] = renderWander (i, rate, raw (p[3]) / 100.0f, raw (p[4]) / 100.0f,
                                                           raw (p[5]) / 100.0f, raw (p[6]) > 0.5f, raw (p[7]) > 0.5f,
                                                           raw (p[8]) / 100.0f, m);
        }
        // These indices are the matrix sources 9 to 12.
        sourceValues[8] = modWheel;
        sourceValues[9] = velocity;
        sourceValues[10] = aftertouch;
        sourceValues[11] = envelope;

        // e. Matrix.
        const auto v = applyMatrix();

        // f. The stages, in order, in place.
        Channel channels[2];
        // The pointers start at s, so the stages count from 0 within the control block.
        for (int ch = 0; ch < c; ++ch)
            channels[ch] = { buffer.getWritePointer (ch) + s, bounds[ch].data() + s };
        // Percentages become fractions here; frequency, fine tuning, phases, drive and spread stay
        // in the units of their parameters.
        const RingControls ringControls { v[0], v[1], ringWave, v[2], v[3], v[4] / 100.0f, v[5] / 100.0f, v[6],
                                          v[7], v[8] / 100.0f, v[9] / 100.0f };
        const AmControls amControls { v[10], v[11] / 100.0f, amWave, v[12], v[13], v[14] / 100.0f, v[15] / 100.0f,
                                      v[16], v[17], v[18] / 100.0f, v[19] / 100.0f };
        if (c > 0)
        {
            // The second stage works on the output and bounds the first has left in the buffer.
            if (order == 1)
            {
                am.process (channels, c, m, amControls);
                ring.process (channels, c, m, ringControls);
            }
            else
            {
                ring.process (channels, c, m, ringControls);
                am.process (channels, c, m, amControls);
            }
        }

        // g. Master mix (linear) and output gain.
        const float mix = v[20] / 100.0f;
        // The bottom of the range means true silence, not a gain of 0.00001; -20 dB gives 0.1.
        const float gain = v[21] <= -100.0f ? 0.0f : std::pow (10.0f, v[21] / 20.0f);
        for (int ch = 0; ch < (n == 1 ? 1 : c); ++ch)
        {
            for (int i = s; i < s + m; ++i)
            {
                const float wet = buffer.getSample (ch, i);
                const float d = dry[(size_t) ch][(size_t) i];
                // With mix 0 the wet part vanishes and the dry sample passes with only the gain.
                const float out = ((wet - d) * mix + d) * gain;
                buffer.setSample (ch, i, out);
                auto& e = bounds[ch][(size_t) i];
                // The dry sample is exact, so only the wet share carries its bound on; the second
                // term allows for the roundings of the mix.
                e = gain * mix * e + 4.0 * (1.0 / 16777216.0) * gain * (std::abs (wet) + 2.0 * std::abs (d));
            }
        }

        // h.
        transportRestarted = false;
    }

    // 9. The limiter over the whole block.
    Channel channels[2];
    for (int ch = 0; ch < c; ++ch)
        channels[ch] = { buffer.getWritePointer (ch), bounds[ch].data() };
    // The limiter comes after the output gain, so raising that gain drives it harder. An empty
    // block returns at once.
    limiter.process (channels, c, N, (int) raw (limiterRaw));
}
}
