// Writes the call sounds as PCM WAVs of 16-bit stereo samples at 48000 Hz:
// "test" (the speaker test: two chimes, 2.65 s), "ring" (an incoming
// call: two short bursts, then quiet), "ringback" (the caller's tone: one
// long burst, then quiet), "join" (rising) and "end" (falling).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Builds a complete WAV file in memory and writes it out in one go. The first argument picks a row
// of the sound table, whose two functions give the pitch and the loudness at a time in seconds;
// main samples them frame by frame after writing the header. All header fields and samples go
// through the two put functions, which store the low byte first, as WAV requires.
void put16(std::vector<unsigned char> &out, uint16_t value)
{
    out.push_back(value & 0xff);
    out.push_back(value >> 8);
}

void put32(std::vector<unsigned char> &out, uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

struct Sound
{
    const char *kind;
    double seconds;
    double (*frequency)(double t);
    double (*envelope)(double t);
};

// Each chime starts at full level and decays for 0.8 s: at t = 1.6 the second is 0.25 s old and
// has the level exp(-1), about 0.37.
double chimes(double t)
{
    for (double start : {0.1, 1.35}) {
        if (t >= start && t < start + 0.8)
            return std::exp(-(t - start) * 4.0);
    }
    return 0.0;
}

double bursts(double t)
{
    return (t < 0.4 || (t >= 0.6 && t < 1.0)) ? 1.0 : 0.0;
}

double longBurst(double t)
{
    return t < 1.0 ? 1.0 : 0.0;
}

double fade(double t)
{
    return t < 0.35 ? std::exp(-t * 6.0) : 0.0;
}

const Sound sounds[] = {
    {"test", 2.65, [](double) { return 660.0; }, chimes},
    {"ring", 2.0, [](double t) { return std::fmod(t, 0.1) < 0.05 ? 480.0 : 620.0; }, bursts},
    {"ringback", 3.0, [](double) { return 440.0; }, longBurst},
    {"join", 0.4, [](double t) { return t < 0.15 ? 520.0 : 780.0; }, fade},
    {"end", 0.4, [](double t) { return t < 0.15 ? 780.0 : 520.0; }, fade},
};

} // namespace

int main(int argc, char **argv)
{
    const Sound *sound = nullptr;
    for (const Sound &candidate : sounds) {
        // The argument count is tested here too, so a wrong count leaves `sound` null and ends in
        // the usage text.
        if (argc == 3 && std::strcmp(argv[1], candidate.kind) == 0)
            sound = &candidate;
    }
    if (!sound) {
        std::fprintf(stderr, "usage: %s test|ring|ringback|join|end OUTPUT.wav\n", argv[0]);
        return 2;
    }
    const int rate = 48000, channels = 2;
    // Rounded, since a product such as 48000 * 2.65 may fall just below 127200 in floating point.
    const auto frames = uint32_t(std::lround(rate * sound->seconds));
    const uint32_t dataBytes = frames * channels * 2;
    std::vector<unsigned char> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // Counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8 of the data
    // chunk's header, then the samples.
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * channels * 2);
    put16(out, channels * 2);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    const double pi = std::acos(-1.0);
    double phase = 0.0;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // The phase is summed up rather than computed from t, so the wave has no jump where the
        // frequency changes.
        phase += 2 * pi * sound->frequency(t) / rate;
        // The factor 0.6 keeps the peak near 19660, well inside 16 bits.
        const auto sample = int16_t(std::lround(0.6 * 32767 * sound->envelope(t) * std::sin(phase)));
        for (int c = 0; c < channels; ++c)
            put16(out, uint16_t(sample));
    }
    std::FILE *file = std::fopen(argv[2], "wb");
    // Closing is checked as well, because buffered bytes may fail to reach the disk only then.
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
