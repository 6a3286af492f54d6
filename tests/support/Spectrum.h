#pragma once
// Pitch measurements of rendered sound for the sampler's tests: the
// frequency of the strongest component in a band, found by scanning a
// Hann-windowed discrete Fourier transform finely and refining the highest
// point with a parabola through its neighbours.

#include <cmath>
#include <cstddef>
#include <vector>

namespace TestSupport {

// The samples under a Hann window.
inline std::vector<double> Windowed(const std::vector<float>& samples)
{
    const double pi = 3.14159265358979323846;
    const size_t n = samples.size();
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = samples[i] * (0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(n - 1)));
    return out;
}

inline double SpectrumMagnitude(const std::vector<double>& windowed, double rate, double hz)
{
    const double pi = 3.14159265358979323846;
    // The phase advances by one rotation per sample, renormalised now and then.
    const double stepRe = std::cos(2.0 * pi * hz / rate), stepIm = -std::sin(2.0 * pi * hz / rate);
    double rotRe = 1.0, rotIm = 0.0, re = 0.0, im = 0.0;
    for (size_t i = 0; i < windowed.size(); ++i) {
        re += windowed[i] * rotRe;
        im += windowed[i] * rotIm;
        const double nextRe = rotRe * stepRe - rotIm * stepIm;
        rotIm = rotRe * stepIm + rotIm * stepRe;
        rotRe = nextRe;
        if ((i & 1023) == 1023) {
            const double norm = std::sqrt(rotRe * rotRe + rotIm * rotIm);
            rotRe /= norm;
            rotIm /= norm;
        }
    }
    return std::sqrt(re * re + im * im);
}

// The strongest frequency between lowHz and highHz, scanned in steps of stepHz.
inline double PeakFrequency(const std::vector<float>& samples, double rate, double lowHz, double highHz,
                            double stepHz = 0.25)
{
    const std::vector<double> windowed = Windowed(samples);
    double bestHz = lowHz;
    double best = -1.0;
    for (double hz = lowHz; hz <= highHz; hz += stepHz) {
        const double m = SpectrumMagnitude(windowed, rate, hz);
        if (m > best) {
            best = m;
            bestHz = hz;
        }
    }
    const double below = SpectrumMagnitude(windowed, rate, bestHz - stepHz);
    const double above = SpectrumMagnitude(windowed, rate, bestHz + stepHz);
    const double curve = below - 2.0 * best + above;
    if (curve < 0.0)
        bestHz += 0.5 * stepHz * (below - above) / curve;
    return bestHz;
}

inline double CentsBetween(double hz, double referenceHz)
{
    return 1200.0 * std::log2(hz / referenceHz);
}

} // namespace TestSupport
