// Generates the seven embedded wave files with the formats, data sizes and chunk
// layouts the playback tests are written against.
#include <cstdio>
#include <fstream>
#include <string>

#include "riff_writer.h"
#include "sounds.h"

namespace {

// Selects which chunks follow "fmt " in a file; main tests each value to decide whether to add
// fact, smpl or LIST and whether the format carries the extra size field.
enum Chunks { kFormatDataList, kFormat18FactData, kFormatData, kFormatFactData, kFormatDataSamplerList };

struct WaveFile {
    const char* name;
    std::uint32_t rate;
    std::uint16_t channels;
    std::uint16_t bits;
    std::uint32_t dataBytes;
    Chunks layout;
    // Called with the file's rate and frame count; the samples it returns are converted at the
    // file's bit depth.
    sounds::Samples (*sound)(std::uint32_t, std::size_t);
    const char* description;
};

const WaveFile kFiles[] = {
    {"107.wav", 11025, 1, 8, 11934, kFormatDataList, sounds::Arpeggio, "C-E-G-C arpeggio"},
    {"108.wav", 22050, 1, 16, 242572, kFormat18FactData, sounds::Sweep, "150 Hz to 5 kHz glide"},
    {"109.wav", 22050, 2, 16, 242572, kFormat18FactData, sounds::PingPong, "melody alternating left and right"},
    {"110.wav", 44100, 1, 16, 132300, kFormat18FactData, sounds::Vowels, "the vowels a e i o u"},
    {"111.wav", 44100, 2, 16, 185592, kFormatData, sounds::PanningGlide, "rising tone moving left to right"},
    {"112.wav", 44100, 2, 16, 352800, kFormatFactData, sounds::Chords, "I-IV-V-I chords"},
    {"120.wav", 44100, 2, 16, 176128, kFormatDataSamplerList, sounds::PinkNoise, "pink noise"},
};

}  // namespace

int main(int argc, char** argv) {
    // Exits with 2 unless exactly one argument, the output directory, is given.
    if (argc != 2) {
        std::fprintf(stderr, "usage: wavegen OUTPUT-DIRECTORY\n");
        return 2;
    }
    for (const WaveFile& f : kFiles) {
        // Frames are the data bytes over the bytes per frame, e.g. 111.wav: 185592 / (2 * 16 / 8)
        // = 46398 frames, so the data chunk holds exactly dataBytes.
        std::size_t frames = f.dataBytes / (f.channels * f.bits / 8u);
        std::vector<std::uint8_t> data = sounds::ToPcm(f.sound(f.rate, frames), f.bits);
        RiffWriter riff;
        // Only the layout named for the 18-byte format gets the zero cbSize field.
        bool extraSize = f.layout == kFormat18FactData;
        riff.AddFormat(f.channels, f.rate, f.bits, extraSize);
        // Chunks are written in the order added: fmt, optional fact with the frame count, data,
        // optional smpl, then optional LIST.
        if (f.layout == kFormat18FactData || f.layout == kFormatFactData) riff.AddFact(static_cast<std::uint32_t>(frames));
        riff.AddData(data);
        if (f.layout == kFormatDataSamplerList) riff.AddSampler(f.rate);
        if (f.layout == kFormatDataList || f.layout == kFormatDataSamplerList) riff.AddList(f.name, f.description);
        std::string path = std::string(argv[1]) + "/" + f.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        auto file = riff.File();
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        // Tested after the write, so an open or a write failure both end here; the program stops
        // at the first failure and leaves earlier files in place.
        if (!out) {
            std::fprintf(stderr, "wavegen: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %u Hz, %u ch, %u bit, %u data bytes, %s\n", f.name, f.rate, f.channels, f.bits,
                    f.dataBytes, f.description);
    }
    return 0;
}
