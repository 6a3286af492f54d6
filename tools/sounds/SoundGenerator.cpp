// Writes the resource folder's alert sounds: "Pop.wav", a short dry click
// with a falling pitch, and "Submarine.wav", a low sonar-like ping that rings
// out. Usage: melvane_sounds <folder>
#include <sndfile.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A sine whose frequency slides from `from` to `to` over the sound, under an
// attack of `attack` seconds and an exponential decay of `decay` seconds.
std::vector<float> Ping(double seconds, double from, double to, double attack, double decay, double level)
{
    const auto frames = static_cast<size_t>(seconds * kRate);
    std::vector<float> samples(frames);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double frequency = from + (to - from) * (t / seconds);
        phase += 2.0 * kPi * frequency / kRate;
        const double rise = attack > 0.0 ? std::min(1.0, t / attack) : 1.0;
        const double fall = std::exp(-t / decay);
        // A touch of the octave gives the ping its metal.
        const double tone = std::sin(phase) + 0.25 * std::sin(2.0 * phase);
        samples[i] = static_cast<float>(level * rise * fall * tone / 1.25);
    }
    return samples;
}

bool Write(const std::string& path, const std::vector<float>& samples)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "melvane_sounds: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const auto count = static_cast<sf_count_t>(samples.size());
    const bool written = sf_writef_float(file, samples.data(), count) == count;
    sf_close(file);
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: melvane_sounds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool pop = Write(folder + "/Pop.wav", Ping(0.08, 900.0, 500.0, 0.002, 0.015, 0.6));
    const bool submarine = Write(folder + "/Submarine.wav", Ping(0.9, 620.0, 600.0, 0.01, 0.25, 0.5));
    return pop && submarine ? 0 : 1;
}
