// Capture devices and capture buffers: enumeration, caps, descriptions, locks,
// status and cursors on the fast clock.
#include <cstring>
#include <string>
#include <vector>

#include "capture_support.h"
#include "kavra/reference/backend.h"

namespace {

using kt::Pcm;
using kt::Ref;

struct Listed {
    bool isNull;
    GUID guid;
    std::string description;
};

// Enumeration callback that appends one Listed entry to the std::vector<Listed> that context must
// point to. A null GUID is stored as GUID_NULL with isNull set, so the default device stays
// distinguishable. The module argument is ignored, and returning TRUE lets the enumeration go on
// to the next device.
BOOL Collect(const GUID* guid, const char* description, const char*, void* context) {
    static_cast<std::vector<Listed>*>(context)->push_back({guid == nullptr, guid ? *guid : GUID_NULL, description});
    return TRUE;
}

// With two cards the list must hold three entries: the default device, then each card's capture
// GUID in card order. Every listed entry must then open, with the default opened by passing a null
// GUID.
TEST(CaptureDevices, TheDefaultComesFirstThenEachCardsInput) {
    kt::Reference reference("cards=2", nullptr);
    std::vector<Listed> list;
    ASSERT_EQ(KavraCaptureEnumerateA(Collect, &list), KAVRA_OK);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0].isNull);
    EXPECT_EQ(list[0].description, "Default Capture Device");
    EXPECT_TRUE(list[1].guid == kavra::reference::CaptureGuid(0));
    EXPECT_TRUE(list[2].guid == kavra::reference::CaptureGuid(1));
    for (const Listed& entry : list) {
        IKavraCapture* capture = nullptr;
        EXPECT_EQ(KavraCaptureCreate(entry.isNull ? nullptr : &entry.guid, &capture, nullptr), KAVRA_OK);
        // Released only when creation succeeded, so a failed create reports through the EXPECT
        // above rather than crashing the loop.
        if (capture) capture->Release();
    }
}

// The out pointer is seeded with the non-null value 1, so checking it afterwards proves a refused
// create clears it. Playback GUIDs and capture indexes past the installed cards both give
// NODRIVER.
TEST(CaptureDevices, OnlyCaptureGuidsOpenACaptureDevice) {
    const GUID playback = kavra::reference::PlaybackGuid(0);
    const GUID absent = kavra::reference::CaptureGuid(5);
    IKavraCapture* capture = reinterpret_cast<IKavraCapture*>(1);
    EXPECT_EQ(KavraCaptureCreate(&playback, &capture, nullptr), KAVRAERR_NODRIVER);
    EXPECT_EQ(capture, nullptr);
    EXPECT_EQ(KavraCaptureCreate(&absent, &capture, nullptr), KAVRAERR_NODRIVER);
    // A missing out pointer is a parameter error and is reported as such, not as a missing driver.
    EXPECT_EQ(KavraCaptureCreate(nullptr, nullptr, nullptr), KAVRAERR_INVALIDPARAM);
    // From here the reference machine has no capture input, so even the default device, requested
    // with a null GUID, finds no driver.
    kt::Reference reference("capture=0", nullptr);
    EXPECT_EQ(KavraCaptureCreate(nullptr, &capture, nullptr), KAVRAERR_NODRIVER);
}

TEST(CaptureDevices, CapsListTheTwelveStandardFormatsInStereo) {
    auto capture = kt::OpenCapture();
    KAVRACCAPS caps{};
    caps.dwSize = sizeof caps;
    // GetCaps accepts only a dwSize equal to the structure's size. The value 20 and a null pointer
    // are both refused with INVALIDPARAM.
    ASSERT_EQ(capture->GetCaps(&caps), KAVRA_OK);
    // 0xFFF sets the low twelve bits, one for each of the twelve standard formats named by the
    // test.
    EXPECT_EQ(caps.dwFormats, 0xFFFu);
    EXPECT_EQ(caps.dwChannels, 2u);
    caps.dwSize = 20;
    EXPECT_EQ(capture->GetCaps(&caps), KAVRAERR_INVALIDPARAM);
    EXPECT_EQ(capture->GetCaps(nullptr), KAVRAERR_INVALIDPARAM);
}

// One row of the description table. name becomes the test's name and size overrides dwSize. When
// hasFormat is false a null format pointer is passed, and expected is compared with
// CreateCaptureBuffer's result.
struct DescCase {
    const char* name;
    DWORD size;
    DWORD flags;
    bool hasFormat;
    tWAVEFORMATEX format;
    DWORD bytes;
    HRESULT expected;
};

// Valid mono 16-bit PCM with only the tag replaced, so the tag is the row's single defect.
tWAVEFORMATEX Tagged(WORD tag) {
    tWAVEFORMATEX f = Pcm(1, 22050, 16);
    f.wFormatTag = tag;
    return f;
}

// Stereo 16-bit needs 4 bytes per frame, so a block align of 2 is the only thing wrong with this
// format.
tWAVEFORMATEX BadBlock() {
    tWAVEFORMATEX f = Pcm(2, 22050, 16);
    f.nBlockAlign = 2;
    return f;
}

class CaptureDescriptions : public testing::TestWithParam<DescCase> {};

TEST_P(CaptureDescriptions, AreJudgedBeforeAnythingIsMade) {
    const DescCase& c = GetParam();
    auto capture = kt::OpenCapture();
    // The format is copied to a local so the description points at storage that lives through the
    // call.
    tWAVEFORMATEX format = c.format;
    KAVRACBUFFERDESC desc = kt::CaptureDesc(c.flags, c.hasFormat ? &format : nullptr, c.bytes);
    // dwSize is overwritten after CaptureDesc builds the description, so rows can try sizes the
    // helper would never produce.
    desc.dwSize = c.size;
    // The sentinel 1 lets a failing row prove that the out pointer was reset to null.
    IKavraCaptureBuffer* buffer = reinterpret_cast<IKavraCaptureBuffer*>(1);
    EXPECT_EQ(capture->CreateCaptureBuffer(&desc, &buffer, nullptr), c.expected);
    // HRESULT success codes are non-negative, so any accepted row must hand back a buffer that the
    // test then releases.
    if (c.expected >= 0) {
        ASSERT_NE(buffer, nullptr);
        buffer->Release();
    } else {
        EXPECT_EQ(buffer, nullptr);
    }
}

// Accepted sizes are whole frames: 11025 bytes is one second of mono 8-bit, 19200 is a tenth of a
// second at 192000 bytes/s, 16 bytes is 8 stereo 8-bit frames, and 4 bytes is one stereo 16-bit
// frame. Each refused row changes one thing from an accepted description: dwSize 36, flag 0x1, no
// format, the tag, block align, zero bytes, 4402 bytes (1100 frames plus 2 bytes), or 0x10000000
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Reference, CaptureDescriptions,
    testing::Values(DescCase{"mono8_11025", 20, 0, true, Pcm(1, 11025, 8), 11025, KAVRA_OK},
                    DescCase{"stereo16_48000", 20, 0, true, Pcm(2, 48000, 16), 19200, KAVRA_OK},
                    DescCase{"stereo8_8000", 20, 0, true, Pcm(2, 8000, 8), 16, KAVRA_OK},
                    DescCase{"one_frame", 20, 0, true, Pcm(2, 44100, 16), 4, KAVRA_OK},
                    DescCase{"playback_size", 36, 0, true, Pcm(1, 22050, 16), 4410, KAVRAERR_INVALIDPARAM},
                    DescCase{"unknown_flag", 20, 0x1, true, Pcm(1, 22050, 16), 4410, KAVRAERR_INVALIDPARAM},
                    DescCase{"no_format", 20, 0, false, {}, 4410, KAVRAERR_INVALIDPARAM},
                    DescCase{"not_pcm", 20, 0, true, Tagged(3), 4410, KAVRAERR_BADFORMAT},
                    DescCase{"block_align_wrong", 20, 0, true, BadBlock(), 4410, KAVRAERR_INVALIDPARAM},
                    DescCase{"no_bytes", 20, 0, true, Pcm(1, 22050, 16), 0, KAVRAERR_INVALIDPARAM},
                    DescCase{"half_a_frame", 20, 0, true, Pcm(2, 22050, 16), 4402, KAVRAERR_INVALIDPARAM},
                    DescCase{"too_big", 20, 0, true, Pcm(1, 22050, 8), 0x10000000, KAVRAERR_INVALIDPARAM}),
    [](const testing::TestParamInfo<DescCase>& info) { return std::string(info.param.name); });

// Stereo 16-bit at 22050 Hz gives 88200 bytes/s, so bytes_ is 44100. The members initialise in
// declaration order, and each one uses the one before it, so reordering them would read
// uninitialised values.
class CaptureBufferTest : public testing::Test {
protected:
    tWAVEFORMATEX format_ = Pcm(2, 22050, 16);
    DWORD bytes_ = format_.nAvgBytesPerSec / 2;  // half a second
    Ref<IKavraCapture> capture_ = kt::OpenCapture();
    Ref<IKavraCaptureBuffer> buffer_ = kt::CaptureBufferOf(capture_.get(), format_, bytes_);
};

TEST_F(CaptureBufferTest, CapsAndFormatReadBackTheDescription) {
    KAVRACBCAPS caps{};
    caps.dwSize = sizeof caps;
    // The buffer reports no flags and echoes the size it was created with. A dwSize of 20 is
    // refused, as it is for the device caps.
    ASSERT_EQ(buffer_->GetCaps(&caps), KAVRA_OK);
    EXPECT_EQ(caps.dwFlags, 0u);
    EXPECT_EQ(caps.dwBufferBytes, bytes_);
    caps.dwSize = 20;
    EXPECT_EQ(buffer_->GetCaps(&caps), KAVRAERR_INVALIDPARAM);

    tWAVEFORMATEX got{};
    DWORD written = 0;
    // GetFormat reports 18 bytes written, and the memcmp proves the whole structure, cbSize
    // included, matches what was described.
    ASSERT_EQ(buffer_->GetFormat(&got, sizeof got, &written), KAVRA_OK);
    EXPECT_EQ(written, 18u);
    EXPECT_EQ(std::memcmp(&got, &format_, sizeof got), 0);
    // A 16-byte destination is too small for the 18-byte format and is refused. A null destination
    // instead turns the call into a size query that still reports 18.
    EXPECT_EQ(buffer_->GetFormat(&got, 16, nullptr), KAVRAERR_INVALIDPARAM);
    written = 0;
    EXPECT_EQ(buffer_->GetFormat(nullptr, 0, &written), KAVRA_OK);
    EXPECT_EQ(written, 18u);
}

TEST_F(CaptureBufferTest, QueryInterfaceAnswersTheBufferAndItsNotify) {
    void* object = nullptr;
    // QueryInterface adds a reference, so each interface it returns is released at once to keep
    // the fixture's count balanced.
    ASSERT_EQ(buffer_->QueryInterface(IID_IKavraNotify, &object), KAVRA_OK);
    static_cast<IKavraNotify*>(object)->Release();
    ASSERT_EQ(buffer_->QueryInterface(IID_IKavraCaptureBuffer, &object), KAVRA_OK);
    // Asking for the capture buffer interface must return the very same object pointer.
    EXPECT_EQ(object, static_cast<void*>(buffer_.get()));
    static_cast<IKavraCaptureBuffer*>(object)->Release();
    // The playback buffer interface is refused.
    EXPECT_EQ(buffer_->QueryInterface(IID_IKavraBuffer, &object), KAVRAERR_NOINTERFACE);
}

TEST_F(CaptureBufferTest, FourQuartersAreHeldAtOnceAndWrappingLocksGiveTwoRegions) {
    // q is 44100 / 4 = 11025 bytes. The four locks start at 0, 11025, 22050 and 33075, are
    // disjoint, and may all be held at once.
    const DWORD q = bytes_ / 4;
    void* p[4] = {};
    DWORD n[4] = {};
    for (DWORD k = 0; k < 4; ++k) {
        ASSERT_EQ(buffer_->Lock(k * q, q, &p[k], &n[k], nullptr, nullptr, 0), KAVRA_OK) << k;
        EXPECT_EQ(n[k], q);
    }
    void* again = nullptr;
    DWORD againBytes = 0;
    // This lock spans 5512 to 16537, which overlaps the first two held quarters, so it is refused
    // with INVALIDCALL.
    EXPECT_EQ(buffer_->Lock(q / 2, q, &again, &againBytes, nullptr, nullptr, 0), KAVRAERR_INVALIDCALL);
    for (DWORD k = 0; k < 4; ++k) EXPECT_EQ(buffer_->Unlock(p[k], n[k], nullptr, 0), KAVRA_OK) << k;
    // Once unlocked, p[0] is no longer a locked region, so unlocking it a second time is refused.
    EXPECT_EQ(buffer_->Unlock(p[0], n[0], nullptr, 0), KAVRAERR_INVALIDPARAM);

    for (DWORD k = 1; k < 4; ++k) {
        for (DWORD a = 0; a < 2; ++a) {
            for (DWORD b = 0; b < 2; ++b) {
                void *p1 = nullptr, *p2 = nullptr;
                DWORD n1 = 0, n2 = 0;
                // The offsets land on or one byte before each quarter boundary, and the lengths
                // are the whole buffer or one byte short. Example: k=1, a=1, b=0 gives offset
                // 11024 and n1 = 44100 - 11024 = 33076. The remaining n2 = 11024 bytes wrap to the
                // buffer's start.
                const DWORD offset = k * q - a;
                ASSERT_EQ(buffer_->Lock(offset, bytes_ - b, &p1, &n1, &p2, &n2, 0), KAVRA_OK);
                EXPECT_EQ(n1, bytes_ - offset);
                EXPECT_EQ(n1 + n2, bytes_ - b);
                // p[0] came from the lock at offset 0, so it is the buffer's start, which is where
                // the second region of a wrapping lock must begin.
                EXPECT_EQ(p2, n2 ? p[0] : nullptr);
                EXPECT_EQ(buffer_->Unlock(p1, n1, p2, n2), KAVRA_OK);
            }
        }
    }
}

TEST_F(CaptureBufferTest, TheEntireBufferFlagIgnoresOffsetAndLength) {
    void* p = nullptr;
    DWORD n = 0;
    // With ENTIREBUFFER the offset 123 and length 4 are ignored, and the single region covers all
    // bytes_.
    ASSERT_EQ(buffer_->Lock(123, 4, &p, &n, nullptr, nullptr, KAVRACBLOCK_ENTIREBUFFER), KAVRA_OK);
    EXPECT_EQ(n, bytes_);
    EXPECT_EQ(buffer_->Unlock(p, n, nullptr, 0), KAVRA_OK);
    // Flag 0x2 is unknown and refused. An offset equal to the size, and a length one byte over it,
    // are both out of range.
    EXPECT_EQ(buffer_->Lock(0, 4, &p, &n, nullptr, nullptr, 0x2), KAVRAERR_INVALIDPARAM);
    EXPECT_EQ(buffer_->Lock(bytes_, 4, &p, &n, nullptr, nullptr, 0), KAVRAERR_INVALIDPARAM);
    EXPECT_EQ(buffer_->Lock(0, bytes_ + 1, &p, &n, nullptr, nullptr, 0), KAVRAERR_INVALIDPARAM);
    int stray = 0;
    // A pointer that no Lock handed out cannot be unlocked.
    EXPECT_EQ(buffer_->Unlock(&stray, 4, nullptr, 0), KAVRAERR_INVALIDPARAM);
}

TEST(CaptureSinglePass, StopsAtTheEndAndThenReportsTheStartOfTheRing) {
    // Mono 16-bit at 11025 Hz is 22050 bytes/s, so the buffer is 44100 bytes.
    const tWAVEFORMATEX format = Pcm(1, 11025, 16);
    const DWORD bytes = 2 * format.nAvgBytesPerSec;  // two seconds: far from the end at the first look
    auto capture = kt::OpenCapture();
    auto buffer = kt::CaptureBufferOf(capture.get(), format, bytes);
    EXPECT_EQ(kt::CaptureStatus(buffer.get()), 0u);
    ASSERT_EQ(buffer->Start(0), KAVRA_OK);
    kt::Wait(100);
    // A pass started without flags reports CAPTURING alone, without LOOPING.
    EXPECT_EQ(kt::CaptureStatus(buffer.get()), DWORD{KAVRACBSTATUS_CAPTURING});
    DWORD last = kt::ReadPosition(buffer.get());
    EXPECT_GT(last, 0u);
    // The cursor only grows until the pass ends by itself.
    for (int i = 0; i < 500 && (kt::CaptureStatus(buffer.get()) & KAVRACBSTATUS_CAPTURING); ++i) {
        kt::Wait(20);
        const DWORD now = kt::ReadPosition(buffer.get());
        if (now == 0) break;  // the end, reported as the start of the ring
        EXPECT_GE(now, last);
        last = now;
    }
    EXPECT_EQ(kt::CaptureStatus(buffer.get()), 0u);
    // Both outputs are seeded with 1, so reading 0 proves the call wrote them.
    DWORD position = 1, read = 1;
    ASSERT_EQ(buffer->GetCurrentPosition(&position, &read), KAVRA_OK);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(read, 0u);
    // Start refuses the unknown flag 0x2.
    EXPECT_EQ(buffer->Start(0x2), KAVRAERR_INVALIDPARAM);
}

// The fixture buffer holds half a second, so 50 ms polls for up to five seconds must see the
// cursor wrap. Every reading must be inside the buffer and on a 4-byte frame boundary.
TEST_F(CaptureBufferTest, LoopingWrapsAndStopKeepsThePosition) {
    ASSERT_EQ(buffer_->Start(KAVRACBSTART_LOOPING), KAVRA_OK);
    kt::Wait(50);
    EXPECT_EQ(kt::CaptureStatus(buffer_.get()), DWORD{KAVRACBSTATUS_CAPTURING | KAVRACBSTATUS_LOOPING});
    DWORD last = kt::ReadPosition(buffer_.get());
    bool wrapped = false;
    for (int i = 0; i < 100 && !wrapped; ++i) {
        kt::Wait(50);
        const DWORD now = kt::ReadPosition(buffer_.get());
        EXPECT_LT(now, bytes_);
        EXPECT_EQ(now % format_.nBlockAlign, 0u);
        wrapped = now < last;
        last = now;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(kt::CaptureStatus(buffer_.get()), DWORD{KAVRACBSTATUS_CAPTURING | KAVRACBSTATUS_LOOPING});
    // Stop clears both status bits, and the position read afterwards must stay fixed across a
    // further 50 ms.
    ASSERT_EQ(buffer_->Stop(), KAVRA_OK);
    EXPECT_EQ(kt::CaptureStatus(buffer_.get()), 0u);
    const DWORD stopped = kt::ReadPosition(buffer_.get());
    kt::Wait(50);
    EXPECT_EQ(kt::ReadPosition(buffer_.get()), stopped);
}

TEST_F(CaptureBufferTest, TheCapturePositionLeadsTheReadPositionWhileCapturing) {
    ASSERT_EQ(buffer_->Start(KAVRACBSTART_LOOPING), KAVRA_OK);
    kt::Wait(100);
    DWORD capture = 0, read = 0;
    ASSERT_EQ(buffer_->GetCurrentPosition(&capture, &read), KAVRA_OK);
    // Adding bytes_ before subtracting keeps the unsigned difference from underflowing once the
    // capture cursor has wrapped past the read cursor. Example: capture 100 and read 44000 give
    // (100 + 44100 - 44000) % 44100 = 200.
    const DWORD lead = (capture + bytes_ - read) % bytes_;
    EXPECT_GT(lead, 0u);
    // The lead must be under 88200 / 20 = 4410 bytes, that is under 50 ms of sound.
    EXPECT_LT(lead, format_.nAvgBytesPerSec / 20);
    ASSERT_EQ(buffer_->Stop(), KAVRA_OK);
    ASSERT_EQ(buffer_->GetCurrentPosition(&capture, &read), KAVRA_OK);
    // Once stopped, the two cursors coincide.
    EXPECT_EQ(capture, read);
    // Passing null for both outputs is refused.
    EXPECT_EQ(buffer_->GetCurrentPosition(nullptr, nullptr), KAVRAERR_INVALIDPARAM);
}

}  // namespace
