// The embedded wave files and the RIFF parser, including damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "module/support/formats.h"
#include "module/support/random.h"
#include "module/support/waveres.h"
#include "tests/module/modulelog.h"

namespace {

// dataBytes is the length of the file's data chunk, which is the size the parser reports.
struct Expected {
    int index;
    DWORD rate;
    WORD channels;
    WORD bits;
    DWORD dataBytes;
};

TEST(WaveResources, EveryEmbeddedFileParsesToItsStatedFormatAndSize) {
    ModuleLog log;
    // Indexes 5 and 13 are resources 112 and 120, loaded by number.
    const Expected files[] = {{0, 11025, 1, 8, 11934},  {1, 22050, 1, 16, 242572}, {2, 22050, 2, 16, 242572},
                              {3, 44100, 1, 16, 132300}, {4, 44100, 2, 16, 185592}, {5, 44100, 2, 16, 352800},
                              {13, 44100, 2, 16, 176128}};
    for (const Expected& f : files) {
        SCOPED_TRACE(f.index);
        WaveCursor cursor;
        ASSERT_EQ(LoadNativeResource(f.index, "WAVE", &cursor), KAVRA_OK);
        tWAVEFORMATEX format{};
        DWORD size = 0;
        ASSERT_EQ(ReadWaveFileWaveFormat(&cursor, &format, &size), KAVRA_OK);
        EXPECT_EQ(size, f.dataBytes);
        // After a successful parse the cursor stands on the first sample, with exactly the data
        // chunk left before its end.
        EXPECT_EQ(cursor.Remaining(), f.dataBytes);
        EXPECT_EQ(format.nSamplesPerSec, f.rate);
        EXPECT_EQ(format.nChannels, f.channels);
        EXPECT_EQ(format.wBitsPerSample, f.bits);
        // Parsing by itself logs only the data size line.
        EXPECT_EQ(log.Take(), std::vector<std::string>{"Size of data file: " + std::to_string(f.dataBytes)});
    }
    WaveCursor none;
    // An index with no resource, and an existing file asked for under another type, each fail with
    // one log line.
    EXPECT_EQ(LoadNativeResource(20, "WAVE", &none), E_FAIL);
    EXPECT_EQ(LoadNativeResource(0, "BITMAP", &none), E_FAIL);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"FAIL: Unable to load resource", "FAIL: Unable to load resource"}));
}

// Builds small RIFF files; each lives in a heap block of exactly its size, so a
// read past its end is caught by the address sanitizer.
class RiffFile {
public:
    // Appends the first four characters of id, so id must hold at least four.
    RiffFile& Id(const char* id) {
        bytes_.insert(bytes_.end(), id, id + 4);
        return *this;
    }
    // Appends v in little-endian order: 0x01020304 becomes 04 03 02 01.
    RiffFile& Word(DWORD v) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<BYTE>(v >> (8 * i)));
        return *this;
    }
    RiffFile& Bytes(std::size_t n, BYTE value = 0) {
        bytes_.insert(bytes_.end(), n, value);
        return *this;
    }
    // Writes a fmt chunk header claiming size bytes, but always follows it with only the 16
    // leading bytes of a PCM format from FillPcmWfx whose tag is replaced, so any size other than
    // 16 makes the chunk lie.
    RiffFile& Format(WORD tag, DWORD size = 16) {
        Id("fmt ").Word(size);
        tWAVEFORMATEX f{};
        FillPcmWfx(&f, 1, 8000, 8);
        f.wFormatTag = tag;
        const BYTE* p = reinterpret_cast<const BYTE*>(&f);
        bytes_.insert(bytes_.end(), p, p + 16);
        return *this;
    }
    // The RIFF header with the real size, or a claimed one.
    std::vector<BYTE> File(long claimedSize = -1) const {
        std::vector<BYTE> out = {'R', 'I', 'F', 'F'};
        // Unless a size is claimed, the RIFF size counts the WAVE id plus every chunk: a lone
        // Format chunk of 24 bytes gives 28.
        DWORD size = claimedSize < 0 ? static_cast<DWORD>(bytes_.size() + 4) : static_cast<DWORD>(claimedSize);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(size >> (8 * i)));
        out.insert(out.end(), {'W', 'A', 'V', 'E'});
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        return out;
    }

private:
    std::vector<BYTE> bytes_;
};

struct Damage {
    const char* name;
    std::vector<BYTE> file;
    HRESULT result;
    std::vector<std::string> messages;
};

HRESULT Parse(std::vector<BYTE> file, DWORD* size) {
    // The copy sits in a heap block of exactly file.size() bytes, unlike the vector whose capacity
    // may be larger, so any read past the end leaves the allocation.
    std::unique_ptr<BYTE[]> exact(new BYTE[file.size()]);
    std::memcpy(exact.get(), file.data(), file.size());
    WaveCursor cursor{exact.get(), exact.get() + file.size()};
    tWAVEFORMATEX format{};
    return ReadWaveFileWaveFormat(&cursor, &format, size);
}

TEST(WaveParser, DamagedFilesFailWithTheirMessages) {
    ModuleLog log;
    const std::string passed = "FAIL: Passed the end of the file";
    const std::string noFmt = "FAIL: Failed to find the FMT sub-chunk";
    const std::string noData = "FAIL: Failed to find the DATA sub-chunk";
    std::vector<BYTE> notRiff = RiffFile().Format(1).File();
    // Breaks the first byte of the RIFF id; index 8 below is the first byte of the WAVE id.
    notRiff[0] = 'X';
    std::vector<BYTE> notWave = RiffFile().Format(1).File();
    notWave[8] = 'X';
    std::vector<BYTE> truncated = RiffFile().Format(1).Id("data").Word(100).Bytes(100).File();
    // Cutting 40 bytes leaves 60 of the 100 bytes the data chunk claims.
    truncated.resize(truncated.size() - 40);
    // Chunk searches that run off the end log the passed-end message before naming the missing
    // chunk; a four-byte file fails at the WAVE check, not the RIFF one.
    const Damage cases[] = {
        {"not RIFF", notRiff, E_FAIL, {"FAIL: Unable to read the RIFF chunk from the wave file"}},
        {"not WAVE", notWave, E_FAIL, {"FAIL: This is NOT a WAVE file"}},
        {"no fmt", RiffFile().Id("data").Word(4).Bytes(4).File(), E_FAIL, {passed, noFmt}},
        {"not PCM", RiffFile().Format(2).Id("data").Word(4).Bytes(4).File(), KAVRAERR_BADFORMAT, {"FAIL: Wave file is NOT PCM"}},
        {"no data", RiffFile().Format(1).Id("LIST").Word(4).Bytes(4).File(), E_FAIL, {passed, noData}},
        {"lying chunk size", RiffFile().Id("junk").Word(0x7FFFFFF0).Format(1).File(), E_FAIL, {passed, noFmt}},
        {"lying RIFF size", RiffFile().Format(1).File(0x7FFFFFF0), E_FAIL, {passed, noData}},
        {"truncated data", truncated, E_FAIL, {passed, noData}},
        {"header only", std::vector<BYTE>{'R', 'I', 'F', 'F'}, E_FAIL, {"FAIL: This is NOT a WAVE file"}},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        // The sentinel shows that a failed parse leaves size untouched.
        DWORD size = 0xDEAD;
        EXPECT_EQ(Parse(c.file, &size), c.result);
        EXPECT_EQ(size, 0xDEADu);
        EXPECT_EQ(log.Take(), c.messages);
    }
}

TEST(WaveParser, ChunksAreSkippedInAnyOrderAndOddSizesArePadded) {
    ModuleLog log;
    DWORD size = 0;
    // "data" before "fmt ", an odd LIST chunk between them, and an odd data size.
    auto file = RiffFile().Id("LIST").Word(3).Bytes(4).Id("data").Word(5).Bytes(6, 0x80).Format(1).File();
    // The 3-byte LIST chunk is followed by one pad byte, the 5-byte data chunk's padded length of
    // 6 is what size reports, and fmt is still found after data.
    EXPECT_EQ(Parse(file, &size), KAVRA_OK);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Size of data file: 6"});
}

TEST(WaveFiles, TheFixedFileOrARandomOneFromTheSeed) {
    int index = -1;
    // The fixed choice is index 1; the random one steps seed 0 to 2531011, and 2531011 % 5 = 1
    // again, with the seed left at 2531011.
    EXPECT_TRUE(GetFileName(&index, false));
    EXPECT_EQ(index, 1);
    g_dwSeed = 0;
    EXPECT_TRUE(GetFileName(&index, true));
    EXPECT_EQ(index, static_cast<int>(2531011u % 5));
    EXPECT_EQ(g_dwSeed, 2531011u);
    EXPECT_STREQ(g_aszWaveFiles[1], "22k16bmo.wav");
}

TEST(ModuleRandom, LinearCongruentialStepsAndFloatSigns) {
    DWORD next = 0;
    // 1 * 214013 + 2531011 = 2745024, and 2745024 % 1000 = 24.
    EXPECT_EQ(GetRandomDWORD(1, 1000, &next), (1u * 214013u + 2531011u) % 1000u);
    EXPECT_EQ(next, 2745024u);
    for (DWORD seed : {0u, 7u, 123456u, 0xFFFFFFFFu}) {
        DWORD after = 0;
        float value = GetRandomFloat(seed, 2.0f, &after);
        DWORD magnitude = GetRandomDWORD(seed, 100000, nullptr);
        // The float is negative exactly when the same seed's step modulo 100000 is odd, its
        // magnitude stays under the range, and the seed advances by one step, wrapping at 32 bits
        // for 0xFFFFFFFF.
        EXPECT_EQ(value < 0, magnitude % 2 == 1) << seed;
        EXPECT_LT(std::abs(value), 2.0f);
        EXPECT_EQ(after, seed * 214013u + 2531011u);
    }
}

}  // namespace
