#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

// How much of a signal is aliasing: the share of its energy, below a band edge, that lies more
// than a tolerance away from every component an ideal (unsampled) system would make. Everything is
// worked in double, with its own FFT, so the measure shares nothing with the code it judges.
namespace aliasing_probe
{
inline void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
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
        const double angle = -2.0 * M_PI / (double) len;
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k)
            {
                const std::complex<double> w (std::cos (angle * (double) k), std::sin (angle * (double) k));
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
}

// Power per bin of a windowed stretch, zero-padded to at least twice its length. The window is
// Blackman-Nuttall's (sidelobes below -98 dB, main lobe 4 bins either side): with a Hann window
// the leakage of the ideal lines alone, more than 8 Hz from them over 0.75 s, reads about -57 dB,
// which would hide everything below it.
struct Spectrum
{
    std::vector<double> power;
    double binHz = 0.0;
};

inline Spectrum spectrumOf (const std::vector<float>& x, size_t start, size_t count, double rate)
{
    size_t n = 1;
    while (n < 2 * count)
        n <<= 1;
    std::vector<std::complex<double>> a (n);
    for (size_t i = 0; i < count && start + i < x.size(); ++i)
    {
        const double t = 2.0 * M_PI * (double) i / (double) (count - 1);
        const double w = 0.3635819 - 0.4891775 * std::cos (t) + 0.1365995 * std::cos (2 * t) - 0.0106411 * std::cos (3 * t);
        a[i] = w * (double) x[start + i];
    }
    fft (a);
    Spectrum s;
    s.binHz = rate / (double) n;
    s.power.resize (n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
        s.power[k] = std::norm (a[k]);
    return s;
}

// The ideal components |a f_in + b f_c| below Nyquist: |a| <= maxA, odd unless evenToo (a
// saturator inside a feedback loop mixes the products with the input); |b| <= maxB.
inline std::vector<double> idealLines (double rate, double fIn, double fC, int maxA, int maxB, bool evenToo = false)
{
    std::vector<double> lines;
    for (int a = -maxA; a <= maxA; ++a)
    {
        if (a % 2 == 0 && ! evenToo)
            continue;
        for (int b = -maxB; b <= maxB; ++b)
        {
            const double f = std::abs (a * fIn + b * fC);
            if (f < rate / 2)
                lines.push_back (f);
        }
    }
    std::sort (lines.begin(), lines.end());
    lines.erase (std::unique (lines.begin(), lines.end()), lines.end());
    return lines;
}

struct Result
{
    double aliasingDb = 0.0;  // non-ideal energy over all energy, counted band
    double totalEnergy = 0.0;
    std::vector<double> lineEnergy; // per ideal line below 0.45 x rate
};

inline Result measure (const Spectrum& s, double rate, const std::vector<double>& lines, double toleranceHz = 8.0)
{
    const double edge = std::min (20000.0, 0.45 * rate);
    Result r;
    double total = 0.0, stray = 0.0;
    for (size_t k = 0; k < s.power.size(); ++k)
    {
        const double f = (double) k * s.binHz;
        if (f >= edge)
            break;
        total += s.power[k];
        const auto it = std::lower_bound (lines.begin(), lines.end(), f - toleranceHz);
        const bool ideal = it != lines.end() && *it <= f + toleranceHz;
        if (! ideal)
            stray += s.power[k];
    }
    for (double line : lines)
    {
        if (line >= 0.45 * rate)
            continue;
        double e = 0.0;
        for (size_t k = (size_t) std::max (0.0, (line - toleranceHz) / s.binHz);
             k < s.power.size() && (double) k * s.binHz <= line + toleranceHz; ++k)
            e += s.power[k];
        r.lineEnergy.push_back (e);
    }
    r.totalEnergy = total;
    r.aliasingDb = 10.0 * std::log10 (std::max (stray, 1e-300) / std::max (total, 1e-300));
    return r;
}
}
