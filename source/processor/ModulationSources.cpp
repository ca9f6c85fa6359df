#include "PluginProcessor.h"

#include <cmath>
#include <cstring>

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
        l.lowest = l.unipolar ? 0.0f : -1.0f;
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
        w.clampRanges();
    }
}

namespace
{
// juce::jlimit (lo, hi, x) for lo < hi, a NaN and a -0 passed through alike, written as the
// two selects that are the processor's min and max instructions (no branch).
inline float clampBetween (float lo, float hi, float x) noexcept
{
    const float upper = hi < x ? hi : x;
    return lo > upper ? lo : upper;
}
}

// Everything of one LFO's control block but its sine: a Sine LFO leaves its position in the cycle
// for renderSources to take the sines of all four together.
forcedinline TessaranAudioProcessor::LfoPoint TessaranAudioProcessor::advanceLfo (size_t index, double q, int m,
                                                                                   bool transportLocked)
{
    auto& st = lfos[index];
    const auto& settings = lfoSettings[index];

    const bool sync = settings.sync;
    const double beats = settings.beats;
    const float fadeSeconds = settings.fadeSeconds;
    const double phaseOffset = settings.phaseOffset;
    const bool event = settings.retrigger && (! st.previousRetrigger || transportRestarted);

    double f;
    const bool lockedNow = sync && transportLocked;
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

    st.previousRetrigger = settings.retrigger;

    // Before the step below, which may draw the next cycle's random values.
    const bool sine = settings.isSine();
    const float v = sine ? (float) f : tessaran::lfoShapeValue (settings.wave, f, st.held, st.from, st.to);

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
        // The step only changes with the rate, the block length and the sample rate.
        const double rate = sync ? (hostBpm / 60.0) / beats : settings.rate;
        const double r = juce::jlimit (0.0001, 250.0, rate);
        auto& step = lfoSteps[index];
        if (r != step.rate || m != step.length || sampleRate != step.sampleRate)
            step = { r, m, sampleRate, r * m / sampleRate };
        const double next = st.phase + step.cycles;
        const double wholeCycles = fastFloor (next);
        if (wholeCycles != fastFloor (st.phase))
        {
            st.held = nextRandomBipolar();
            st.from = st.to;
            st.to = nextRandomBipolar();
        }
        st.phase = next - wholeCycles;
    }

    return { v, gain, sine };
}

forcedinline float TessaranAudioProcessor::lfoOutput (size_t index, float v, double gain) const noexcept
{
    const auto& settings = lfoSettings[index];
    const float u = settings.unipolar ? (v + 1.0f) * 0.5f : v;
    const float out = (float) (u * gain + settings.offset); // the fade gain is a double: one rounding
    return clampBetween (settings.lowest, 1.0f, out);
}

forcedinline float TessaranAudioProcessor::renderLfo (size_t index, double songPosition, int length, bool transportLocked)
{
    const auto point = advanceLfo (index, songPosition, length, transportLocked);
    return lfoOutput (index, point.sine ? tessaran::fastSineOfCycle (point.value) : point.value, point.gain);
}

inline float TessaranAudioProcessor::advanceWander (size_t index, const WanderSettings& step, double bpm, int numSamples)
{
    auto& st = wanders[index];

    if (step.retrigger && (! st.previousRetrigger || transportRestarted))
        st.countdown = 0.0;
    st.previousRetrigger = step.retrigger;

    st.countdown -= numSamples;
    if (st.countdown <= 0.0)
    {
        const double r = juce::jlimit (0.00005, 250.0, (double) step.rateHz (bpm));
        const double period = sampleRate / r;
        const float feelClamped = step.feelClamped;
        do
        {
            st.countdown += period;
            const float d = nextRandomBipolar();
            st.target = juce::jlimit (-1.0f, 1.0f, st.target + d * feelClamped * 1.5f); // in this order, to the last bit
        }
        while (st.countdown <= 0.0);
    }

    // The glide factor only changes with Smooth, the block length or the rate.
    auto& glide = wanderGlides[index];
    const double smoothClamped = step.smoothClamped;
    if (smoothClamped != glide.smooth || (double) numSamples != glide.samples || sampleRate != glide.rate)
    {
        const double a = juce::square (smoothClamped);
        const double tau = 2.5 * a + 0.001;
        glide = { smoothClamped, (double) numSamples, sampleRate, 1.0 - std::exp (-numSamples / (tau * sampleRate)) };
    }
    st.current = (float) (st.current + (st.target - st.current) * glide.oneMinusK);

    const float u = step.unipolar ? (st.current + 1.0f) * 0.5f : st.current;
    const float out = u * step.rangeClamped + step.offset;
    return clampBetween (step.lowest, 1.0f, out);
}

float TessaranAudioProcessor::renderWander (int index, float rateHz, float feel, float smooth, float range,
                                            bool unipolar, bool retrigger, float offset, int numSamples)
{
    WanderSettings step;
    step.rate = rateHz, step.feel = feel, step.smooth = smooth, step.range = range, step.offset = offset;
    step.unipolar = unipolar, step.retrigger = retrigger;
    step.clampRanges();
    return advanceWander ((size_t) index, step, hostBpm, numSamples);
}

void TessaranAudioProcessor::renderSources (double songPosition, int m)
{
    const bool transportLocked = hostPlaying && hostPpqValid;
    int sines = 0;
    for (const auto& settings : lfoSettings)
        sines += settings.isSine() ? 1 : 0;
    if (sines < 2)
    {
        for (size_t i = 0; i < (size_t) numLfos; ++i)
            emitSource (i, renderLfo (i, songPosition, m, transportLocked));
    }
    else
    {
        // The sines in one pass of the array form (the same values as one at a time).
        LfoPoint points[numLfos];
        float values[numLfos], sined[numLfos];
        for (size_t i = 0; i < (size_t) numLfos; ++i)
        {
            points[i] = advanceLfo (i, songPosition, m, transportLocked);
            values[i] = points[i].value;
        }
        tessaran::fastSineOfCycle (values, sined, numLfos);
        for (size_t i = 0; i < (size_t) numLfos; ++i)
            emitSource (i, lfoOutput (i, points[i].sine ? sined[i] : values[i], points[i].gain));
    }

    for (size_t i = 0; i < (size_t) numWanders; ++i)
        emitSource ((size_t) numLfos + i, advanceWander (i, wanderSettings[i], hostBpm, m));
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
    touchedLanes.fill (0);
    for (size_t k = 0; k < (size_t) numTargets; ++k)
    {
        if (routeTouches[k])
        {
            ++numTouched;
            touchedLanes[k] = ~0u;
        }
        else
        {
            publish (modulatedValues[k], -1.0f);
        }
    }
    lastConversionValid = false;
}

void TessaranAudioProcessor::refreshTargetBases() noexcept
{
    for (size_t k = 0; k < (size_t) numTargets; ++k)
    {
        basePlain[k] = readRaw (targetRawValues[k]);
        baseNormalised[k] = targetNormalised[k].get();
    }
}

// out = touched ? touchedValues : others, lane by lane.
void TessaranAudioProcessor::blendTouched (const PaddedTargets& touchedValues, const PaddedTargets& others,
                                           PaddedTargets& out) const noexcept
{
    for (size_t k = 0; k < out.size(); ++k)
    {
        uint32_t a, b;
        std::memcpy (&a, &touchedValues[k], sizeof a);
        std::memcpy (&b, &others[k], sizeof b);
        const uint32_t bits = (a & touchedLanes[k]) | (b & ~touchedLanes[k]);
        std::memcpy (&out[k], &bits, sizeof bits);
    }
}

void TessaranAudioProcessor::applyMatrix (std::array<float, numTargets>& plainValues)
{
    if (matrixWatcher.takeChange())
        rebuildMatrixRoutes();

    if (targetWatcher.takeChange())
        refreshTargetBases();
    if (numTouched == 0)
    {
        std::copy (basePlain.begin(), basePlain.begin() + numTargets, plainValues.begin());
        return;
    }

    // Each touched destination starts from its own normalised value; the routes then add to it
    // in slot order, clamped after each one. The other lanes keep their own value: nothing reads
    // them but the comparison with the last block.
    alignas (16) PaddedTargets working = baseNormalised;
    for (int r = 0; r < numMatrixRoutes; ++r)
    {
        const auto& route = matrixRoutes[(size_t) r];
        const auto d = route.destination;
        working[d] = clampBetween (0.0f, 1.0f, working[d] + route.depth * sourceNow[(size_t) route.source] * 0.5f);
    }

    // The conversion is a function of the values alone; sources that rest leave them as they were.
    if (! lastConversionValid || std::memcmp (working.data(), lastWorking.data(), sizeof (working)) != 0)
    {
        targetRanges.convertClamped (working, lastConverted, routeTouches);
        lastWorking = working;
        lastConversionValid = true;
        // Untouched destinations show -1, as they already do.
        alignas (16) PaddedTargets shown;
        alignas (16) PaddedTargets minusOnes;
        minusOnes.fill (-1.0f);
        blendTouched (working, minusOnes, shown);
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC unroll 22
#endif
        for (size_t k = 0; k < (size_t) numTargets; ++k)
            publish (modulatedValues[k], shown[k]);
    }

    // The touched lanes take the converted value, the others their set value.
    alignas (16) PaddedTargets plain;
    blendTouched (lastConverted, basePlain, plain);
    std::copy (plain.begin(), plain.begin() + numTargets, plainValues.begin());
}
