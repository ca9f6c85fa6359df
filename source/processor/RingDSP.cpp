#include "RingDSP.h"

#include "CarrierGenerator.h"
#include "LoopTanh.h"
#include "VectorClones.h"

#include <algorithm>
#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace tessaran
{
namespace
{
// Clamped, and never NaN: an overflowing signal from the stage before must not leave the
// feedback path silent for good. A minimum, a maximum and a mask, one cycle each, are all that
// waits in the loop's dependency chain (a NaN comes out of min/max as 2, the mask makes it 0).
inline double clampFeedback (double w) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    const __m128d v = _mm_set_sd (w);
    const __m128d clamped = _mm_max_sd (_mm_min_sd (v, _mm_set_sd (2.0)), _mm_set_sd (-2.0));
    return _mm_cvtsd_f64 (_mm_and_pd (clamped, _mm_cmpord_sd (v, v)));
#else
    return w == w ? std::clamp (w, -2.0, 2.0) : 0.0;
#endif
}

// The memory holds the product as the float the wet signal gets (clamped): below the smallest
// normal float it is flushed to zero, so a loop that dies away stays silent rather than growing back
// from a remainder no float could hold.
inline double toMemory (double w) noexcept
{
    return (double) (float) clampFeedback (w);
}

// The products of one chunk with feedback, worked in double and rounded once. Both channels run in
// one loop: their feedback chains are independent, so the processor overlaps them.
template <int Channels>
void feedbackProducts (const float* const (&x)[2], const float* fb, const float (&carrier)[2][stageChunk],
                       float (&memory)[2], float (&wet)[2][stageChunk], int n) noexcept
{
    double m[2] = { memory[0], memory[1] };
    for (int i = 0; i < n; ++i)
    {
        for (int ch = 0; ch < Channels; ++ch)
        {
            const double w = (double) carrier[ch][i] * ((double) x[ch][i] + (double) fb[i] * m[ch]);
            m[ch] = toMemory (w);
            wet[ch][i] = (float) w;
        }
    }
    for (int ch = 0; ch < Channels; ++ch)
        memory[ch] = (float) m[ch];
}

// v with its sign flipped when s is negative: v * sign (s), as one exclusive or.
inline double timesSignOf (double v, double s) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    const __m128d signOfS = _mm_and_pd (_mm_set_sd (s), _mm_set_sd (-0.0));
    return _mm_cvtsd_f64 (_mm_xor_pd (_mm_set_sd (v), signOfS));
#else
    return std::signbit (s) ? -v : v;
#endif
}

// The same with the drive: w = carrier * tanh (gain * (x + fb * m)) / normaliser. The gain (times
// the table's 16, a power of two) multiplies x and fb exactly in double, off the chain; tanh is
// odd, so the table takes |s| and the sign of s goes onto the carrier's factor (the carrier keeps
// its own sign), so the chain is a product, a sum, the table and one more product. Without Loop
// the feedback is 0: no sample waits for the one before (a zero input may change sign, nothing
// else), so the samples overlap instead of following one another.
template <int Channels, bool Loop = true>
void drivenFeedbackProducts (const float* const (&x)[2], const float* fb, const float (&carrier)[2][stageChunk],
                             float (&memory)[2], float (&wet)[2][stageChunk], int n, const DriveSettings& drive) noexcept
{
    const double g16 = (double) drive.gain * looptanh::segmentsPerUnit;
    double m[2] = { memory[0], memory[1] };
    for (int i = 0; i < n; ++i)
    {
        const double fbg = (double) fb[i] * g16;
        for (int ch = 0; ch < Channels; ++ch)
        {
            const double s = Loop ? (double) x[ch][i] * g16 + fbg * m[ch] : (double) x[ch][i] * g16;
            const double factor = timesSignOf ((double) carrier[ch][i] * drive.inverseNormaliser, s);
            const double w = looptanh::ofScaledMagnitude (std::abs (s)) * factor;
            m[ch] = toMemory (w);
            wet[ch][i] = (float) w;
        }
    }
    for (int ch = 0; ch < Channels; ++ch)
        memory[ch] = (float) m[ch];
}

#if defined(__SSE2__) || defined(_M_X64)
// The stereo loops with both channels' chains side by side in one register: lane j does channel
// j's operations in the same order as the loops above, so the products are the same bit for bit.
// The memory is clamped after its rounding to float, which gives the same float (the rounding is
// monotonic and +-2 are floats) and shares the conversion with the wet value.
inline __m128d pairAt (const float* a, const float* b, int i) noexcept
{
    return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (a + i), _mm_load_ss (b + i)));
}

inline __m128d storeWetAndRemember (__m128d w, float (&wet)[2][stageChunk], int i) noexcept
{
    const __m128 asFloat = _mm_cvtpd_ps (w);
    _mm_store_ss (wet[0] + i, asFloat);
    _mm_store_ss (wet[1] + i, _mm_shuffle_ps (asFloat, asFloat, 1));
    const __m128 clamped = _mm_max_ps (_mm_min_ps (asFloat, _mm_set1_ps (2.0f)), _mm_set1_ps (-2.0f));
    return _mm_cvtps_pd (_mm_and_ps (clamped, _mm_cmpord_ps (asFloat, asFloat)));
}

inline void keepMemory (__m128d m, float (&memory)[2]) noexcept
{
    const __m128 asFloat = _mm_cvtpd_ps (m);
    _mm_store_ss (memory, asFloat);
    _mm_store_ss (memory + 1, _mm_shuffle_ps (asFloat, asFloat, 1));
}

void stereoFeedbackProducts (const float* const (&x)[2], const float* fb, const float (&carrier)[2][stageChunk],
                             float (&memory)[2], float (&wet)[2][stageChunk], int n) noexcept
{
    __m128d m = pairAt (memory, memory + 1, 0);
    for (int i = 0; i < n; ++i)
    {
        const __m128d f = _mm_set1_pd ((double) fb[i]);
        const __m128d y = _mm_add_pd (pairAt (x[0], x[1], i), _mm_mul_pd (f, m));
        m = storeWetAndRemember (_mm_mul_pd (pairAt (carrier[0], carrier[1], i), y), wet, i);
    }
    keepMemory (m, memory);
}

template <bool Loop = true>
void stereoDrivenFeedbackProducts (const float* const (&x)[2], const float* fb, const float (&carrier)[2][stageChunk],
                                   float (&memory)[2], float (&wet)[2][stageChunk], int n, const DriveSettings& drive) noexcept
{
    const double g16 = (double) drive.gain * looptanh::segmentsPerUnit;
    const __m128d gain = _mm_set1_pd (g16), inverseNormaliser = _mm_set1_pd (drive.inverseNormaliser);
    const __m128d signBit = _mm_set1_pd (-0.0);
    __m128d m = pairAt (memory, memory + 1, 0);
    for (int i = 0; i < n; ++i)
    {
        const __m128d xg = _mm_mul_pd (pairAt (x[0], x[1], i), gain);
        const __m128d s = Loop ? _mm_add_pd (xg, _mm_mul_pd (_mm_set1_pd ((double) fb[i] * g16), m)) : xg;
        const __m128d factor = _mm_xor_pd (_mm_mul_pd (pairAt (carrier[0], carrier[1], i), inverseNormaliser),
                                           _mm_and_pd (s, signBit));
        const __m128d w = _mm_mul_pd (looptanh::ofScaledMagnitudes (_mm_andnot_pd (signBit, s)), factor);
        m = storeWetAndRemember (w, wet, i);
    }
    keepMemory (m, memory);
}
#endif
}

void RingDSP::prepare (double rate) noexcept
{
    sampleRate = rate;
    frequency.reset (440.0f, (int) std::floor (0.025 * rate));
    feedbackAmount.reset (0.0f, (int) std::floor (0.02 * rate));
    shapeAmount.reset (0.0f, (int) std::floor (0.02 * rate));
    spread.reset (0.0f, (int) std::floor (0.03 * rate));
    clearState();
}

void RingDSP::clearState() noexcept
{
    position.clear();
    feedbackMemory[0] = feedbackMemory[1] = 0.0f;
}

void RingDSP::process (juce::AudioBuffer<float>& buffer, int start, int count,
                       float frequencyHz, float fineCents, int wave, float phaseDeg, float stereoPhaseDeg,
                       float feedback, float shape, float driveDb, float spreadCents, float width, float mix) noexcept
{
    inVectorCopy ([&]
    {
        const int numChannels = buffer.getNumChannels();
        if (numChannels == 0 || count <= 0)
            return;

        const int channels = numChannels == 1 ? 1 : 2;

        frequency.setTarget (juce::jlimit (0.1f, (float) (0.45 * sampleRate), frequencyHz));
        feedbackAmount.setTarget (juce::jlimit (-0.95f, 0.95f, feedback));
        shapeAmount.setTarget (juce::jlimit (0.0f, 1.0f, shape));
        spread.setTarget (juce::jlimit (0.0f, 100.0f, spreadCents));

        const double fine = fineRatio.get (fineCents, [] (float cents) { return std::exp2 ((double) cents / 1200.0); });
        const DriveSettings& driveSettings = drive.get (driveDb, [] (float db) { return DriveSettings (db); });
        const EqualPowerMix& gains = mixGains.get (mix, [] (float m) { return EqualPowerMix (m); });
        double offsets[2];
        phaseOffsets (phaseDeg, stereoPhaseDeg, offsets);

        float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };

        float freq[stageChunk], fb[stageChunk], sh[stageChunk], sp[stageChunk];
        float carrier[2][stageChunk], wet[2][stageChunk];
        Increments increments;

        for (int chunkStart = start; chunkStart < start + count; chunkStart += stageChunk)
        {
            const int n = std::min (stageChunk, start + count - chunkStart);
            const auto [freqConstant, feedbackConstant, shapeConstant, spreadConstant] = fillSmoothedTogether (
                n, into (frequency, freq), into (feedbackAmount, fb), intoFirst (shapeAmount, sh), intoFirst (spread, sp));

            increments.compute (freq, freqConstant, sp, spreadConstant, n, fine, 0.05, 0.45 * sampleRate,
                                sampleRate, ratios);
            generateCarriers (wave, channels, position, offsets, increments, sh, shapeConstant, n, ringSalt, carrier);

            const float* x[2] = { data[0] + chunkStart, channels > 1 ? data[1] + chunkStart : nullptr };
            const bool noFeedback = feedbackConstant && fb[0] == 0.0f;
            if (noFeedback && driveSettings.active)
            {
                if (channels == 2)
    #if defined(__SSE2__) || defined(_M_X64)
                    stereoDrivenFeedbackProducts<false> (x, fb, carrier, feedbackMemory, wet, n, driveSettings);
    #else
                    drivenFeedbackProducts<2, false> (x, fb, carrier, feedbackMemory, wet, n, driveSettings);
    #endif
                else
                    drivenFeedbackProducts<1, false> (x, fb, carrier, feedbackMemory, wet, n, driveSettings);
            }
            else if (noFeedback)
            {
                // No feedback: y = x + 0 * memory is x (a zero input may change sign, nothing else).
                // The float product is the double one rounded, as the loops give it.
                for (int ch = 0; ch < channels; ++ch)
                {
                    for (int i = 0; i < n; ++i)
                        wet[ch][i] = carrier[ch][i] * x[ch][i];
                    feedbackMemory[ch] = (float) toMemory ((double) carrier[ch][n - 1] * (double) x[ch][n - 1]);
                }
            }
            else if (channels == 2)
            {
    #if defined(__SSE2__) || defined(_M_X64)
                if (driveSettings.active)
                    stereoDrivenFeedbackProducts (x, fb, carrier, feedbackMemory, wet, n, driveSettings);
                else
                    stereoFeedbackProducts (x, fb, carrier, feedbackMemory, wet, n);
    #else
                if (driveSettings.active)
                    drivenFeedbackProducts<2> (x, fb, carrier, feedbackMemory, wet, n, driveSettings);
                else
                    feedbackProducts<2> (x, fb, carrier, feedbackMemory, wet, n);
    #endif
            }
            else
            {
                if (driveSettings.active)
                    drivenFeedbackProducts<1> (x, fb, carrier, feedbackMemory, wet, n, driveSettings);
                else
                    feedbackProducts<1> (x, fb, carrier, feedbackMemory, wet, n);
            }

            widthAndMix (data, channels, wet, chunkStart, n, width, gains);
        }
    });
}
}
