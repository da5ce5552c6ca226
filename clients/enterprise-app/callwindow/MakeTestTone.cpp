// Writes the speaker test's sound: a PCM WAV of 16-bit stereo samples at
// 48000 Hz, two short chimes of a 660 Hz tone, about 2.6 s long.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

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

// The loudness over time: two chimes that fade, silence between.
double envelope(double t)
{
    const double starts[] = {0.1, 1.35};
    for (double start : starts) {
        if (t >= start && t < start + 0.8)
            return std::exp(-(t - start) * 4.0);
    }
    return 0.0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    const int rate = 48000, channels = 2, seconds100 = 265;
    const uint32_t frames = uint32_t(rate * seconds100 / 100);
    const uint32_t dataBytes = frames * channels * 2;
    std::vector<unsigned char> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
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
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const auto sample = int16_t(std::lround(0.6 * 32767 * envelope(t) * std::sin(2 * pi * 660 * t)));
        for (int c = 0; c < channels; ++c)
            put16(out, uint16_t(sample));
    }
    std::FILE *file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
