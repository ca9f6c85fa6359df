// The Clean quality: what its aliasing probe shows against Standard, that it otherwise sounds as
// Standard does, and that it reports the latency it has.
#include "TestHelpers.h"
#include "support/AliasingProbe.h"

using testing_support::setPlain;
using Quality = TessaranAudioProcessor::Quality;

namespace
{
enum class Stage { ring, amplitude, limiter };

struct ProbeCase
{
    const char* name;
    Stage stage;
    int wave;          // carrier list index
    double carrierHz, inputHz;
    float shape = 0.0f, driveDb = 0.0f;
    int limiterMode = 0;
    float outputDb = 0.0f;
    int maxA = 1;      // odd harmonics of the input an ideal stage makes
    int maxB = -1;     // carrier harmonics (-1: every one that can land below Nyquist)
    double cleanLimitDb = -80.0;
    double cleanLimitDbAt44k = 0.0; // where it differs at 44.1 kHz (0: the same)
    float feedback = 0.0f;          // ring feedback, percent
    float bias = 0.0f;              // AM bias, percent
};

// A 0.5-peak sine through one stage alone (the other's mix 0), limiter off unless the case is
// about it; returns the first channel, latency removed.
std::vector<float> render (const ProbeCase& c, Quality quality, double rate, int frames)
{
    TessaranAudioProcessor p;
    p.setQuality (quality);
    p.prepareToPlay (rate, 512);
    setPlain (p, "limiterMode", (float) c.limiterMode);
    setPlain (p, "masterOutput", c.outputDb);
    setPlain (p, "ringMix", c.stage == Stage::ring ? 100.0f : 0.0f);
    setPlain (p, "amMix", c.stage == Stage::amplitude ? 100.0f : 0.0f);
    if (c.stage == Stage::ring)
    {
        setPlain (p, "ringWave", (float) c.wave);
        setPlain (p, "ringFrequency", (float) c.carrierHz);
        setPlain (p, "ringShape", c.shape);
        setPlain (p, "ringDrive", c.driveDb);
        setPlain (p, "ringFeedback", c.feedback);
    }
    else if (c.stage == Stage::amplitude)
    {
        setPlain (p, "amWave", (float) c.wave);
        setPlain (p, "amFrequency", (float) c.carrierHz);
        setPlain (p, "amDepth", 100.0f);
        setPlain (p, "amShape", c.shape);
        setPlain (p, "amDrive", c.driveDb);
        setPlain (p, "amBias", c.bias);
    }
    const int latency = p.getLatencySamples();
    std::vector<float> out;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);
    for (int done = 0; done < frames + latency; done += 512)
    {
        for (int i = 0; i < 512; ++i)
        {
            const float x = 0.5f * (float) std::sin (2.0 * M_PI * c.inputHz * (double) (done + i) / rate);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        p.processBlock (buffer, midi);
        for (int i = 0; i < 512; ++i)
            out.push_back (buffer.getSample (0, i));
    }
    out.erase (out.begin(), out.begin() + latency);
    out.resize ((size_t) frames);
    return out;
}

struct Probe
{
    double aliasingDb;
    std::vector<double> lineEnergy;
    double total;
    std::vector<bool> sharedWithAliasing;
};

Probe probe (const ProbeCase& c, Quality quality, double rate)
{
    const int settle = (int) (0.25 * rate), measured = (int) (0.75 * rate);
    const auto out = render (c, quality, rate, settle + measured);
    const auto spectrum = aliasing_probe::spectrumOf (out, (size_t) settle, (size_t) measured, rate);
    int maxB = c.maxB;
    if (maxB < 0)
        maxB = c.carrierHz > 0.0 ? (int) std::ceil ((rate / 2 + c.maxA * c.inputHz) / c.carrierHz) : 0;
    const double carrier = c.stage == Stage::limiter ? 0.0 : c.carrierHz;
    const bool loopMixes = c.feedback != 0.0f && c.driveDb > 0.0f;
    const auto lines = aliasing_probe::idealLines (rate, c.inputHz, carrier, c.maxA, maxB, loopMixes);
    const auto r = aliasing_probe::measure (spectrum, rate, lines);
    // Where Standard's folded components land: a line near one of them holds Standard's aliasing too.
    std::vector<bool> shared;
    for (double line : lines)
    {
        if (line >= 0.45 * rate)
            continue;
        bool near = false;
        for (int a = -c.maxA; a <= c.maxA && ! near; a += loopMixes ? 1 : 2)
            for (int b = -400; b <= 400 && ! near; ++b)
            {
                const double f = std::abs (a * c.inputHz + b * carrier);
                if (f < rate / 2)
                    continue;
                const double folded = std::abs (f - rate * std::round (f / rate));
                near = std::abs (folded - line) < 12.0;
            }
        shared.push_back (near);
    }
    return { r.aliasingDb, r.lineEnergy, r.totalEnergy, shared };
}

const std::vector<ProbeCase>& probeCases()
{
    static const std::vector<ProbeCase> cases {
        { "ring, Square 5 kHz on 3 kHz", Stage::ring, 3, 5001.3, 3000.7 },
        { "ring, Square 7 kHz on 1 kHz", Stage::ring, 3, 7001.3, 1000.7 },
        { "ring, Saw Up 3.1 kHz on 5 kHz", Stage::ring, 2, 3101.3, 5000.7 },
        { "ring, Saw Up 5 kHz on 3 kHz", Stage::ring, 2, 5001.3, 3000.7 },
        { "ring, Triangle 6.3 kHz on 2.2 kHz", Stage::ring, 1, 6301.3, 2200.7 },
        { "ring, Sine 4.7 kHz on 3.3 kHz", Stage::ring, 0, 4701.3, 3300.7 },
        { "ring, Saw Down 4.1 kHz on 2.5 kHz", Stage::ring, 4, 4101.3, 2500.7 },
        { "ring, Pulse 25% 3.3 kHz on 1.9 kHz", Stage::ring, 5, 3301.3, 1900.7 },
        { "ring, Half Sine 5.5 kHz on 2.1 kHz", Stage::ring, 6, 5501.3, 2100.7 },
        { "ring, Absolute Sine 4.4 kHz on 3.1 kHz", Stage::ring, 7, 4401.3, 3100.7 },
        { "ring, Exponential 3.9 kHz on 2.7 kHz", Stage::ring, 8, 3901.3, 2700.7 },
        { "AM, Square 3.7 kHz on 2.3 kHz, depth 100 %", Stage::amplitude, 3, 3701.3, 2300.7 },
        // Round carrier frequencies, the default 440 Hz among them: a period of a whole number of
        // samples over a few cycles puts the edges on or next to samples, where a float rounding
        // of the position could jump the wave a sample before its correction.
        { "ring, Square 440 Hz on 3 kHz", Stage::ring, 3, 440.0, 3000.7 },
        { "ring, Saw Up 440 Hz on 3 kHz", Stage::ring, 2, 440.0, 3000.7 },
        { "ring, Pulse 25% 1 kHz on 3 kHz", Stage::ring, 5, 1000.0, 3000.7 },
        { "ring, Exponential 440 Hz on 3 kHz", Stage::ring, 8, 440.0, 3000.7 },
        { "AM, Triangle 5.1 kHz on 1.7 kHz, depth 100 %", Stage::amplitude, 1, 5101.3, 1700.7 },
        { "ring, Sine 4.7 kHz, Shape 100 %, on 3.3 kHz", Stage::ring, 0, 4701.3, 3300.7, 100.0f, 0.0f, 0, 0.0f, 1, -1, -70.0 },
        // A bias clamps the amplitude stage's carrier: corners made at the carrier's own rate.
        { "AM, Square 3.7 kHz, bias +1 %, on 2.3 kHz", Stage::amplitude, 3, 3701.3, 2300.7, 0.0f, 0.0f, 0, 0.0f, 1, -1, -80.0, 0.0, 0.0f, 1.0f },
        { "AM, Sine 4.3 kHz, bias +50 %, on 2.9 kHz", Stage::amplitude, 0, 4301.3, 2900.7, 0.0f, 0.0f, 0, 0.0f, 1, -1, -70.0, 0.0, 0.0f, 50.0f },
        { "AM, Sine 4.3 kHz, bias -50 %, on 2.9 kHz", Stage::amplitude, 0, 4301.3, 2900.7, 0.0f, 0.0f, 0, 0.0f, 1, -1, -70.0, 0.0, 0.0f, -50.0f },
        { "AM, Triangle 5.1 kHz, bias +30 %, on 1.7 kHz", Stage::amplitude, 1, 5101.3, 1700.7, 0.0f, 0.0f, 0, 0.0f, 1, -1, -70.0, 0.0, 0.0f, 30.0f },
        { "ring, Triangle 4.7 kHz, Shape 100 %, on 3.3 kHz", Stage::ring, 1, 4701.3, 3300.7, 100.0f, 0.0f, 0, 0.0f, 1, -1, -70.0 },
        { "ring, Saw Up 3.9 kHz, Shape 100 %, on 2.3 kHz", Stage::ring, 2, 3901.3, 2300.7, 100.0f, 0.0f, 0, 0.0f, 1, -1, -70.0 },
        { "ring, Half Sine 4.1 kHz, Shape 100 %, on 2.9 kHz", Stage::ring, 6, 4101.3, 2900.7, 100.0f, 0.0f, 0, 0.0f, 1, -1, -70.0 },
        { "ring, Absolute Sine 3.3 kHz, Shape 100 %, on 1.3 kHz", Stage::ring, 7, 3301.3, 1300.7, 100.0f, 0.0f, 0, 0.0f, 1, -1, -70.0 },
        { "ring, Exponential 3.7 kHz, Shape 100 %, on 2.1 kHz", Stage::ring, 8, 3701.3, 2100.7, 100.0f, 0.0f, 0, 0.0f, 1, -1, -70.0 },
        { "AM, Sine 4.3 kHz, Shape 100 %, on 2.9 kHz", Stage::amplitude, 0, 4301.3, 2900.7, 100.0f, 0.0f, 0, 0.0f, 1, -1, -70.0 },
        { "ring, Square 3 kHz, Shape 100 %, on 2 kHz", Stage::ring, 3, 3001.3, 2000.7, 100.0f, 0.0f, 0, 0.0f, 1, -1, -70.0 },
        { "ring, Sine 1317 Hz, drive 12 dB, on 2903 Hz", Stage::ring, 0, 1318.3, 2903.7, 0.0f, 12.0f, 0, 0.0f, 15, 1, -70.0 },
        { "AM, Sine 1.1 kHz, drive 12 dB, on 2903 Hz", Stage::amplitude, 0, 1101.3, 2903.7, 0.0f, 12.0f, 0, 0.0f, 15, 1, -70.0 },
        { "ring, Sine 1.9 kHz, feedback 60 %, on 2.7 kHz", Stage::ring, 0, 1901.3, 2700.7, 0.0f, 0.0f, 0, 0.0f, 1, -1, -80.0, 0.0, 60.0f },
        { "ring, Triangle 3.3 kHz, feedback -50 %, on 2.1 kHz", Stage::ring, 1, 3301.3, 2100.7, 0.0f, 0.0f, 0, 0.0f, 1, -1, -80.0, 0.0, -50.0f },
        { "ring, Sine 1.3 kHz, feedback 40 %, drive 6 dB, on 2.9 kHz", Stage::ring, 0, 1301.3, 2900.7, 0.0f, 6.0f, 0, 0.0f, 9, 9, -70.0, 0.0, 40.0f },
        // Random carriers have no lines to tell aliasing by: printed only (a limit of 0).
        { "ring, S&H 2.1 kHz on 1.3 kHz", Stage::ring, 9, 2101.3, 1300.7, 0.0f, 0.0f, 0, 0.0f, 1, -1, 0.0 },
        { "ring, Smooth Random 2.1 kHz on 1.3 kHz", Stage::ring, 10, 2101.3, 1300.7, 0.0f, 0.0f, 0, 0.0f, 1, -1, 0.0 },
        { "limiter Hard Clip, output +12 dB, 2903 Hz", Stage::limiter, 0, 0, 2903.7, 0.0f, 0.0f, 4, 12.0f, 33, 0, -60.0 },
        { "limiter Soft Clip, output +12 dB, 2903 Hz", Stage::limiter, 0, 0, 2903.7, 0.0f, 0.0f, 3, 12.0f, 33, 0, -60.0 },
        { "limiter Saturate, output +12 dB, 2903 Hz", Stage::limiter, 0, 0, 2903.7, 0.0f, 0.0f, 5, 12.0f, 33, 0, -60.0 },
    };
    return cases;
}
}

// The probe's table in both qualities at 44.1, 48 and 96 kHz. The frequencies sit a little off
// round values, so that no carrier's period is a whole number of samples at any of the rates (such
// a carrier folds onto its own harmonics, where the measure cannot see it). Clean must meet its limit in every
// row and keep every ideal component that carries energy within 0.1 dB of Standard's.
TEST (CleanQuality, AliasingProbeAgainstStandard)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& c : probeCases())
        {
            const auto standard = probe (c, Quality::standard, rate);
            const auto clean = probe (c, Quality::clean, rate);
            double worstLineDb = 0.0;
            for (size_t k = 0; k < standard.lineEnergy.size() && k < clean.lineEnergy.size(); ++k)
            {
                // Lines well above Standard's own aliasing floor: below it the line's bins hold
                // Standard's aliasing as much as the line.
                if (standard.lineEnergy[k] < standard.total * 1e-5 || standard.sharedWithAliasing[k])
                    continue;
                const double d = std::abs (10.0 * std::log10 (clean.lineEnergy[k] / standard.lineEnergy[k]));
                if (d > worstLineDb && std::getenv ("PROBE_LINES") != nullptr)
                    std::printf ("   line %zu: Standard %.1f dB Clean %.1f dB of the total\n", k,
                                 10 * std::log10 (standard.lineEnergy[k] / standard.total), 10 * std::log10 (clean.lineEnergy[k] / clean.total));
                worstLineDb = std::max (worstLineDb, d);
            }
            std::printf ("%-48s %6.1f kHz  Standard %7.1f dB  Clean %7.1f dB  lines within %.3f dB\n", c.name,
                         rate / 1000.0, standard.aliasingDb, clean.aliasingDb, worstLineDb);
            const double limit = rate == 44100.0 && c.cleanLimitDbAt44k != 0.0 ? c.cleanLimitDbAt44k : c.cleanLimitDb;
            if (limit == 0.0)
                continue;
            EXPECT_LE (clean.aliasingDb, limit) << c.name << " at " << rate;
            // The hard clipper's band-limited corners ring past the ceiling, and the limiter that
            // holds it takes up to 0.3 dB off the whole: the one place Clean is not Standard's level.
            // A round carrier frequency repeats its samples every few cycles, and Standard's lines
            // then hold folded energy too (Clean's carrier alone is within 0.005 dB of the ideal
            // saw there): only the aliasing is compared.
            const bool roundFrequency = c.carrierHz == std::floor (c.carrierHz);
            const double lineTolerance = c.stage == Stage::limiter && c.limiterMode == 4 ? 0.3 : 0.1;
            if (! roundFrequency)
                EXPECT_LE (worstLineDb, lineTolerance) << c.name << " at " << rate;
        }
    }
}

namespace
{
// Both stages and the master section on a two-tone input, latency removed: channel 0 and 1.
std::array<std::vector<float>, 2> renderBoth (Quality quality, double rate, int frames,
                                              const std::vector<std::pair<const char*, float>>& settings)
{
    TessaranAudioProcessor p;
    p.setQuality (quality);
    p.prepareToPlay (rate, 256);
    for (const auto& [id, value] : settings)
        setPlain (p, id, value);
    const int latency = p.getLatencySamples();
    std::array<std::vector<float>, 2> out;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 256);
    for (int done = 0; done < frames + latency; done += 256)
    {
        for (int i = 0; i < 256; ++i)
        {
            const double t = (double) (done + i) / rate;
            buffer.setSample (0, i, (float) (0.4 * std::sin (2 * M_PI * 1130.7 * t) + 0.2 * std::sin (2 * M_PI * 523.1 * t)));
            buffer.setSample (1, i, (float) (0.3 * std::sin (2 * M_PI * 1871.3 * t)));
        }
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                out[(size_t) ch].push_back (buffer.getSample (ch, i));
    }
    for (auto& o : out)
    {
        o.erase (o.begin(), o.begin() + latency);
        o.resize ((size_t) frames);
    }
    return out;
}
}

// Where Standard has nothing to fold (sine carriers and inputs below 2 kHz, no drive, no Shape),
// Clean is Standard: the difference, latency removed, stays 60 dB under the output. Both orders,
// stereo phase and spread, feedback, the limiter limiting, all three rates.
TEST (CleanQuality, MatchesStandardWhereNothingFolds)
{
    const std::vector<std::vector<std::pair<const char*, float>>> setups {
        { { "ringFrequency", 1310.0f }, { "amFrequency", 1720.0f }, { "limiterMode", 0.0f } },
        { { "ringFrequency", 870.0f }, { "ringStereoPhase", 90.0f }, { "ringSpread", 40.0f }, { "ringMix", 60.0f },
          { "amFrequency", 6.5f }, { "amBias", 30.0f }, { "effectOrder", 1.0f }, { "masterMix", 80.0f } },
        { { "ringFrequency", 450.0f }, { "ringFeedback", 60.0f }, { "ringWidth", 150.0f }, { "amMix", 0.0f },
          { "masterOutput", 9.0f }, { "limiterMode", 1.0f } },
    };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (size_t s = 0; s < setups.size(); ++s)
        {
            const int frames = (int) rate;
            const auto standard = renderBoth (Quality::standard, rate, frames, setups[s]);
            const auto clean = renderBoth (Quality::clean, rate, frames, setups[s]);
            for (size_t ch = 0; ch < 2; ++ch)
            {
                double difference = 0.0, energy = 0.0;
                for (size_t i = (size_t) (0.25 * rate); i < (size_t) frames; ++i)
                {
                    difference += std::pow ((double) clean[ch][i] - standard[ch][i], 2);
                    energy += std::pow ((double) standard[ch][i], 2);
                }
                const double db = 10.0 * std::log10 (difference / energy);
                std::printf ("setup %zu channel %zu at %.1f kHz: Clean - Standard %.1f dB\n", s, ch, rate / 1000.0, db);
                EXPECT_LT (db, -60.0) << "setup " << s << " channel " << ch << " at " << rate;
            }
        }
}

// The latency reported is the delay heard: an impulse through every stage at mix 0 comes out
// exactly that late, in both qualities, at 44.1, 48 and 96 kHz, bypassed too; switching changes
// the report at once.
TEST (CleanQuality, ReportedLatencyIsTheDelay)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (Quality q : { Quality::standard, Quality::clean })
            for (bool bypassed : { false, true })
            {
                TessaranAudioProcessor p;
                p.setQuality (q);
                p.prepareToPlay (rate, 512);
                setPlain (p, "ringMix", 0.0f);
                setPlain (p, "amMix", 0.0f);
                setPlain (p, "limiterMode", 0.0f);
                const int latency = p.getLatencySamples();
                const int lookAhead = tessaran::OutputLimiter::lookAheadFor (rate);
                if (q == Quality::clean && ! bypassed)
                    std::printf ("%.1f kHz: latency %d samples, %d of them Clean's\n", rate / 1000.0, latency,
                                 p.getCleanExtraLatency());
                EXPECT_EQ (latency, lookAhead + (q == Quality::clean ? p.getCleanExtraLatency() : 0));
                std::vector<float> out;
                juce::MidiBuffer midi;
                juce::AudioBuffer<float> buffer (2, 512);
                for (int block = 0; block < 4; ++block)
                {
                    buffer.clear();
                    if (block == 1)
                        buffer.setSample (0, 100, 0.5f), buffer.setSample (1, 100, 0.5f);
                    if (bypassed)
                        p.processBlockBypassed (buffer, midi);
                    else
                        p.processBlock (buffer, midi);
                    for (int i = 0; i < 512; ++i)
                        out.push_back (buffer.getSample (1, i));
                }
                const auto peak = std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
                EXPECT_EQ (peak - out.begin(), 512 + 100 + latency) << rate << (q == Quality::clean ? " Clean" : " Standard");
                // A click has energy up to Nyquist; the band-limited path passes it up to 0.45 x the rate.
                EXPECT_NEAR (*peak, 0.5f, bypassed || q == Quality::standard ? 0.0f : 0.15f);
            }

    TessaranAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    const int standard = p.getLatencySamples();
    p.setQuality (Quality::clean);
    EXPECT_EQ (p.getLatencySamples(), standard + p.getCleanExtraLatency());
    EXPECT_GT (p.getCleanExtraLatency(), 0);
    p.setQuality (Quality::standard);
    EXPECT_EQ (p.getLatencySamples(), standard);
}

namespace
{
// A busy sound in Clean: both stages moving, feedback, drive, Shape, spread, a Wander on the ring
// frequency, an LFO jumping the AM phase (square), the clipper; noise input.
std::vector<float> renderBusyClean (const std::vector<int>& blockSizes, int frames, int channels = 2,
                                    std::function<void (TessaranAudioProcessor&, int)> between = {}, int preparedBlock = 2048)
{
    TessaranAudioProcessor p;
    if (channels == 1)
    {
        TessaranAudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        p.setBusesLayout (mono);
    }
    p.setQuality (Quality::clean);
    p.prepareToPlay (48000.0, preparedBlock);
    for (const auto& [id, value] : std::vector<std::pair<const char*, float>> {
             { "ringWave", 3 }, { "ringFrequency", 2300 }, { "ringFeedback", 40 }, { "ringDrive", 6 }, { "ringShape", 50 },
             { "ringSpread", 60 }, { "amWave", 10 }, { "amFrequency", 900 }, { "amBias", -20 }, { "limiterMode", 4 },
             { "masterOutput", 6 }, { "lfo1Wave", 4 }, { "lfo1Rate", 7 }, { "mod1Enabled", 1 }, { "mod1Source", 1 },
             { "mod1Destination", 13 }, { "mod1Depth", 80 }, { "mod2Enabled", 1 }, { "mod2Source", 5 },
             { "mod2Destination", 1 }, { "mod2Depth", 40 } })
        setPlain (p, id, value);
    juce::Random rng (7);
    std::vector<float> in ((size_t) frames * 2);
    for (auto& x : in)
        x = rng.nextFloat() - 0.5f;
    std::vector<float> out;
    juce::MidiBuffer midi;
    int done = 0;
    for (size_t b = 0; done < frames; ++b)
    {
        const int n = std::min (blockSizes[b % blockSizes.size()], frames - done);
        juce::AudioBuffer<float> buffer (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, in[(size_t) (2 * (done + i) + ch)]);
        if (between)
            between (p, done);
        p.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch)
                out.push_back (buffer.getSample (ch, i));
        done += n;
    }
    return out;
}
}

// Where the control blocks fall the same (host blocks in whole control blocks), the host's block
// size never reaches the sound: Clean cuts its passes on control-block bounds and its filters and
// carriers run on across them.
TEST (CleanQuality, OutputDoesNotDependOnTheHostsBlockSize)
{
    const auto reference = renderBusyClean ({ 512 }, 24000);
    for (const auto& sizes : std::vector<std::vector<int>> { { 16 }, { 48 }, { 1024 }, { 2048 }, { 16, 528, 0, 32, 1040, 64 } })
    {
        const auto out = renderBusyClean (sizes, 24000);
        ASSERT_EQ (out.size(), reference.size());
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], reference[i]) << "sample " << i / 2 << " with blocks of " << sizes[0];
    }
    // Blocks far longer than the host announced, and blocks without channels in between (the
    // sources move on through those: the sound after them is not compared).
    const auto longer = renderBusyClean ({ 4096 }, 24000, 2, {}, 64);
    ASSERT_EQ (longer, reference);
    const auto mono = renderBusyClean ({ 512 }, 24000, 1);
    for (float v : mono)
        ASSERT_TRUE (std::isfinite (v));
    TessaranAudioProcessor p;
    p.setQuality (Quality::clean);
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> none (0, 256);
    juce::MidiBuffer midi;
    p.processBlock (none, midi);
    p.processBlockBypassed (none, midi);
}

// Hostile input (NaN, infinities, the float limit) leaves Clean's filters and carriers working:
// the output stays finite and, once the input is sane again, the sound comes back as loud as a
// fresh instance's (the limiter's release from such peaks aside, which both share).
TEST (CleanQuality, HostileInputDoesNotPoisonTheFilters)
{
    for (int channels : { 1, 2 })
    {
        auto run = [channels] (bool hostileFirst)
        {
            TessaranAudioProcessor p;
            p.setQuality (Quality::clean);
            p.prepareToPlay (48000.0, 256);
            setPlain (p, "ringDrive", 12.0f);
            setPlain (p, "ringFeedback", 95.0f);
            setPlain (p, "limiterMode", 4.0f); // the clipper: no release to wait for
            juce::MidiBuffer midi;
            juce::AudioBuffer<float> buffer (channels, 256);
            const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
                                      -std::numeric_limits<float>::max(), 1e30f };
            double energy = 0.0;
            for (int block = 0; block < 120; ++block)
            {
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (ch, i, hostileFirst && block < 10 ? hostile[(i + block) % 6]
                                                                           : 0.25f * (float) std::sin (0.05 * (block * 256 + i)));
                p.processBlock (buffer, midi);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 256; ++i)
                    {
                        const float y = buffer.getSample (ch, i);
                        EXPECT_TRUE (std::isfinite (y)) << "block " << block;
                        if (block >= 60)
                            energy += (double) y * y;
                    }
            }
            return energy;
        };
        const double afterHostile = run (true), fresh = run (false);
        EXPECT_GT (afterHostile, 0.5 * fresh) << channels << " channels";
        EXPECT_LT (afterHostile, 2.0 * fresh) << channels << " channels";
    }
}

// A DSP reset starts both carriers again at phase 0, as in Standard, when the block it was asked
// for reaches the stages: afterwards Clean and Standard agree as they do from the start.
TEST (CleanQuality, ResetRestartsTheCarriersInStepWithStandard)
{
  for (bool swapOrder : { false, true }) // a preset of the other order resets and swaps at once
  {
    auto run = [swapOrder] (Quality q)
    {
        TessaranAudioProcessor p;
        p.setQuality (q);
        p.prepareToPlay (48000.0, 256);
        setPlain (p, "ringFrequency", 1210.0f);
        setPlain (p, "amFrequency", 730.0f);
        setPlain (p, "limiterMode", 0.0f);
        const int latency = p.getLatencySamples();
        std::vector<float> out;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 256);
        for (int block = 0; block < 200; ++block)
        {
            if (block == 77)
            {
                p.dspResetPending = true;
                if (swapOrder)
                    setPlain (p, "effectOrder", 1.0f);
            }
            for (int i = 0; i < 256; ++i)
            {
                const float x = 0.4f * (float) std::sin (2 * M_PI * 611.3 * (block * 256 + i) / 48000.0);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            p.processBlock (buffer, midi);
            for (int i = 0; i < 256; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        out.erase (out.begin(), out.begin() + latency);
        return out;
    };
    const auto standard = run (Quality::standard), clean = run (Quality::clean);
    // From a little after the reset's click on: the click itself is band-limited in Clean.
    double difference = 0.0, energy = 0.0;
    for (size_t i = 78 * 256 + 400; i < 199 * 256 - 400; ++i)
    {
        difference += std::pow ((double) clean[i] - standard[i], 2);
        energy += std::pow ((double) standard[i], 2);
    }
    EXPECT_LT (10.0 * std::log10 (difference / energy), -60.0) << (swapOrder ? "with the order swapped" : "");
  }
}

// The ceiling holds in Clean too, in every limiting and clipping mode, for hot input from the
// bass to the treble (the clipped curves come back band-limited and ring past it otherwise).
TEST (CleanQuality, CeilingHoldsInEveryMode)
{
    for (int mode = 1; mode <= 5; ++mode)
        for (double f : { 60.0, 2903.0, 9100.0, 17000.0 })
        {
            TessaranAudioProcessor p;
            p.setQuality (Quality::clean);
            p.prepareToPlay (48000.0, 512);
            setPlain (p, "limiterMode", (float) mode);
            setPlain (p, "masterOutput", 12.0f);
            setPlain (p, "ringWave", 3.0f);
            setPlain (p, "ringFrequency", 3100.0f);
            juce::MidiBuffer midi;
            juce::AudioBuffer<float> buffer (2, 512);
            float peak = 0.0f;
            for (int done = 0; done < 24000; done += 512)
            {
                for (int i = 0; i < 512; ++i)
                {
                    const float x = 0.9f * (float) std::sin (2 * M_PI * f * (done + i) / 48000.0);
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, -x);
                }
                p.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
            }
            EXPECT_LE (peak, tessaran::OutputLimiter::ceiling) << "mode " << mode << " at " << f << " Hz";
            EXPECT_GT (peak, 0.5f) << "mode " << mode << " at " << f << " Hz";
        }
}

// Bypass in and out of Clean: what comes out is the signal of its own state, never audio kept from
// before the change (the filters and stages hold some 70 samples of the past).
TEST (CleanQuality, BypassChangesPlayNoStaleAudio)
{
    TessaranAudioProcessor p;
    p.setQuality (Quality::clean);
    p.prepareToPlay (48000.0, 256);
    setPlain (p, "limiterMode", 0.0f);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 256);
    auto block = [&] (bool sine, bool bypassed)
    {
        static int t = 0;
        for (int i = 0; i < 256; ++i, ++t)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, sine ? 0.5f * (float) std::sin (0.07 * t) : 0.0f);
        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
        return buffer.getMagnitude (0, 256);
    };
    // A sine processed, then bypassed, then silence processed: the next bypass plays silence.
    for (int b = 0; b < 10; ++b)
        block (true, false);
    for (int b = 0; b < 10; ++b)
        block (true, true);
    for (int b = 0; b < 20; ++b)
        block (false, false);
    EXPECT_EQ (block (false, true), 0.0f) << "bypass after processing silence";
    // A sine processed, then silence bypassed: processing again plays silence.
    for (int b = 0; b < 10; ++b)
        block (true, false);
    for (int b = 0; b < 20; ++b)
        block (false, true);
    EXPECT_EQ (block (false, false), 0.0f) << "processing after bypassing silence";
    // And a bypass in the middle of a sine continues it: the step at the change is the effect's
    // own (here its mixes at 0: none beyond the limiter's and filters' rounding).
    setPlain (p, "ringMix", 0.0f);
    setPlain (p, "amMix", 0.0f);
    for (int b = 0; b < 10; ++b)
        block (true, false);
    float before = buffer.getSample (0, 255);
    block (true, true);
    EXPECT_NEAR (buffer.getSample (0, 0), before + (buffer.getSample (0, 1) - buffer.getSample (0, 0)) * -1.0f, 0.05f);
}

namespace
{
// The complex spectrum of 0.75 s after 0.25 s, Blackman-Nuttall windowed, zero-padded to a bin
// width that does not depend on the rate (0.73 Hz).
std::vector<std::complex<double>> complexSpectrum (const std::vector<float>& x, double rate)
{
    const size_t start = (size_t) (0.25 * rate), count = (size_t) (0.75 * rate);
    const size_t n = rate > 50000.0 ? 131072 : 65536;
    std::vector<std::complex<double>> a (n);
    for (size_t i = 0; i < count; ++i)
    {
        const double t = 2.0 * M_PI * (double) i / (double) (count - 1);
        const double w = 0.3635819 - 0.4891775 * std::cos (t) + 0.1365995 * std::cos (2 * t) - 0.0106411 * std::cos (3 * t);
        a[i] = w * (double) x[start + i];
    }
    aliasing_probe::fft (a);
    return a;
}
}

// A random carrier has no lines to tell its aliasing by; but its values come per cycle, whatever
// the rate, so a band-limited S&H or Smooth Random is the same sound at 48 and 96 kHz below 20
// kHz, where a naive one is not: the two spectra, bin by bin, agree in Clean. (A Sine and a
// Square carrier show what the measure reads where nothing folds, and where much does.)
TEST (CleanQuality, RandomCarriersAreTheSameSoundAtEveryRate)
{
    for (int wave : { 0, 3, 9, 10 })
    {
        // At the carrier's starting frequency: a glide's phase, summed per sample, differs a little
        // between rates, and the comparison would hear that.
        const ProbeCase c { "random", Stage::ring, wave, 440.0, 1300.7 };
        double figure[2] {};
        for (Quality q : { Quality::standard, Quality::clean })
        {
            const auto low = complexSpectrum (render (c, q, 48000.0, 48000), 48000.0);
            const auto high = complexSpectrum (render (c, q, 96000.0, 96000), 96000.0);
            // The same window over the same span: the 96 kHz transform has twice the samples.
            double difference = 0.0, energy = 0.0;
            for (size_t k = 1; (double) k * 48000.0 / 65536.0 < 20000.0; ++k)
            {
                const auto a = low[k], b = high[k] * 0.5;
                difference += std::norm (a - b);
                energy += std::norm (a);
            }
            figure[q == Quality::clean] = 10.0 * std::log10 (difference / energy);
        }
        std::printf ("%s at 48 against 96 kHz: Standard %.1f dB, Clean %.1f dB\n",
                     wave == 0 ? "Sine" : wave == 3 ? "Square" : wave == 9 ? "S&H" : "Smooth Random", figure[0], figure[1]);
        EXPECT_LT (figure[1], -60.0) << wave;
    }
}

// A quality switched while audio runs glides on from where the other path was: the carrier comes
// back at its frequency, not from 440 Hz or the other path's last one (a chirp).
TEST (CleanQuality, SwitchingKeepsTheCarriersFrequency)
{
    for (Quality from : { Quality::standard, Quality::clean })
    {
        TessaranAudioProcessor p;
        p.setQuality (from);
        p.prepareToPlay (48000.0, 256);
        setPlain (p, "ringFrequency", 3000.0f);
        setPlain (p, "amMix", 0.0f);
        setPlain (p, "limiterMode", 0.0f);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 256);
        std::vector<float> out;
        for (int block = 0; block < 300; ++block)
        {
            if (block == 200)
                p.setQuality (from == Quality::clean ? Quality::standard : Quality::clean);
            testing_support::fill (buffer, 0.5f);
            p.processBlock (buffer, midi);
            if (block >= 200)
                for (int i = 0; i < 256; ++i)
                    out.push_back (buffer.getSample (0, i));
        }
        // From 10 ms after the switch (fade out, silence, fade in) over 20 ms: 3 kHz crosses zero
        // 120 times.
        int crossings = 0;
        for (size_t i = 480 + 1; i < 480 + 960; ++i)
            crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f) ? 1 : 0;
        EXPECT_NEAR (crossings, 120, 3) << (from == Quality::clean ? "Clean to Standard" : "Standard to Clean");
    }
}

// Switched to Clean in a clipping mode, the sound comes back at its level: the limiter's gains,
// worked out for the other path (in Standard's clipping modes it looks at the unclipped signal),
// are not carried into Clean's transparent limiting. Undoing or redoing a quality change asks for
// no reset (which would jump the carriers of the path still playing).
TEST (CleanQuality, SwitchingInAClippingModeKeepsTheLevelAndUndoDoesNotReset)
{
    TessaranAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    setPlain (p, "limiterMode", 4.0f);
    setPlain (p, "masterOutput", 12.0f);
    setPlain (p, "ringMix", 0.0f);
    setPlain (p, "amMix", 0.0f);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 256);
    int t = 0;
    auto block = [&]
    {
        for (int i = 0; i < 256; ++i, ++t)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.5f * (float) std::sin (2 * M_PI * 440.0 * t / 48000.0));
        p.processBlock (buffer, midi);
        return buffer.getMagnitude (0, 256);
    };
    for (int b = 0; b < 100; ++b)
        block();
    p.switchQuality (Quality::clean);
    for (int b = 0; b < 8; ++b) // the fade out, the filters' fill and the fade in: some 12 ms
        block();
    for (int b = 0; b < 10; ++b)
        EXPECT_GT (block(), 0.9f) << "block " << b << " after the switch";

    p.dspResetPending = false;
    ASSERT_TRUE (p.performUndo());
    EXPECT_EQ (p.getQuality(), Quality::standard);
    EXPECT_FALSE (p.dspResetPending.load());
    ASSERT_TRUE (p.performRedo());
    EXPECT_EQ (p.getQuality(), Quality::clean);
    EXPECT_FALSE (p.dspResetPending.load());
}

// Each clipping mode has its own curve in Clean too: a hot 150 Hz sine (whose clipped harmonics
// hardly fold) comes out of each as Standard's does, and not as another mode's.
TEST (CleanQuality, ClippingModesKeepTheirCurves)
{
    auto run = [] (Quality q, int mode)
    {
        TessaranAudioProcessor p;
        p.setQuality (q);
        p.prepareToPlay (48000.0, 512);
        setPlain (p, "limiterMode", (float) mode);
        setPlain (p, "masterOutput", 12.0f);
        setPlain (p, "ringMix", 0.0f);
        setPlain (p, "amMix", 0.0f);
        const int latency = p.getLatencySamples();
        std::vector<float> out;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 512);
        for (int done = 0; done < 24000 + latency; done += 512)
        {
            for (int i = 0; i < 512; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.5f * (float) std::sin (2 * M_PI * 150.0 * (done + i) / 48000.0));
            p.processBlock (buffer, midi);
            for (int i = 0; i < 512; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        out.erase (out.begin(), out.begin() + latency);
        return out;
    };
    for (int mode : { 3, 4, 5 })
    {
        const auto standard = run (Quality::standard, mode);
        double figure[6] {};
        for (int other : { 3, 4, 5 })
        {
            const auto clean = run (Quality::clean, other);
            double difference = 0.0, energy = 0.0;
            for (size_t i = 12000; i < 24000; ++i)
            {
                difference += std::pow ((double) clean[i] - standard[i], 2);
                energy += std::pow ((double) standard[i], 2);
            }
            figure[other] = 10.0 * std::log10 (difference / energy);
        }
        EXPECT_LT (figure[mode], -40.0) << "mode " << mode;
        for (int other : { 3, 4, 5 })
            if (other != mode)
                EXPECT_LT (figure[mode], figure[other] - 10.0) << "Clean mode " << other << " against Standard's " << mode;
    }
}

// Carriers in step for both channels are made once; whatever the settings do in between (jumps,
// a detune that parts them, a reset that brings them back, random shapes, a stereo offset), the
// output is that of both carriers made on their own, bit for bit.
TEST (CleanQuality, CarriersMadeOnceForBothChannelsSoundAsBothMade)
{
    auto run = [] (bool share, int order)
    {
        tessaran::CleanStageBase::shareCarriers = share;
        TessaranAudioProcessor p;
        p.setQuality (Quality::clean);
        p.prepareToPlay (48000.0, 512);
        setPlain (p, "effectOrder", (float) order);
        setPlain (p, "ringWave", 3.0f);
        setPlain (p, "ringFrequency", 2000.0f);
        setPlain (p, "ringShape", 40.0f);
        setPlain (p, "ringFeedback", 50.0f);
        setPlain (p, "ringDrive", 6.0f);
        setPlain (p, "amWave", 1.0f);
        setPlain (p, "amFrequency", 700.0f);
        setPlain (p, "amBias", 30.0f);
        struct Change { int at; const char* id; float value; };
        const Change changes[] = { { 9000, "ringPhase", 90.0f },   { 14000, "ringSpread", 30.0f },
                                   { 19000, "ringSpread", 0.0f },  { 30000, "ringWave", 9.0f },
                                   { 36000, "ringWave", 1.0f },    { 41000, "amStereoPhase", 40.0f },
                                   { 47000, "amStereoPhase", 0.0f }, { 52000, "amPhase", 200.0f } };
        juce::MidiBuffer midi;
        std::vector<float> out;
        juce::Random random (7);
        int done = 0, next = 0;
        while (done < 60000)
        {
            const int n = 1 + random.nextInt (700); // host blocks of every size
            for (; next < (int) std::size (changes) && changes[next].at <= done; ++next)
                setPlain (p, changes[next].id, changes[next].value);
            if (done >= 25000 && done - n < 25000)
                p.dspResetPending = true; // restarts both carriers: in step again
            juce::AudioBuffer<float> buffer (2, n);
            for (int i = 0; i < n; ++i)
            {
                const double t = (double) (done + i) / 48000.0;
                buffer.setSample (0, i, 0.4f * (float) std::sin (2.0 * M_PI * 531.0 * t));
                buffer.setSample (1, i, 0.3f * (float) std::sin (2.0 * M_PI * 1210.0 * t + 1.0));
            }
            p.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    out.push_back (buffer.getSample (ch, i));
            done += n;
        }
        tessaran::CleanStageBase::shareCarriers = true;
        return out;
    };
    for (int order : { 0, 1 })
    {
        const auto shared = run (true, order), alone = run (false, order);
        ASSERT_EQ (shared.size(), alone.size());
        size_t differing = 0;
        for (size_t i = 0; i < shared.size(); ++i)
            differing += shared[i] != alone[i] ? 1u : 0u;
        EXPECT_EQ (differing, 0u) << "order " << order;
        // the right channel is not silent, and differs from the left (other input)
        double right = 0.0;
        for (size_t i = 1; i < shared.size(); i += 2)
            right += (double) shared[i] * shared[i];
        EXPECT_GT (right, 100.0);
    }
}

// A change of quality while bypassed plays the input throughout: nothing the bypass line held
// from before (Clean heard a loud tone, Standard then ran on silence for seconds), no step beyond
// the signal's own, either way.
TEST (CleanQuality, AChangeWhileBypassedPlaysTheInputThroughout)
{
    // Stale audio: Clean heard a loud tone, then Standard ran on silence; bypassed, Clean is chosen.
    {
        TessaranAudioProcessor p;
        p.setQuality (Quality::clean);
        p.prepareToPlay (48000.0, 256);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 256);
        long t = 0;
        auto fillBuffer = [&] (float amplitude)
        {
            for (int i = 0; i < 256; ++i, ++t)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, amplitude * (float) std::sin (0.3 * (double) t));
        };
        for (int b = 0; b < 50; ++b)
            fillBuffer (0.8f), p.processBlock (buffer, midi);
        p.setQuality (Quality::standard);
        for (int b = 0; b < 10; ++b) // the fade away from Clean
            fillBuffer (0.8f), p.processBlock (buffer, midi);
        for (int b = 0; b < 200; ++b)
            fillBuffer (0.0f), p.processBlock (buffer, midi);
        float peak = 0.0f;
        for (int b = 0; b < 40; ++b)
        {
            if (b == 5)
                p.setQuality (Quality::clean);
            fillBuffer (0.0f);
            p.processBlockBypassed (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, 256));
        }
        EXPECT_EQ (peak, 0.0f);
    }
    // Jumps: a steady low sine bypassed across each change.
    for (Quality from : { Quality::standard, Quality::clean })
    {
        TessaranAudioProcessor p;
        p.setQuality (from);
        p.prepareToPlay (48000.0, 256);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 256);
        long t = 0;
        float prev = 0.0f, worst = 0.0f;
        for (int b = 0; b < 80; ++b)
        {
            for (int i = 0; i < 256; ++i, ++t)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.5f * (float) std::sin (2 * M_PI * 100.0 * (double) t / 48000.0));
            if (b == 20)
                p.setQuality (from == Quality::clean ? Quality::standard : Quality::clean);
            p.processBlockBypassed (buffer, midi);
            for (int i = 0; i < 256; ++i)
            {
                const float y = buffer.getSample (0, i);
                if (b > 2)
                    worst = std::max (worst, std::abs (y - prev));
                prev = y;
            }
        }
        // a 100 Hz sine of 0.5 moves at most 0.0065 a sample
        EXPECT_LT (worst, 0.0075f) << (from == Quality::clean ? "Clean -> Standard" : "Standard -> Clean");
    }
}

// The controls that act on the stages' input and on the master section (mixes, depth, feedback,
// output) are heard as late as the input they belong to, as the carriers' are: moved by an LFO
// where nothing folds (sine carriers and inputs below 2 kHz), Clean is Standard still.
TEST (CleanQuality, ModulatedControlsActWithTheirAudio)
{
    auto renderWith = [] (Quality quality, float destination, int channels)
    {
        TessaranAudioProcessor p;
        p.setQuality (quality);
        p.prepareToPlay (48000.0, 256);
        for (const auto& [id, value] : std::vector<std::pair<const char*, float>> {
                 { "ringFrequency", 610.0f }, { "amFrequency", 730.0f }, { "limiterMode", 0.0f }, { "ringFeedback", 30.0f },
                 { "lfo1Sync", 0.0f }, { "lfo1Wave", 0.0f }, { "lfo1Rate", 4.0f }, { "mod1Enabled", 1.0f },
                 { "mod1Source", 1.0f }, { "mod1Depth", -60.0f }, { "mod1Destination", destination } })
            setPlain (p, id, value);
        const int latency = p.getLatencySamples();
        juce::MidiBuffer midi;
        std::vector<float> out;
        for (long done = 0; done < 36000 + latency; done += 256)
        {
            juce::AudioBuffer<float> buffer (channels, 256);
            for (int i = 0; i < 256; ++i)
            {
                const double t = (double) (done + i) / 48000.0;
                buffer.setSample (0, i, (float) (0.4 * std::sin (2 * M_PI * 1130.7 * t) + 0.2 * std::sin (2 * M_PI * 523.1 * t)));
                if (channels > 1)
                    buffer.setSample (1, i, (float) (0.3 * std::sin (2 * M_PI * 1871.3 * t)));
            }
            p.processBlock (buffer, midi);
            for (int i = 0; i < 256; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        out.erase (out.begin(), out.begin() + latency);
        return out;
    };
    struct Route { const char* name; float destination; };
    for (int channels : { 2, 1 }) // a mono buffer too
    for (const Route r : { Route { "ring mix", 10.0f }, Route { "AM depth", 12.0f }, Route { "ring feedback", 5.0f },
                           Route { "master mix", 21.0f }, Route { "master output", 22.0f } })
    {
        const auto standard = renderWith (Quality::standard, r.destination, channels);
        const auto clean = renderWith (Quality::clean, r.destination, channels);
        double difference = 0.0, energy = 0.0;
        for (size_t i = 12000; i < 36000; ++i)
        {
            difference += std::pow ((double) clean[i] - standard[i], 2);
            energy += std::pow ((double) standard[i], 2);
        }
        EXPECT_LT (10.0 * std::log10 (difference / energy), -60.0) << r.name << ", " << channels << " channels";
    }
}

// A step of a stage's mix lands where Standard's does, in either place of either order and whatever
// the host's blocks (a control block shorter than the others brings two changes into one call);
// the master section's within a sample.
TEST (CleanQuality, ControlStepsLandWithTheirAudio)
{
    struct Case { const char* id; float from, to, order; double tolerance; };
    auto output = [] (Quality q, const Case& c, bool step, int block)
    {
        TessaranAudioProcessor p;
        p.setQuality (q);
        p.prepareToPlay (48000.0, 512);
        for (const auto& [id, value] : std::vector<std::pair<const char*, float>> {
                 { "ringWave", 3.0f }, { "ringFrequency", 0.1f }, { "amWave", 3.0f }, { "amFrequency", 0.05f },
                 { "amDepth", 50.0f }, { "limiterMode", 0.0f }, { "effectOrder", c.order } })
            setPlain (p, id, value);
        setPlain (p, c.id, c.from);
        juce::MidiBuffer midi;
        std::vector<float> out;
        const int blocks = 12800 / block;
        for (int b = 0; b < 2 * blocks; ++b)
        {
            if (b == blocks && step)
                setPlain (p, c.id, c.to);
            juce::AudioBuffer<float> buffer (2, block);
            testing_support::fill (buffer, 0.25f);
            p.processBlock (buffer, midi);
            for (int i = 0; i < block; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        out.erase (out.begin(), out.begin() + p.getLatencySamples());
        return std::make_pair (out, blocks * block);
    };
    // Where the step's difference crosses half its size, in samples from the block it came in.
    auto landing = [&] (Quality q, const Case& c, int block)
    {
        const auto [with, at] = output (q, c, true, block);
        const auto without = output (q, c, false, block).first;
        const size_t end = (size_t) at + 2000;
        const double full = (double) with[end] - without[end];
        for (size_t i = (size_t) at - 200; i < end; ++i)
        {
            const double d0 = ((double) with[i - 1] - without[i - 1]) / full, d1 = ((double) with[i] - without[i]) / full;
            if (d1 >= 0.5)
                return (double) i - 1 + (0.5 - d0) / (d1 - d0) - at;
        }
        return 1.0e9;
    };
    for (int block : { 256, 17, 100, 1 })
        for (const Case& c : { Case { "ringMix", 0.0f, 100.0f, 0.0f, 0.3 }, Case { "ringMix", 0.0f, 100.0f, 1.0f, 0.3 },
                               Case { "amMix", 0.0f, 100.0f, 0.0f, 0.3 }, Case { "amMix", 0.0f, 100.0f, 1.0f, 0.3 },
                               Case { "masterMix", 0.0f, 100.0f, 0.0f, 1.1 }, Case { "masterOutput", -24.0f, 0.0f, 0.0f, 1.1 } })
            EXPECT_NEAR (landing (Quality::clean, c, block), landing (Quality::standard, c, block), c.tolerance)
                << c.id << " order " << c.order << ", blocks of " << block;
}
