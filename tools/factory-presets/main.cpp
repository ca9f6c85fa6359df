// tessaran-factory-presets: writes the factory presets from their designs, and measures what
// each preset does to a test signal (level, spectrum, stereo image, movement over time).
// usage: tessaran-factory-presets write DIR
//        tessaran-factory-presets measure DIR   (every .tspreset in DIR; a Markdown table)
#include "AuditionMaterial.h"
#include "FactoryPresetDesigns.h"

#include "processor/CheckedFileWrite.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetStorage.h"

#include <complex>

namespace
{
using tessaran::factory::sampleRate;
// Length of the test signal, which includes the half second skipped below, so 7.5 of its 8 seconds
// are available for measuring.
constexpr double seconds = 8.0;
constexpr double settle = 0.5; // seconds skipped before measuring

// Stops at the first design that can't be applied or written and returns 1. Presets written before
// that point stay in the directory, so a failed run can leave a mix of new and older files.
int writePresets (const juce::File& dir)
{
    dir.createDirectory();
    for (const auto& d : tessaran::factory::designs())
    {
        // Constructed anew for each design, so nothing set by one preset can carry over into the
        // next one's file.
        TessaranAudioProcessor processor;
        if (const auto problem = tessaran::factory::apply (processor, d); problem.isNotEmpty())
        {
            std::fprintf (stderr, "%s\n", problem.toRawUTF8());
            return 1;
        }
        const auto data = tessaran::presets::presetData (processor);
        const auto file = dir.getChildFile (tessaran::factory::fileName (d) + "." + tessaran::presets::extension);
        if (data.isEmpty() || ! tessaran::writeFileChecked (file, data.getData(), data.getSize(), tessaran::ExistingFile::replace))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf ("%s\n", file.getFileName().toRawUTF8());
    }
    return 0;
}

// In-place radix-2 transform, unscaled, with the bins in natural order on return. The length must
// be a power of two, as both the reordering and the doubling of `len` rely on it; the callers pass
// 2048 and 4096.
void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Puts the samples in bit-reversed order, which the butterflies below expect. `j` is `i` with
    // its bits mirrored, counted up by carrying from the top bit down: for n = 8, i = 1 gives j =
    // 4 and i = 3 gives j = 6. Swapping only when i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const auto w = std::polar (1.0, -juce::MathConstants<double>::twoPi / (double) len);
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk (1.0);
            for (size_t k = 0; k < len / 2; ++k, wk *= w)
            {
                // Both inputs are copied before either slot is overwritten, since the results go
                // back into the same two places.
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Magnitude-weighted mean frequency of the mid signal in a Hann window of `size` samples.
double frameCentroid (const juce::AudioBuffer<float>& b, int start, size_t size, double* weightOut = nullptr)
{
    // The buffer needs two channels and at least `size` samples from `start` on; nothing here
    // checks the range.
    std::vector<std::complex<double>> frame (size);
    for (size_t i = 0; i < size; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / (double) size);
        frame[i] = hann * 0.5 * (b.getSample (0, start + (int) i) + b.getSample (1, start + (int) i));
    }
    fft (frame);
    double weighted = 0.0, total = 0.0;
    // Bin 0 is left out because a constant offset has no pitch, and the upper half because it
    // mirrors the lower one for real input.
    for (size_t k = 1; k < size / 2; ++k)
    {
        const double m = std::abs (frame[k]);
        weighted += m * (double) k * sampleRate / (double) size;
        total += m;
    }
    if (weightOut != nullptr)
        *weightOut = total;
    return total > 0.0 ? weighted / total : 0.0;
}

// Averages half-overlapping frames. Multiplying each frame's centroid by its total magnitude makes
// loud frames count for more: 1000 Hz at weight 3 and 2000 Hz at weight 1 give 1250 Hz. Silence,
// or less than one full frame, gives 0.
double centroid (const juce::AudioBuffer<float>& b, int from)
{
    double weighted = 0.0, total = 0.0;
    for (int start = from; start + 4096 <= b.getNumSamples(); start += 2048)
    {
        double w = 0.0;
        weighted += frameCentroid (b, start, 4096, &w) * w;
        total += w;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

double energy (const juce::AudioBuffer<float>& b, int ch, int from, int count)
{
    double e = 0.0;
    for (int i = from; i < from + count; ++i)
        e += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return e;
}

// Takes a ratio of energies, not amplitudes, hence the factor 10: four times the energy is about 6
// dB. The floor turns a ratio of zero into -120 dB.
double decibels (double ratio) { return 10.0 * std::log10 (std::max (ratio, 1.0e-12)); }

// Taken by value because it is sorted here. It must not be empty. With 750 values the result is
// element 712 minus element 37, so a few outliers at either end don't count.
double spread (std::vector<double> v) // 5th to 95th percentile
{
    std::sort (v.begin(), v.end());
    return v[v.size() * 95 / 100] - v[v.size() * 5 / 100];
}

// The strongest rate (0.1 to 30 Hz) in a curve sampled every 10 ms.
double dominantRate (const std::vector<double>& curve)
{
    // The mean is removed first, as a constant offset would otherwise leak into the lowest rates
    // and win.
    double mean = 0.0;
    for (auto v : curve)
        mean += v / (double) curve.size();
    double best = 0.0, bestRate = 0.0;
    // Correlates the curve with each rate directly, so the 0.05 Hz steps don't depend on the
    // curve's length. The 0.01 further down is the spacing of the entries in seconds and has to
    // match the window used in `measure`.
    for (double rate = 0.1; rate <= 30.0; rate += 0.05)
    {
        std::complex<double> sum;
        for (size_t i = 0; i < curve.size(); ++i)
            sum += (curve[i] - mean) * std::polar (1.0, -juce::MathConstants<double>::twoPi * rate * (double) i * 0.01);
        if (std::abs (sum) > best)
        {
            best = std::abs (sum);
            bestRate = rate;
        }
    }
    return bestRate;
}

// Level, peak, motion and panMotion are in dB, centroid and the two rates in Hz, spectralMotion in
// octaves. A rate of 0 means the movement was too small to have one.
struct Character
{
    double level, peak, centroid, correlation, motion, rate, spectralMotion, spectralRate, panMotion;
};

// Reads both buffers at the same sample positions, so `in` must be at least as long as `out`, both
// need two channels, and `out` must last at least one 10 ms window beyond the settling time.
Character measure (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out)
{
    const int from = (int) (settle * sampleRate), count = out.getNumSamples() - from;
    Character c {};
    c.level = decibels ((energy (out, 0, from, count) + energy (out, 1, from, count))
                        / (energy (in, 0, from, count) + energy (in, 1, from, count)));
    float peak = 0.0f;
    double lr = 0.0;
    for (int i = from; i < from + count; ++i)
    {
        peak = std::max ({ peak, std::abs (out.getSample (0, i)), std::abs (out.getSample (1, i)) });
        lr += (double) out.getSample (0, i) * out.getSample (1, i);
    }
    // An amplitude, so it takes the factor 20 rather than `decibels`.
    c.peak = 20.0 * std::log10 (std::max (peak, 1.0e-9f));
    // 1 for identical channels, -1 for inverted ones. The floor under the root makes silence read
    // as 0 instead of dividing by zero.
    c.correlation = lr / std::sqrt (std::max (energy (out, 0, from, count) * energy (out, 1, from, count), 1.0e-30));
    c.centroid = centroid (out, from);

    const int window = (int) (0.01 * sampleRate);
    std::vector<double> gain, pan;
    for (int start = from; start + window <= out.getNumSamples(); start += window)
    {
        const double l = energy (out, 0, start, window), r = energy (out, 1, start, window);
        // Gaps and one-sided moments count as 60 dB, so a gate reads as deep, not as infinite.
        gain.push_back (std::max (-60.0, decibels ((l + r) / std::max (energy (in, 0, start, window) + energy (in, 1, start, window), 1.0e-12))));
        // The small amount added to both sides makes a silent window read as centred (0 dB) and
        // hardly shifts an audible one.
        pan.push_back (juce::jlimit (-60.0, 60.0, decibels ((l + 1.0e-9) / (r + 1.0e-9))));
    }
    c.motion = spread (gain);
    // Even a nearly steady curve has some strongest rate, so one is looked for only when the level
    // moves by at least 1 dB.
    c.rate = c.motion >= 1.0 ? dominantRate (gain) : 0.0;
    c.panMotion = spread (pan);

    // Spectral movement: the output's centroid against the input's, in octaves, every 10 ms.
    std::vector<double> shift;
    for (int start = from; start + 2048 <= out.getNumSamples(); start += window)
    {
        double w = 0.0;
        const double o = frameCentroid (out, start, 2048, &w);
        // Nearly silent output frames are skipped, since their centroid is 0 or rests on residue
        // and would show up as a huge jump. Otherwise 2000 Hz out for 1000 Hz in counts as +1
        // octave.
        if (w > 1.0e-3)
            shift.push_back (std::log2 (std::max (o, 1.0) / std::max (frameCentroid (in, start, 2048), 1.0)));
    }
    // The minimum count also keeps `spread` from being called with an empty list.
    c.spectralMotion = shift.size() > 10 ? spread (shift) : 0.0;
    c.spectralRate = c.spectralMotion >= 0.1 ? dominantRate (shift) : 0.0;
    return c;
}

int measurePresets (const juce::File& dir)
{
    // Rendered through every preset, so the rows of the table can be compared with each other.
    const auto input = tessaran::factory::testSignal (seconds);
    std::printf ("Input centroid: %.0f Hz\n\n", centroid (input, (int) (settle * sampleRate)));
    std::printf ("| Preset | What it does | Level | Peak | Centroid | L/R corr. | Level motion | Spectral motion | Pan motion |\n"
                 "|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& file : tessaran::presets::list (dir))
    {
        juce::MemoryBlock state;
        file.loadFileAsData (state);
        const auto c = measure (input, tessaran::factory::render (state.getData(), (int) state.getSize(), input));
        const auto at = [] (double rate) { return rate > 0.0 ? " @ " + juce::String (rate, 1) + " Hz" : juce::String(); };
        juce::String summary;
        // A preset file that matches no design by name still gets its row, with an empty summary.
        for (const auto& d : tessaran::factory::designs())
            if (tessaran::factory::fileName (d) == file.getFileNameWithoutExtension())
                summary = d.summary;
        std::printf ("| %s | %s | %+.1f dB | %.1f dBFS | %.0f Hz | %.2f | %.1f dB%s | %.2f oct%s | %.1f dB |\n",
                     file.getFileNameWithoutExtension().toRawUTF8(), summary.toRawUTF8(), c.level, c.peak, c.centroid,
                     c.correlation, c.motion, at (c.rate).toRawUTF8(), c.spectralMotion, at (c.spectralRate).toRawUTF8(), c.panMotion);
    }
    return 0;
}
}

int main (int argc, char** argv)
{
    // Has to outlive everything JUCE does in either command, so it comes first in main.
    juce::ScopedJuceInitialiser_GUI framework;
    // A relative DIR is resolved against the working directory; an absolute one is used as it is.
    if (argc == 3 && juce::String (argv[1]) == "write")
        return writePresets (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    if (argc == 3 && juce::String (argv[1]) == "measure")
        return measurePresets (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    std::fprintf (stderr, "usage: %s write DIR | measure DIR\n", argv[0]);
    return 2;
}
