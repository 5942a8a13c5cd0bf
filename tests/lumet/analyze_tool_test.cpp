// lumet-analyze: a WAV file in, one line of plain numbers per channel out.
#include "lumet/analyze/wav_file.h"
#include "tests/lumet/lumet_api.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumet_test {
namespace {

// Writes the low 16 bits of v in little-endian order; for example, 0x1234 becomes 0x34 then 0x12.
void Put16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
// Writes the low half first, so the 32 bits also come out little-endian.
void Put32(std::vector<unsigned char>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A plain PCM WAV file, with an unrelated chunk of odd size before the data.
std::vector<unsigned char> WavBytes(const Recording& rec) {
    std::vector<unsigned char> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size occupies bytes 4..7 and is known only after every chunk is appended.
    Put32(out, 0);  // patched below
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // 16 bytes hold the six plain PCM fields: 2 + 2 + 4 + 4 + 2 + 2.
    Put32(out, 16);
    Put16(out, rec.format.wFormatTag);
    Put16(out, rec.format.nChannels);
    Put32(out, rec.format.nSamplesPerSec);
    Put32(out, rec.format.nAvgBytesPerSec);
    Put16(out, rec.format.nBlockAlign);
    Put16(out, rec.format.wBitsPerSample);
    out.insert(out.end(), {'L', 'I', 'S', 'T'});
    // A declared size of 3 is odd, so a reader must also skip the pad byte to find the data chunk.
    Put32(out, 3);
    out.insert(out.end(), {'a', 'b', 'c', 0});  // padded to an even size
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, static_cast<uint32_t>(rec.bytes.size()));
    out.insert(out.end(), rec.bytes.begin(), rec.bytes.end());
    // The RIFF size counts everything after its own ID and size field, hence the 8.
    const uint32_t riff = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = (riff >> (8 * i)) & 0xFF;
    return out;
}

// exitCode stays -1 when the tool could not be started or did not exit normally.
struct ToolRun {
    int exitCode = -1;
    std::string output;
};

ToolRun RunTool(const std::string& arguments) {
    // The tool is expected to sit beside the running test binary, which /proc/self/exe locates.
    const auto tool = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lumet-analyze";
    ToolRun run;
    // Standard error is thrown away, so output holds only what the tool prints to standard output.
    FILE* pipe = ::popen((tool.string() + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(LumetAnalyzeTool, PrintsOneLinePerChannelMatchingTheLibrary) {
    LUMET_API_OR_FAIL(api);
    TempDirectory directory;
    struct Case {
        uint16_t bits;
        std::vector<ChannelSignal> channels;
        std::vector<int> expectedChannels;
    };
    // A stereo file should print lines for channels 1 and 2, and a mono file a single line for
    // channel 0.
    const Case cases[] = {
        {16, {{{{1000.0, 0.5}}}, {{{440.0, 0.25}}}}, {1, 2}},
        {8, {{{{3000.0, 0.7}}}}, {0}},
    };
    for (const Case& c : cases) {
        // A second of sound; the tool looks at 0.1 .. 0.6 s.
        const Recording whole = Record(44100, c.bits, c.channels, 44100);
        const std::string path = directory.Path() + "/in.wav";
        const std::vector<unsigned char> bytes = WavBytes(whole);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

        const ToolRun run = RunTool(path);
        ASSERT_EQ(run.exitCode, 0) << run.output;

        LUMET_ANALYZE_PARAM param = whole.Param();
        // Frames 4410..26459, that is 0.1 s to 0.6 s at 44100 Hz, are the span the tool analyses,
        // so the library sees the same samples.
        param.pData = whole.bytes.data() + 4410 * whole.format.nBlockAlign;
        param.dwFrames = 22050;
        ASSERT_EQ(api.Analyze(&param), LUMET_OK);

        std::istringstream lines(run.output);
        for (int expected : c.expectedChannels) {
            int channel = -1;
            double f, total, rms, base, db;
            // Each line holds: channel, base frequency, total power, RMS power, base power and dB
            // level.
            ASSERT_TRUE(lines >> channel >> f >> total >> rms >> base >> db) << run.output;
            EXPECT_EQ(channel, expected);
            // The printed channel number is used directly as the library's channel selector.
            const Figures want = Query(api, static_cast<CHANNEL>(expected));
            EXPECT_NEAR(f, want.baseFreq, 1e-3);
            EXPECT_NEAR(total, want.totalPower, 1e-3);
            EXPECT_NEAR(rms, want.rmsPower, 1e-3);
            EXPECT_NEAR(base, want.basePower, 1e-3);
            EXPECT_NEAR(db, want.db, 1e-3);
            // Mono takes its only signal; stereo channel 1 is checked against the first signal and
            // channel 2 against the second.
            EXPECT_NEAR(f, c.channels[c.channels.size() == 1 ? 0 : expected - 1].tones[0].frequency, 1.0);
        }
        std::string rest;
        EXPECT_FALSE(lines >> rest) << "extra output: " << run.output;
    }
}

TEST(LumetAnalyzeTool, RefusesMissingAndUnsupportedFiles) {
    TempDirectory directory;
    // Exit code 2 means a wrong argument count, and 1 means a file it cannot read or accept.
    EXPECT_EQ(RunTool("").exitCode, 2);
    EXPECT_EQ(RunTool(directory.Path() + "/none.wav").exitCode, 1);

    const std::string text = directory.Path() + "/text.wav";
    std::ofstream(text) << "not a wave file at all";
    EXPECT_EQ(RunTool(text).exitCode, 1);

    Recording floatData = Record(8000, 16, {{{{500.0, 0.5}}}}, 8000);
    // Tag 3 is the WAVE float format; the samples stay 16-bit PCM, so only the tag makes the file
    // unsupported.
    floatData.format.wFormatTag = 3;
    const std::string path = directory.Path() + "/float.wav";
    const std::vector<unsigned char> bytes = WavBytes(floatData);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const ToolRun run = RunTool(path);
    EXPECT_EQ(run.exitCode, 1);
    // A refused file prints no numbers to standard output.
    EXPECT_EQ(run.output, "");
}

TEST(LumetAnalyzeTool, DrawsTheSpectrumWhenAskedFor) {
    TempDirectory directory;
    const std::string wav = directory.Path() + "/tone.wav";
    const std::vector<unsigned char> bytes = WavBytes(Record(44100, 16, {{{{1000.0, 0.5}}}}, 44100));
    std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    const std::string picture = directory.Path() + "/tone.png";
    const ToolRun run = RunTool(wav + " " + picture);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The output must start with the mono line "0 ", so the numbers still come first when a
    // picture is asked for.
    EXPECT_EQ(run.output.rfind("0 ", 0), 0u) << "the numbers still come first: " << run.output;
    std::ifstream in(picture, std::ios::binary);
    char signature[8] = {};
    in.read(signature, sizeof signature);
    // Checks that the file begins with the eight-byte PNG signature.
    EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_GT(std::filesystem::file_size(picture), 1000u);

    EXPECT_EQ(RunTool(wav + " " + directory.Path() + "/no/such/dir/tone.png").exitCode, 1);
    // Three arguments count as a wrong argument count, the same as none.
    EXPECT_EQ(RunTool(wav + " " + picture + " extra").exitCode, 2);
}

struct WavCase {
    const char* name;
    std::vector<unsigned char> bytes;
    bool ok;
};

TEST(LumetWavFile, ParsesPcmChunksAndRejectsDamage) {
    // 100 stereo 16-bit frames make 400 data bytes; the right channel is silent.
    const Recording rec = Record(8000, 16, {{{{500.0, 0.5}}}, {}}, 100);
    const std::vector<unsigned char> good = WavBytes(rec);

    std::vector<unsigned char> extensible = good;
    // Turn the format chunk into an extensible one with a PCM sub-format.
    {
        // Keeps the 12-byte RIFF header and writes a format chunk of 40 bytes instead of 16.
        std::vector<unsigned char> out(good.begin(), good.begin() + 12);
        out.insert(out.end(), {'f', 'm', 't', ' ', 40, 0, 0, 0});
        std::vector<unsigned char> body(40, 0);
        // Copies the 16 plain format bytes, which sit at offsets 20..35 of the file, to the start
        // of the new body.
        std::copy(good.begin() + 20, good.begin() + 36, body.begin());
        // Format tag 0xFFFE, written little-endian, marks an extensible format.
        body[0] = 0xFE, body[1] = 0xFF;
        // cbSize 22, 16 valid bits, channel mask 3, sub-format starting with tag 1.
        const unsigned char extension[] = {22, 0, 16, 0, 3, 0, 0, 0, 1, 0};
        std::copy(std::begin(extension), std::end(extension), body.begin() + 16);
        out.insert(out.end(), body.begin(), body.end());
        // Offset 36 onward holds the LIST and data chunks, which stay as they were.
        out.insert(out.end(), good.begin() + 36, good.end());
        extensible = out;
    }
    std::vector<unsigned char> cutData = good;  // the data chunk claims more than is there
    // Removing 10 of 400 data bytes leaves 390, which is 97 whole 4-byte frames.
    cutData.resize(cutData.size() - 10);

    const WavCase cases[] = {
        {"plain", good, true},
        {"extensible", extensible, true},
        {"data cut short", cutData, true},
        {"empty", {}, false},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false},
        {"no chunks", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, false},
        {"format cut short", std::vector<unsigned char>(good.begin(), good.begin() + 30), false},
    };
    for (const WavCase& c : cases) {
        lumet::WavData wav;
        std::string error;
        EXPECT_EQ(lumet::ParseWav(c.bytes, &wav, &error), c.ok) << c.name << ": " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(wav.format.wFormatTag, LUMET_WAVE_FORMAT_PCM) << c.name;
        EXPECT_EQ(wav.format.nChannels, 2) << c.name;
        EXPECT_EQ(wav.format.nSamplesPerSec, 8000u) << c.name;
        EXPECT_EQ(wav.Frames(), c.bytes.size() == good.size() || c.bytes.size() == extensible.size() ? 100u : 97u)
            << c.name;
        // The parsed samples must match the start of the recorded bytes, so a cut file yields a
        // prefix of the recording.
        EXPECT_TRUE(std::equal(wav.samples.begin(), wav.samples.end(), rec.bytes.begin())) << c.name;
    }
}

}  // namespace
}  // namespace lumet_test
