/*
 * Generates the test sounds as float samples, mono or interleaved left-right stereo, and converts
 * them to little-endian PCM bytes. Each generator takes a rate and a frame count and scales its
 * timing to the length it is asked for, so the same sound fits any data size. Tonal sounds combine
 * three helpers: an oscillator with two harmonics, a plucked-note envelope or an edge fade, and
 * equal time slices per note. ToPcm is the only step that produces bytes and clamps each sample to
 * [-1, 1] before quantising.
 */
#include "sounds.h"

#include <algorithm>
#include <cmath>

namespace sounds {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Attack-decay envelope of a plucked note, t and length in seconds.
double Pluck(double t, double length) {
    // Silent outside the note, so a caller can pass a time relative to any note start.
    if (t < 0 || t >= length) return 0;
    double attack = std::min(1.0, t / 0.01);
    double release = std::min(1.0, (length - t) / 0.03);
    // Ramps up over 10 ms, ramps down over the last 30 ms, and decays in between to exp(-2.5),
    // about 8 % of full level, at the end of the note.
    return attack * release * std::exp(-2.5 * t / length);
}

// Fade in and out over `edge` seconds so no file starts or ends with a click.
double Fade(double t, double total, double edge) {
    // Linear ramp up over the first `edge` seconds and down over the last, 1 elsewhere.
    return std::min({1.0, t / edge, (total - t) / edge});
}

// Fundamental plus second and third harmonics at 0.3 and 0.1, so the raw peak can reach 1.4 before
// the callers' gains.
double Note(double frequency, double t) {
    return std::sin(kTwoPi * frequency * t) + 0.3 * std::sin(2 * kTwoPi * frequency * t) +
           0.1 * std::sin(3 * kTwoPi * frequency * t);
}

// A deterministic white-noise source.
struct XorShift {
    std::uint32_t state = 0x2545F491u;
    double Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the 32-bit state onto [-1, 1); a nonzero state stays nonzero under these shifts, so
        // the sequence never sticks at zero.
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

}  // namespace

Samples Arpeggio(std::uint32_t rate, std::size_t frames) {
    const double notes[] = {523.25, 659.26, 783.99, 1046.5};
    const double total = static_cast<double>(frames) / rate;
    // Four equal notes over the whole length, e.g. 11934 frames at 11025 Hz last about 1.082 s, so
    // each note gets about 0.27 s.
    const double step = total / 4;
    Samples out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        // Clamped so rounding at the last frames cannot index past the fourth note.
        int n = std::min(3, static_cast<int>(t / step));
        out[i] = static_cast<float>(0.55 * Pluck(t - n * step, step) * Note(notes[n], t));
    }
    return out;
}

Samples Sweep(std::uint32_t rate, std::size_t frames) {
    const double total = static_cast<double>(frames) / rate;
    const double low = 150, high = 5000;
    // Rate chosen so low * exp(k * total) equals high, the frequency reaching 5000 Hz at the end.
    const double k = std::log(high / low) / total;
    Samples out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        // Integral of the instantaneous frequency low * exp(k t), so the phase stays continuous as
        // the pitch rises.
        double phase = kTwoPi * low * (std::exp(k * t) - 1) / k;  // exponential glide
        out[i] = static_cast<float>(0.7 * Fade(t, total, 0.05) * std::sin(phase));
    }
    return out;
}

Samples PingPong(std::uint32_t rate, std::size_t frames) {
    const double melody[] = {392.0, 440.0, 493.88, 523.25, 587.33, 523.25, 493.88, 440.0};
    const double total = static_cast<double>(frames) / rate;
    const double step = total / 8;
    Samples out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        int n = std::min(7, static_cast<int>(t / step));
        double v = 0.5 * Pluck(t - n * step, step) * Note(melody[n], t);
        // The other channel of each frame keeps the zero from construction, so each note sounds on
        // one side only.
        out[2 * i + (n % 2)] = static_cast<float>(v);  // even notes left, odd notes right
    }
    return out;
}

Samples Vowels(std::uint32_t rate, std::size_t frames) {
    // First three formants of a, e, i, o, u.
    const double formants[5][3] = {{730, 1090, 2440}, {530, 1840, 2480}, {270, 2290, 3010},
                                   {570, 840, 2410},  {300, 870, 2240}};
    const double total = static_cast<double>(frames) / rate;
    const double syllable = total / 5;
    struct Resonator { double y1 = 0, y2 = 0; };
    Resonator bank[3];
    Samples out(frames);
    double pulsePhase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        int v = std::min(4, static_cast<int>(t / syllable));
        // Falls linearly from 140 Hz at the start to 110 Hz at the end.
        double pitch = 140 - 30 * t / total;  // a falling, speech-like pitch
        pulsePhase += pitch / rate;
        double excitation = 0;
        // Emits one unit impulse each time the accumulated phase passes a whole cycle, a pulse
        // train at the current pitch.
        if (pulsePhase >= 1) {
            pulsePhase -= 1;
            excitation = 1;
        }
        double sum = 0;
        for (int f = 0; f < 3; ++f) {
            double bandwidth = 80 + 40 * f;
            // Two-pole resonator: r sets the decay from the bandwidth, c the centre frequency, and
            // y follows the recurrence y = x + c y1 - r^2 y2.
            double r = std::exp(-M_PI * bandwidth / rate);
            double c = 2 * r * std::cos(kTwoPi * formants[v][f] / rate);
            double y = excitation + c * bank[f].y1 - r * r * bank[f].y2;
            bank[f].y2 = bank[f].y1;
            bank[f].y1 = y;
            // Higher formants are weighted down by 1/2 and 1/3 in the mix.
            sum += y / (f + 1);
        }
        double local = t - v * syllable;
        double envelope = std::min({1.0, local / 0.04, (syllable - local) / 0.06});
        out[i] = static_cast<float>(0.012 * envelope * sum);
    }
    return out;
}

Samples PanningGlide(std::uint32_t rate, std::size_t frames) {
    const double total = static_cast<double>(frames) / rate;
    Samples out(frames * 2);
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        double position = t / total;  // 0 = left, 1 = right
        // Frequency rises linearly from 300 Hz to 2000 Hz; phase is accumulated per frame so it
        // stays continuous.
        phase += kTwoPi * (300 + 1700 * position) / rate;
        double v = 0.6 * Fade(t, total, 0.03) * std::sin(phase);
        // Constant-power pan: the squares of the cos and sin gains sum to 1 at every position,
        // from all left at 0 to all right at 1.
        out[2 * i] = static_cast<float>(v * std::cos(position * M_PI / 2));
        out[2 * i + 1] = static_cast<float>(v * std::sin(position * M_PI / 2));
    }
    return out;
}

Samples Chords(std::uint32_t rate, std::size_t frames) {
    const double chords[4][3] = {{261.63, 329.63, 392.0}, {349.23, 440.0, 523.25},
                                 {392.0, 493.88, 587.33}, {261.63, 329.63, 392.0}};
    const double total = static_cast<double>(frames) / rate;
    const double step = total / 4;
    Samples out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        int c = std::min(3, static_cast<int>(t / step));
        double envelope = Pluck(t - c * step, step);
        // Left carries the root and third, right the third and fifth, so both channels share the
        // middle note at 0.8.
        double left = Note(chords[c][0], t) + 0.8 * Note(chords[c][1], t);
        double right = 0.8 * Note(chords[c][1], t) + Note(chords[c][2], t);
        out[2 * i] = static_cast<float>(0.28 * envelope * left);
        out[2 * i + 1] = static_cast<float>(0.28 * envelope * right);
    }
    return out;
}

Samples PinkNoise(std::uint32_t rate, std::size_t frames) {
    // White noise through a set of one-pole filters whose sum falls at 3 dB per octave.
    XorShift noise;
    double state[2][6] = {};
    const double poles[6] = {0.99886, 0.99332, 0.96900, 0.86650, 0.55000, -0.7616};
    const double gains[6] = {0.0555179, 0.0750759, 0.1538520, 0.3104856, 0.5329522, -0.0168980};
    Samples out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        for (int ch = 0; ch < 2; ++ch) {
            // Both channels draw from one generator in turn, so left and right get different
            // noise; the rate argument does not affect the output.
            double white = noise.Next();
            double pink = 0.5362 * white;
            for (int k = 0; k < 6; ++k) {
                state[ch][k] = poles[k] * state[ch][k] + white * gains[k];
                pink += state[ch][k];
            }
            out[2 * i + static_cast<std::size_t>(ch)] = static_cast<float>(0.06 * pink);
        }
    }
    (void)rate;
    return out;
}

std::vector<std::uint8_t> ToPcm(const Samples& samples, int bits) {
    std::vector<std::uint8_t> out;
    // Reserves one byte per sample for 8 bits and two otherwise.
    out.reserve(samples.size() * static_cast<std::size_t>(bits / 8));
    for (float s : samples) {
        double x = std::clamp(static_cast<double>(s), -1.0, 1.0);
        if (bits == 8) {
            // Unsigned 8-bit centred on 128: -1 gives 1, 0 gives 128, 1 gives 255.
            out.push_back(static_cast<std::uint8_t>(std::lround(128 + 127 * x)));
        } else {
            // Any depth other than 8 is written as signed 16-bit little-endian, with full scale
            // 32767 both ways, so -1 gives -32767.
            auto v = static_cast<std::int16_t>(std::lround(32767 * x));
            out.push_back(static_cast<std::uint8_t>(v & 0xFF));
            out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
    }
    return out;
}

}  // namespace sounds
