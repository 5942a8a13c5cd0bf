// Loading the embedded wave files into sound buffers: through the wrapper on the
// reference device, and against scripted buffers for the lock patterns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module/support/formats.h"
#include "module/support/random.h"
#include "module/support/waveloaders.h"
#include "module/support/wrappersetup.h"
#include "tests/module/supportfakes.h"

namespace {

using namespace support_fakes;

// The sample bytes of a file as the parser finds them.
std::vector<BYTE> Samples(int fileIndex) {
    // LoadNativeResource points the cursor at the embedded file, and ReadWaveFileWaveFormat leaves
    // cursor.at on the first sample with size holding the data chunk's byte count; on any failure
    // the result is empty, which no filled buffer equals.
    WaveCursor cursor;
    tWAVEFORMATEX format{};
    DWORD size = 0;
    if (KAVRA_FAILED(LoadNativeResource(fileIndex, "WAVE", &cursor)) ||
        KAVRA_FAILED(ReadWaveFileWaveFormat(&cursor, &format, &size))) {
        return {};
    }
    return std::vector<BYTE>(cursor.at, cursor.at + size);
}

// The bytes of a buffer, read through an entire-buffer lock.
std::vector<BYTE> Contents(ItKavraBuffer* buffer) {
    void* audio = nullptr;
    DWORD bytes = 0;
    // The entire-buffer flag asks for the whole buffer despite the zero offset and count, and no
    // second region is requested; a refused lock yields an empty vector.
    if (KAVRA_FAILED(buffer->Lock(0, 0, &audio, &bytes, nullptr, nullptr, KAVRABLOCK_ENTIREBUFFER))) return {};
    std::vector<BYTE> out(static_cast<BYTE*>(audio), static_cast<BYTE*>(audio) + bytes);
    // Unlocks with the same pointer and length the lock gave, so the buffer is not left locked.
    buffer->Unlock(audio, bytes, nullptr, 0);
    return out;
}

// `samples` from its start again and again, cut at `bytes`.
std::vector<BYTE> Repeated(const std::vector<BYTE>& samples, std::size_t bytes) {
    std::vector<BYTE> out;
    // For a 4-byte sample run and bytes = 10, the loop appends 4, then 4, then 2 bytes.
    while (out.size() < bytes) {
        std::size_t take = std::min(samples.size(), bytes - out.size());
        out.insert(out.end(), samples.begin(), samples.begin() + static_cast<long>(take));
    }
    return out;
}

// Before each test the wrapper is bound, its logging proc is cleared and the device tables are
// emptied; log_ collects the module's own lines.
class WaveLoaders : public WrapperTest {};

TEST_F(WaveLoaders, EachFileLoadsIntoASecondaryBufferOfItsStatedSize) {
    struct File {
        int index;
        const char* name;
        DWORD rate;
        WORD channels;
        WORD bits;
        DWORD bytes;
    };
    // The last member is the byte count of each file's data chunk, which becomes both the reported
    // size and the buffer length.
    const File files[] = {{0, "11k8bmo.wav", 11025, 1, 8, 11934},
                          {1, "22k16bmo.wav", 22050, 1, 16, 242572},
                          {2, "22k16bst.wav", 22050, 2, 16, 242572},
                          {3, "44k16bmo.wav", 44100, 1, 16, 132300},
                          {4, "44k16bst.wav", 44100, 2, 16, 185592}};
    ItKavra* raw = nullptr;
    ASSERT_EQ(CreateTKavraObject(nullptr, &raw, nullptr, KAVRASCL_NORMAL), KAVRA_OK);
    Ref<ItKavra> device(raw);
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        KAVRABUFFERDESC description{};
        description.dwFlags = KAVRABCAPS_LOCSOFTWARE | KAVRABCAPS_CTRLVOLUME;
        tWAVEFORMATEX format{};
        DWORD size = 0;
        ItKavraBuffer* buffer = nullptr;
        // The loader fills in the description and format from the file, creates the buffer on the
        // device, copies the samples in, and logs the file name and data size.
        ASSERT_EQ(ReadWaveFileIntoSecondaryBuffer(f.index, device.get(), &buffer, &description, &format, &size),
                  KAVRA_OK);
        Ref<ItKavraBuffer> owned(buffer);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(log_.Take(), (std::vector<std::string>{std::string("Attempting to load wave file: ") + f.name,
                                                         "Size of data file: " + std::to_string(f.bytes)}));
        EXPECT_EQ(size, f.bytes);
        EXPECT_EQ(format.nSamplesPerSec, f.rate);
        EXPECT_EQ(format.nChannels, f.channels);
        EXPECT_EQ(format.wBitsPerSample, f.bits);
        // The loader writes dwSize and dwBufferBytes itself but keeps the flags the caller chose.
        EXPECT_EQ(description.dwSize, 36u);
        EXPECT_EQ(description.dwFlags, DWORD{KAVRABCAPS_LOCSOFTWARE | KAVRABCAPS_CTRLVOLUME});
        EXPECT_EQ(description.dwBufferBytes, f.bytes);
        EXPECT_EQ(description.lpwfxFormat, &format);  // never the loader's own copy once it returned

        KAVRABCAPS caps{};
        caps.dwSize = sizeof caps;
        // The created buffer is queried directly, so its size and format are checked against what
        // the wrapper actually made, not only against the description.
        ASSERT_EQ(buffer->GetCaps(&caps), KAVRA_OK);
        EXPECT_EQ(caps.dwBufferBytes, f.bytes);
        tWAVEFORMATEX actual{};
        ASSERT_EQ(buffer->GetFormat(&actual, sizeof actual, nullptr), KAVRA_OK);
        EXPECT_EQ(std::memcmp(&actual, &format, sizeof format), 0);
        EXPECT_TRUE(Contents(buffer) == Samples(f.index)) << "the buffer does not hold the file's samples";

        tWAVEFORMATEX only{};
        DWORD onlySize = 0;
        // ReadWaveFileSizeFormat parses the same file without any device and must give the same
        // size and format.
        EXPECT_EQ(ReadWaveFileSizeFormat(f.index, &only, &onlySize), KAVRA_OK);
        EXPECT_EQ(onlySize, f.bytes);
        EXPECT_EQ(std::memcmp(&only, &format, sizeof format), 0);
        // Its log lines are dropped so that the next file's check sees only its own.
        log_.Take();
    }
}

// With null format and size outputs, the loader still sizes the buffer from the file, yet leaves
// the caller's lpwfxFormat pointer in the description on return.
TEST_F(WaveLoaders, WithoutOutputsTheDescriptionKeepsTheCallersFormat) {
    ItKavra* raw = nullptr;
    ASSERT_EQ(CreateTKavraObject(nullptr, &raw, nullptr, KAVRASCL_NORMAL), KAVRA_OK);
    Ref<ItKavra> device(raw);
    tWAVEFORMATEX mine{};
    KAVRABUFFERDESC description{};
    description.dwFlags = KAVRABCAPS_LOCSOFTWARE;
    description.lpwfxFormat = &mine;
    ItKavraBuffer* buffer = nullptr;
    ASSERT_EQ(ReadWaveFileIntoSecondaryBuffer(0, device.get(), &buffer, &description, nullptr, nullptr), KAVRA_OK);
    Ref<ItKavraBuffer> owned(buffer);
    EXPECT_EQ(description.lpwfxFormat, &mine);
    EXPECT_EQ(description.dwBufferBytes, 11934u);
}

TEST(WaveLoaderFailures, EachStepsFailureIsReturnedAndACreatedBufferStaysWithTheCaller) {
    ModuleLog log;
    // These are index 0's two log lines, expected in each case that gets as far as parsing the
    // file.
    const std::vector<std::string> loadLines = {"Attempting to load wave file: 11k8bmo.wav", "Size of data file: 11934"};
    {
        SCOPED_TRACE("no such resource");
        FakeDevice device;
        ItKavraBuffer* buffer = nullptr;
        KAVRABUFFERDESC description{};
        tWAVEFORMATEX format{};
        // Seven channels marks the format so the test can see that a failed load leaves it
        // unwritten.
        format.nChannels = 7;
        // Index 20 has no resource, so the loader logs that and fails before asking the device for
        // anything.
        EXPECT_EQ(ReadWaveFileIntoSecondaryBuffer(20, &device, &buffer, &description, &format, nullptr), E_FAIL);
        EXPECT_EQ(log.Take(), (std::vector<std::string>{"Attempting to load wave file: resource 127",
                                                        "FAIL: Unable to load resource"}));
        EXPECT_TRUE(device.descriptions.empty());
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(format.nChannels, 7);
        DWORD size = 5;
        // A negative index fails too, leaving size at its prior 5.
        EXPECT_EQ(ReadWaveFileSizeFormat(-200, &format, &size), E_FAIL);
        EXPECT_EQ(size, 5u);
        log.Take();
    }
    {
        SCOPED_TRACE("creation refused");
        FakeDevice device;
        // Every creation is refused, and the loader returns that status unchanged.
        device.create = [](const KAVRABUFFERDESC&) { return KAVRAERR_OUTOFMEMORY; };
        ItKavraBuffer* buffer = nullptr;
        KAVRABUFFERDESC description{};
        DWORD size = 0;
        EXPECT_EQ(ReadWaveFileIntoSecondaryBuffer(0, &device, &buffer, &description, nullptr, &size),
                  KAVRAERR_OUTOFMEMORY);
        EXPECT_EQ(log.Take(), loadLines);
        ASSERT_EQ(device.descriptions.size(), 1u);
        // The device still received one request, and it carried the file's 11025 Hz format.
        EXPECT_EQ(device.formats[0].nSamplesPerSec, 11025u);
        // On refusal the size output stays 0 and the description keeps no format pointer.
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(description.lpwfxFormat, nullptr);
    }
    {
        SCOPED_TRACE("copy refused");
        FakeDevice device;
        // The first Lock on the new buffer fails, so creation succeeds and only the copy is
        // refused.
        device.prepare = [](FakeBuffer& b) { b.failLockAt = 0; };
        ItKavraBuffer* buffer = nullptr;
        KAVRABUFFERDESC description{};
        EXPECT_EQ(ReadWaveFileIntoSecondaryBuffer(0, &device, &buffer, &description, nullptr, nullptr),
                  KAVRAERR_INVALIDCALL);
        log.Take();
        ASSERT_EQ(device.buffers.size(), 1u);
        // The created buffer is still handed back, with no release and no unlock, so freeing it is
        // the caller's job.
        EXPECT_EQ(buffer, device.buffers[0].get());
        EXPECT_EQ(device.buffers[0]->releases, 0);
        EXPECT_TRUE(device.buffers[0]->unlocks.empty());
    }
}

// ReadWaveIntoBuffer locks dwBufferBytes from offset 0 with no flags while asking for a second
// region, copies into both regions in order, unlocks with the lengths handed out, and returns the
// unlock's status.
TEST(WaveLoaderCopy, BothRegionsReceiveTheirSamplesAndAreUnlockedWithTheLockedLengths) {
    ModuleLog log;
    std::vector<BYTE> samples(100);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<BYTE>(i + 1);
    KAVRABUFFERDESC description{};
    description.dwBufferBytes = 100;

    FakeBuffer wrapping(100);
    // With a 60-byte limit, the 100-byte lock splits into regions of 60 and 40 bytes, as at the
    // wrap of a ring.
    wrapping.firstRegionLimit = 60;
    // The copy succeeds, yet the refused unlock is what ReadWaveIntoBuffer returns.
    wrapping.unlockResult = KAVRAERR_BUFFERLOST;
    EXPECT_EQ(ReadWaveIntoBuffer(samples.data(), &wrapping, &description), KAVRAERR_BUFFERLOST);
    ASSERT_EQ(wrapping.locks.size(), 1u);
    EXPECT_EQ(wrapping.locks[0].offset, 0u);
    EXPECT_EQ(wrapping.locks[0].bytes, 100u);
    EXPECT_EQ(wrapping.locks[0].flags, 0u);
    EXPECT_TRUE(wrapping.locks[0].secondWanted);
    // Samples 1 to 100 laid across both regions show that the second region continues where the
    // first stops.
    EXPECT_EQ(wrapping.memory, samples);
    ASSERT_EQ(wrapping.unlocks.size(), 1u);
    EXPECT_EQ(wrapping.unlocks[0].audio1, wrapping.memory.data());
    EXPECT_EQ(wrapping.unlocks[0].bytes1, 60u);
    EXPECT_EQ(wrapping.unlocks[0].audio2, wrapping.memory.data() + 60);
    EXPECT_EQ(wrapping.unlocks[0].bytes2, 40u);

    FakeBuffer refusing(100);
    // When the lock is refused, nothing is copied, unlocked or logged.
    refusing.failLockAt = 0;
    EXPECT_EQ(ReadWaveIntoBuffer(samples.data(), &refusing, &description), KAVRAERR_INVALIDCALL);
    EXPECT_TRUE(refusing.unlocks.empty());
    EXPECT_EQ(refusing.memory, std::vector<BYTE>(100, 0));
    EXPECT_TRUE(log.Take().empty());
}

TEST(WaveLoaderRandomFill, TheFileRepeatsInLocksOfItsSizeAndTheLastIsCutAtTheEnd) {
    ModuleLog log;
    const DWORD seed = 12345;
    DWORD next = seed;
    // One step from the seed picks the file index modulo kWaveFileCount and yields the seed
    // FillBufferWithRandomFile should leave behind.
    const int index = static_cast<int>(GetRandomDWORD(next, kWaveFileCount, &next));
    const std::vector<BYTE> samples = Samples(index);
    ASSERT_FALSE(samples.empty());
    tWAVEFORMATEX fileFormat{};
    DWORD size = 0;
    ASSERT_EQ(ReadWaveFileSizeFormat(index, &fileFormat, &size), KAVRA_OK);
    log.Take();

    struct Case {
        const char* name;
        HRESULT capsResult;
        int failLockAt;
        HRESULT unlockResult;
        HRESULT result;
        std::vector<DWORD> lockOffsets;
        std::size_t unlocks;
    };
    // With a buffer of 3*size+10 bytes, the fill locks at 0, size, 2*size and 3*size; a refused
    // second lock stops after one unlock, a refused unlock stops after the first, and refused caps
    // stop before any lock.
    const Case cases[] = {
        {"fills", KAVRA_OK, -1, KAVRA_OK, KAVRA_OK, {0, size, 2 * size, 3 * size}, 4},
        {"second lock refused", KAVRA_OK, 1, KAVRA_OK, KAVRAERR_INVALIDCALL, {0, size}, 1},
        {"unlock refused", KAVRA_OK, -1, KAVRAERR_BUFFERLOST, KAVRAERR_BUFFERLOST, {0}, 1},
        {"caps refused", KAVRAERR_INVALIDPARAM, -1, KAVRA_OK, KAVRAERR_INVALIDPARAM, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten bytes beyond three whole copies force the last lock to be cut short at the buffer
        // end.
        FakeBuffer buffer(3 * size + 10, KAVRABCAPS_PRIMARYBUFFER);
        buffer.capsResult = c.capsResult;
        buffer.failLockAt = c.failLockAt;
        buffer.unlockResult = c.unlockResult;
        g_dwSeed = seed;
        EXPECT_EQ(FillBufferWithRandomFile(&buffer), c.result);
        // The fill consumes exactly one step of the seed.
        EXPECT_EQ(g_dwSeed, next);
        EXPECT_EQ(log.Take(), (std::vector<std::string>{std::string("Attempting to load wave file: ") +
                                                            g_aszWaveFiles[index],
                                                        "Size of data file: " + std::to_string(size)}));
        // Even when GetCaps is refused, the file is loaded and its format is set on the buffer
        // once.
        ASSERT_EQ(buffer.formatsSet.size(), 1u);
        EXPECT_EQ(std::memcmp(&buffer.formatsSet[0], &fileFormat, sizeof fileFormat), 0);
        std::vector<DWORD> offsets;
        for (const auto& lock : buffer.locks) {
            offsets.push_back(lock.offset);
            // Each lock asks for a single region with no flags.
            EXPECT_FALSE(lock.secondWanted);
            EXPECT_EQ(lock.flags, 0u);
        }
        EXPECT_EQ(offsets, c.lockOffsets);
        EXPECT_EQ(buffer.unlocks.size(), c.unlocks);
        if (c.result == KAVRA_OK) {
            EXPECT_EQ(buffer.locks.back().bytes, 10u);
            for (std::size_t i = 0; i < buffer.unlocks.size(); ++i) {
                // Each unlock passes back the length its lock handed out, with no second region.
                EXPECT_EQ(buffer.unlocks[i].bytes1, buffer.locks[i].given1);
                EXPECT_EQ(buffer.unlocks[i].audio2, nullptr);
            }
            // The buffer holds the file's samples three times, followed by their first 10 bytes.
            EXPECT_TRUE(buffer.memory == Repeated(samples, 3 * size + 10));
        }
    }
}

TEST_F(WaveLoaders, ARandomFileFillsThePrimaryBufferAtWritePrimaryLevel) {
    struct Case {
        DWORD level;
        HRESULT result;
    };
    // Below write-primary the primary buffer cannot be locked.
    for (const Case& c : {Case{KAVRASCL_WRITEPRIMARY, KAVRA_OK}, Case{KAVRASCL_PRIORITY, KAVRAERR_PRIOLEVELNEEDED}}) {
        SCOPED_TRACE(c.level);
        ItKavra* raw = nullptr;
        // Device creation succeeds at both levels; only the fill's result differs.
        ASSERT_EQ(CreateTKavraObject(nullptr, &raw, nullptr, c.level), KAVRA_OK);
        Ref<ItKavra> device(raw);
        KAVRABUFFERDESC description{};
        description.dwSize = KAVRABUFFERDESC_SIZE;
        description.dwFlags = KAVRABCAPS_PRIMARYBUFFER;
        ItKavraBuffer* rawPrimary = nullptr;
        ASSERT_EQ(device->CreateSoundBuffer(&description, &rawPrimary, nullptr), KAVRA_OK);
        Ref<ItKavraBuffer> primary(rawPrimary);

        g_dwSeed = 777;
        DWORD next = g_dwSeed;
        // The same single seed step predicts which file the fill chooses.
        const int index = static_cast<int>(GetRandomDWORD(next, kWaveFileCount, &next));
        EXPECT_EQ(FillBufferWithRandomFile(primary.get()), c.result);
        // The fill's log lines are dropped whatever the outcome, before a refused case skips the
        // remaining checks.
        log_.Take();
        if (c.result != KAVRA_OK) continue;
        tWAVEFORMATEX fileFormat{};
        DWORD size = 0;
        ASSERT_EQ(ReadWaveFileSizeFormat(index, &fileFormat, &size), KAVRA_OK);
        tWAVEFORMATEX actual{};
        ASSERT_EQ(primary->GetFormat(&actual, sizeof actual, nullptr), KAVRA_OK);
        // A successful fill also sets the primary buffer to the file's format.
        EXPECT_EQ(std::memcmp(&actual, &fileFormat, sizeof actual), 0);
        const std::vector<BYTE> contents = Contents(primary.get());
        ASSERT_FALSE(contents.empty());
        // The expected repeat is cut at the primary buffer's own length, as read back through the
        // lock.
        EXPECT_TRUE(contents == Repeated(Samples(index), contents.size()));
    }
}

}  // namespace
