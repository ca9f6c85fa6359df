/*
 * Advances the LFOs and Wanders by one control block of m samples and folds their values into the
 * 22 modulation targets. Each render call returns one value for the whole block; process stores
 * these in sourceValues, which applyMatrix then reads. The generators share one Random48, so the
 * number and order of draws decide all later random values. Moving a draw or reordering the calls
 * changes the sound.
 */
#include "Reference.h"

#include <algorithm>
#include <cmath>

// LFOs, Wander generators and the matrix, one control block at a time.
namespace reference
{
namespace
{
// Length of one cycle in quarter notes. At 120 bpm division 2 lasts 2 beats, which renderLfo turns
// into 1 Hz.
double lfoBeats (int division)
{
    static const double beats[16] = { 4.0, 8.0 / 3.0, 2.0, 4.0 / 3.0, 1.0, 2.0 / 3.0, 1.0 / 2.0, 1.0 / 3.0,
                                       1.0 / 4.0, 1.0 / 6.0, 1.0 / 8.0, 1.0 / 12.0, 1.0 / 16.0, 1.0 / 24.0, 8.0, 16.0 };
    return beats[std::clamp (division, 0, 15)];
}

bool on (float v) { return v > 0.5f; }
}

double wanderBeats (int period)
{
    static const double beats[21] = { 1.0 / 16.0, 1.0 / 24.0, 1.0 / 8.0, 1.0 / 12.0, 1.0 / 4.0, 1.0 / 6.0, 1.0 / 2.0,
                                      1.0 / 3.0, 1.0, 2.0 / 3.0, 2.0, 4.0 / 3.0, 4.0, 8.0 / 3.0, 4.0, 8.0, 16.0,
                                      32.0, 64.0, 128.0, 256.0 };
    return beats[std::clamp (period, 0, 20)];
}

// Draws three values in a fixed order and leaves the phase to the caller. Forgetting the last
// cycle keeps the locked path from drawing again in the same block.
void Processor::lfoReset (LfoState& st, float fade)
{
    st.fade = fade <= 0.0f ? 1.0 : 0.0;
    st.held = random.nextBipolar();
    st.from = random.nextBipolar();
    st.to = random.nextBipolar();
    st.hasLastCycle = false;
}

float Processor::renderLfo (int i, int s, int m)
{
    auto& st = lfos[(size_t) i];
    const auto& p = lfoRaw[(size_t) i];
    const int wave = (int) raw (p[0]);
    const float rateParameter = raw (p[1]);
    const bool sync = on (raw (p[2]));
    const int division = (int) raw (p[3]);
    const float phaseDegrees = raw (p[4]);
    const bool unipolar = on (raw (p[5]));
    // Acts when it is switched on, and at a transport restart while it stays on.
    const bool retrigger = on (raw (p[6]));
    const float fade = raw (p[7]);
    const float offset = raw (p[8]);

    // 1. Rate; 2. phase offset and the song position at this control block.
    const double rate = sync ? (hostBpm / 60.0) / lfoBeats (division) : (double) rateParameter;
    const double o = phaseDegrees / 360.0;
    const double q = hostPpq + (hostBpm / 60.0) * s / sampleRate;

    // 3. Retrigger event.
    const bool event = retrigger && (! st.previousRetrigger || transportRestarted);

    double f;
    const bool locked = sync && hostPlaying && hostPpqValid;
    if (locked)
    {
        // 5. Locked to the song position.
        if (event || ! st.locked)
        {
            st.locked = true;
            lfoReset (st, fade);
        }
        // The phase is computed from the song position, not accumulated, so it follows jumps. At
        // ppq 5 with 2-beat cycles this is 2.5; an offset of 270 degrees makes x = 3.25, so k = 3
        // and f = 0.25.
        const double cycles = q / lfoBeats (division);
        const double x = o + cycles;
        const auto k = (int64_t) std::floor (x);
        if (! st.hasLastCycle || k != st.lastCycle)
        {
            // The first block after a reset only notes its cycle, since lfoReset has just drawn. A
            // jump over many cycles draws once, not once for each cycle.
            if (st.hasLastCycle)
            {
                st.held = random.nextBipolar();
                st.from = st.to;
                st.to = random.nextBipolar();
            }
            st.lastCycle = k;
            st.hasLastCycle = true;
        }
        // Kept without the offset, so that a free run can continue from here when the lock ends.
        st.phase = cycles - std::floor (cycles);
        f = x - (double) k;
    }
    else
    {
        // 6. Free.
        st.locked = false;
        if (event)
        {
            st.phase = 0.0;
            lfoReset (st, fade);
        }
        f = (o + st.phase) - std::floor (o + st.phase);
    }

    // 7, 8.
    st.previousRetrigger = retrigger;
    const float v = lfoShapeValue (wave, f, st.held, st.from, st.to);

    // 9. Fade-in.
    double gain = 1.0;
    if (fade > 0.0f && st.fade < 1.0)
    {
        // The fade waits while the host reports a position but stands still. A 2 s fade at 48000
        // Hz gains 1/6000 in a block of 16.
        if (! (hostPpqValid && ! hostPlaying))
            st.fade = std::min (1.0, st.fade + m / (fade * sampleRate));
        gain = st.fade;
    }

    // 10. Free-running advance, after the shape used the phase.
    if (! locked)
    {
        // The limits keep a zero rate moving.
        const double r = std::clamp (rate, 0.0001, 250.0);
        const double next = st.phase + r * m / sampleRate;
        if (std::floor (next) != std::floor (st.phase))
        {
            st.held = random.nextBipolar();
            st.from = st.to;
            st.to = random.nextBipolar();
        }
        st.phase = next - std::floor (next);
    }

    // 11. Output.
    const float u = unipolar ? (v + 1.0f) / 2.0f : v;
    const float out = u * gain + offset / 100.0f;
    return unipolar ? std::clamp (out, 0.0f, 1.0f) : std::clamp (out, -1.0f, 1.0f);
}

// A random walk: at the end of each period the target takes a random step, and the current value
// glides towards it.
float Processor::renderWander (int i, float rate, float feel, float smooth, float range, bool unipolar, bool retrigger,
                               float offset, int m)
{
    auto& st = wanders[(size_t) i];
    // An expired countdown forces a new target in this very block.
    if (retrigger && (! st.previousRetrigger || transportRestarted))
        st.countdown = 0.0;
    st.previousRetrigger = retrigger;

    const double r = std::clamp ((double) rate, 0.00005, 250.0);
    const double P = sampleRate / r;
    st.countdown -= m;
    // A changed rate takes hold only when the countdown already running has ended. The loop
    // catches up if a period is shorter than the block.
    while (st.countdown <= 0.0)
    {
        st.countdown += P;
        const float d = random.nextBipolar();
        // With feel 0.5, a draw of 0.8 moves the target by 0.6.
        st.target = std::clamp (st.target + d * std::clamp (feel, 0.0f, 1.0f) * 1.5f, -1.0f, 1.0f);
    }

    // Squaring gives finer control over short glides: smooth 0 means 1 ms, 0.5 means 0.626 s and 1
    // means 2.501 s.
    const double a = std::pow ((double) std::clamp (smooth, 0.0f, 1.0f), 2.0);
    const double tau = 2.5 * a + 0.001;
    const double k = std::exp (-m / (tau * sampleRate));
    st.current = st.current + (st.target - st.current) * (1.0 - k);

    const float u = unipolar ? (st.current + 1.0f) / 2.0f : st.current;
    const float out = u * std::clamp (range, 0.0f, 1.0f) + offset;
    return unipolar ? std::clamp (out, 0.0f, 1.0f) : std::clamp (out, -1.0f, 1.0f);
}

// Works on normalised values from 0 to 1, taking the slots in order, and returns each target in
// its own units.
std::array<float, 22> Processor::applyMatrix()
{
    std::array<bool, 22> touched {};
    std::array<float, 22> working {};
    for (const auto& slot : matrixRaw)
    {
        const bool enabled = on (raw (slot[0]));
        const int source = (int) raw (slot[1]);
        const int destination = (int) raw (slot[2]);
        // Sources and destinations count from 1, so 0 leaves a slot unconnected.
        if (! enabled || source < 1 || source > 12 || destination < 1 || destination > 22)
            continue;
        const float depth = raw (slot[3]) / 100.0f;
        const float s = sourceValues[(size_t) source - 1];
        const auto d = (size_t) destination - 1;
        if (! touched[d])
        {
            touched[d] = true;
            // The parameter is read at the first slot that reaches it; later slots add to the
            // result.
            working[d] = targets[d] != nullptr ? targets[d]->getValue() : 0.0f;
        }
        // Full depth moves a target by half its range. Clamping at each slot makes the order
        // matter: 0.9 + 0.25 - 0.25 ends at 0.75.
        working[d] = std::clamp (working[d] + depth * s * 0.5f, 0.0f, 1.0f);
    }

    std::array<float, 22> plain {};
    for (size_t k = 0; k < 22; ++k)
    {
        if (touched[k])
        {
            modulatedValues[k] = working[k];
            plain[k] = targets[k] != nullptr ? targets[k]->convertFrom0to1 (working[k]) : 0.0f;
        }
        else
        {
            // Outside the normalised range, so it marks a target without modulation. Its raw value
            // skips the conversion and the roundings that brings.
            modulatedValues[k] = -1.0f;
            plain[k] = raw (targetRaw[k]);
        }
    }
    return plain;
}
}
