#include "PluginProcessor.h"

#include <cmath>

#include "StageCommon.h"
#include "WaveformBank.h"

using tessaran::fastFloor;

float TessaranAudioProcessor::nextRandomBipolar() noexcept
{
    return 2.0f * audioRandom.nextFloat() - 1.0f;
}

void TessaranAudioProcessor::lfoReset (LfoState& state, float fadeSeconds)
{
    state.fade = fadeSeconds <= 0.0f ? 1.0 : 0.0;
    state.held = nextRandomBipolar();
    state.from = nextRandomBipolar();
    state.to = nextRandomBipolar();
    state.hasLastCycle = false;
}

void TessaranAudioProcessor::refreshSourceSettings() noexcept
{
    for (size_t i = 0; i < (size_t) numLfos; ++i)
    {
        const auto& raw = lfoRaw[i];
        auto& l = lfoSettings[i];
        l.wave = (int) readRaw (raw[0]);
        l.rate = (double) readRaw (raw[1]);
        l.sync = readRaw (raw[2]) > 0.5f;
        l.beats = tessaran::lfoDivisionBeats ((int) readRaw (raw[3]));
        l.phaseOffset = (double) readRaw (raw[4]) / 360.0;
        l.unipolar = readRaw (raw[5]) > 0.5f;
        l.retrigger = readRaw (raw[6]) > 0.5f;
        l.fadeSeconds = readRaw (raw[7]);
        l.offset = readRaw (raw[8]) / 100.0f;
    }
    for (size_t i = 0; i < (size_t) numWanders; ++i)
    {
        const auto& raw = wanderRaw[i];
        auto& w = wanderSettings[i];
        w.rate = readRaw (raw[0]);
        w.sync = readRaw (raw[1]) > 0.5f;
        w.periodBeats = tessaran::wanderPeriodBeats ((int) readRaw (raw[2]));
        w.feel = readRaw (raw[3]) / 100.0f;
        w.smooth = readRaw (raw[4]) / 100.0f;
        w.range = readRaw (raw[5]) / 100.0f;
        w.unipolar = readRaw (raw[6]) > 0.5f;
        w.retrigger = readRaw (raw[7]) > 0.5f;
        w.offset = readRaw (raw[8]) / 100.0f;
    }
}

float TessaranAudioProcessor::renderLfo (int index, double q, int m)
{
    if (sourceWatcher.takeChange())
        refreshSourceSettings();
    auto& st = lfos[(size_t) index];
    const auto& settings = lfoSettings[(size_t) index];

    const int wave = settings.wave;
    const bool sync = settings.sync;
    const double beats = settings.beats;
    const bool unipolar = settings.unipolar;
    const bool retrigger = settings.retrigger;
    const float fadeSeconds = settings.fadeSeconds;
    const float offset = settings.offset;
    const double phaseOffset = settings.phaseOffset;
    const bool event = retrigger && (! st.previousRetrigger || transportRestarted);

    double f;
    const bool lockedNow = sync && hostPlaying && hostPpqValid;
    if (lockedNow)
    {
        if (event || ! st.locked)
        {
            st.locked = true;
            lfoReset (st, fadeSeconds);
        }
        const double cycles = q / beats;
        const double x = phaseOffset + cycles;
        const auto k = (int64_t) fastFloor (x);
        if (! st.hasLastCycle || k != st.lastCycle)
        {
            if (st.hasLastCycle)
            {
                st.held = nextRandomBipolar();
                st.from = st.to;
                st.to = nextRandomBipolar();
            }
            st.lastCycle = k;
            st.hasLastCycle = true;
        }
        st.phase = cycles - fastFloor (cycles);
        f = x - (double) k;
    }
    else
    {
        st.locked = false;
        if (event)
        {
            st.phase = 0.0;
            lfoReset (st, fadeSeconds);
        }
        const double x = phaseOffset + st.phase;
        f = x - fastFloor (x);
    }

    st.previousRetrigger = retrigger;

    const float v = tessaran::lfoShapeValue (wave, f, st.held, st.from, st.to);

    double gain = 1.0;
    if (fadeSeconds > 0.0f && st.fade < 1.0)
    {
        // A host that reports a position while stopped holds the fade where it is.
        if (! (hostPpqValid && ! hostPlaying))
            st.fade = juce::jmin (1.0, st.fade + m / ((double) fadeSeconds * sampleRate));
        gain = st.fade;
    }

    if (! lockedNow)
    {
        const double rate = sync ? (hostBpm / 60.0) / beats : settings.rate;
        const double r = juce::jlimit (0.0001, 250.0, rate);
        const double next = st.phase + r * m / sampleRate;
        const double wholeCycles = fastFloor (next);
        if (wholeCycles != fastFloor (st.phase))
        {
            st.held = nextRandomBipolar();
            st.from = st.to;
            st.to = nextRandomBipolar();
        }
        st.phase = next - wholeCycles;
    }

    const float u = unipolar ? (v + 1.0f) * 0.5f : v;
    const float out = (float) (u * gain + offset); // the fade gain is a double: one rounding
    return unipolar ? juce::jlimit (0.0f, 1.0f, out) : juce::jlimit (-1.0f, 1.0f, out);
}

float TessaranAudioProcessor::renderWander (int index, float rateHz, float feel, float smooth, float range,
                                            bool unipolar, bool retrigger, float offset, int numSamples)
{
    auto& st = wanders[(size_t) index];

    if (retrigger && (! st.previousRetrigger || transportRestarted))
        st.countdown = 0.0;
    st.previousRetrigger = retrigger;

    const double r = juce::jlimit (0.00005, 250.0, (double) rateHz);
    const double period = sampleRate / r;
    st.countdown -= numSamples;

    const float feelClamped = juce::jlimit (0.0f, 1.0f, feel);
    while (st.countdown <= 0.0)
    {
        st.countdown += period;
        const float d = nextRandomBipolar();
        st.target = juce::jlimit (-1.0f, 1.0f, st.target + d * feelClamped * 1.5f); // in this order, to the last bit
    }

    // The glide factor only changes with Smooth, the block length or the rate.
    auto& glide = wanderGlides[(size_t) index];
    const double smoothClamped = (double) juce::jlimit (0.0f, 1.0f, smooth);
    if (smoothClamped != glide.smooth || (double) numSamples != glide.samples || sampleRate != glide.rate)
    {
        const double a = juce::square (smoothClamped);
        const double tau = 2.5 * a + 0.001;
        glide = { smoothClamped, (double) numSamples, sampleRate, std::exp (-numSamples / (tau * sampleRate)) };
    }
    const double k = glide.k;
    st.current = (float) (st.current + (st.target - st.current) * (1.0 - k));

    const float u = unipolar ? (st.current + 1.0f) * 0.5f : st.current;
    const float out = u * juce::jlimit (0.0f, 1.0f, range) + offset;
    return unipolar ? juce::jlimit (0.0f, 1.0f, out) : juce::jlimit (-1.0f, 1.0f, out);
}

void TessaranAudioProcessor::rebuildMatrixRoutes() noexcept
{
    numMatrixRoutes = 0;
    routeTouches.fill (false);
    for (const auto& slot : matrixRaw)
    {
        if (readRaw (slot[0]) <= 0.5f)
            continue;
        const int source = (int) readRaw (slot[1]);
        const int destination = (int) readRaw (slot[2]);
        if (source < 1 || source > numSources || destination < 1 || destination > numTargets)
            continue;
        matrixRoutes[(size_t) numMatrixRoutes++] = { source - 1, (size_t) (destination - 1), readRaw (slot[3]) / 100.0f };
        routeTouches[(size_t) (destination - 1)] = true;
    }

    // Destinations no route reaches show -1 until the routes change again.
    numTouched = 0;
    for (size_t k = 0; k < (size_t) numTargets; ++k)
    {
        if (routeTouches[k])
            touchedTargets[numTouched++] = k;
        else
            publish (modulatedValues[k], -1.0f);
    }
}

void TessaranAudioProcessor::refreshTargetBases() noexcept
{
    for (size_t k = 0; k < (size_t) numTargets; ++k)
    {
        basePlain[k] = readRaw (targetRawValues[k]);
        baseNormalised[k] = targetNormalised[k].get();
    }
}

void TessaranAudioProcessor::applyMatrix (std::array<float, numTargets>& plainValues)
{
    if (matrixWatcher.takeChange())
        rebuildMatrixRoutes();

    if (targetWatcher.takeChange())
        refreshTargetBases();
    plainValues = basePlain;
    if (numTouched == 0)
        return;

    // Each touched destination starts from its own normalised value; the routes then add to it
    // in slot order, clamped after each one.
    std::array<float, numSources> sources;
    for (size_t i = 0; i < (size_t) numSources; ++i)
        sources[i] = sourceValues[i].load (std::memory_order_relaxed); // this thread wrote them
    std::array<float, numTargets> working {};
    for (size_t j = 0; j < numTouched; ++j)
    {
        const size_t k = touchedTargets[j];
        working[k] = baseNormalised[k];
    }
    for (int r = 0; r < numMatrixRoutes; ++r)
    {
        const auto& route = matrixRoutes[(size_t) r];
        const auto d = route.destination;
        working[d] = juce::jlimit (0.0f, 1.0f, working[d] + route.depth * sources[(size_t) route.source] * 0.5f);
    }

    std::array<float, numTargets> converted;
    targetRanges.convert (working, converted, routeTouches);
    for (size_t j = 0; j < numTouched; ++j)
    {
        const size_t k = touchedTargets[j];
        publish (modulatedValues[k], working[k]);
        plainValues[k] = converted[k];
    }
}
