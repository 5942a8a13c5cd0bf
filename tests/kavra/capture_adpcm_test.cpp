// Wave-mapped ADPCM capture buffers: the format found through the compression
// manager, what the buffer accepts and reports, and a tone through the reference
// card's loopback cable, decoded.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture_support.h"
#include "kavra/reference/loopback.h"
#include "sys/event.h"
#include "sys/mm/acm.h"
#include "sys/mmbase/adpcm.h"

namespace {

using kt::Ref;

// A whole format record (header and extra bytes).
struct Record {
    std::vector<std::uint8_t> bytes;
    // Format and Header both view the start of bytes as the header; any extra bytes follow it
    // inside the same vector.
    tWAVEFORMATEX* Format() { return reinterpret_cast<tWAVEFORMATEX*>(bytes.data()); }
    const tWAVEFORMATEX& Header() const { return *reinterpret_cast<const tWAVEFORMATEX*>(bytes.data()); }
};

BOOL StopAtAdpcm(HACMDRIVERID, tACMFORMATDETAILSA* details, DWORD_PTR, DWORD) {
    // Returning FALSE ends the ACM enumeration, so the first format whose tag is 2 stays in
    // details->pwfx.
    return details->dwFormatTag == 2 ? FALSE : TRUE;
}

// As the capture test finds it: enumerate everything and stop at the first ADPCM
// format; with channels and a rate, ask for that ADPCM format only.
Record EnumeratedAdpcm(WORD channels = 0, DWORD rate = 0) {
    DWORD size = 0;
    // The largest format record any installed codec uses, so the buffer can hold whatever format
    // the enumeration stops at, extra bytes included.
    EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size), MMSYSERR_NOERROR);
    Record r{std::vector<std::uint8_t>(size, 0)};
    tACMFORMATDETAILSA details{};
    details.cbStruct = sizeof details;
    details.pwfx = r.Format();
    details.cbwfx = size;
    DWORD flags = 0;
    // With channels given, the tag, channels and rate are written into the record, and the flags
    // restrict the enumeration to formats that match them. With the defaults it enumerates
    // everything.
    if (channels != 0) {
        r.Format()->wFormatTag = 2;
        r.Format()->nChannels = channels;
        r.Format()->nSamplesPerSec = rate;
        details.dwFormatTag = 2;
        flags = ACM_FORMATENUMF_WFORMATTAG | ACM_FORMATENUMF_NCHANNELS | ACM_FORMATENUMF_NSAMPLESPERSEC;
    }
    EXPECT_EQ(acmFormatEnumA(nullptr, &details, StopAtAdpcm, 0, flags), MMSYSERR_NOERROR);
    EXPECT_EQ(r.Header().wFormatTag, 2);
    return r;
}

std::uint32_t SamplesPerBlock(const tWAVEFORMATEX& f) {
    // The sys::mm helper derives samples per block from the channel count and the block size.
    return sys::mm::AdpcmSamplesPerBlock(f.nChannels, f.nBlockAlign);
}

// The out pointer starts at the non-null value 1 so a refusal is seen to null it. out takes the
// pointer only on success, so a failed create never hands that value to a Ref.
HRESULT TryCreate(IKavraCapture* capture, DWORD flags, Record& record, DWORD bytes, Ref<IKavraCaptureBuffer>& out) {
    KAVRACBUFFERDESC desc = kt::CaptureDesc(flags, record.Format(), bytes);
    IKavraCaptureBuffer* buffer = reinterpret_cast<IKavraCaptureBuffer*>(1);
    const HRESULT hr = capture->CreateCaptureBuffer(&desc, &buffer, nullptr);
    if (hr < 0) {
        EXPECT_EQ(buffer, nullptr);
    }
    out.reset(hr < 0 ? nullptr : buffer);
    return hr;
}

// The whole ring, decoded; channels interleaved as float.
std::vector<std::vector<float>> DecodeAll(IKavraCaptureBuffer* buffer, const tWAVEFORMATEX& f) {
    void* audio = nullptr;
    DWORD bytes = 0;
    EXPECT_EQ(buffer->Lock(0, 0, &audio, &bytes, nullptr, nullptr, KAVRACBLOCK_ENTIREBUFFER), KAVRA_OK);
    // Lock failed: nothing to decode.
    if (audio == nullptr) return {};
    // The bytes are copied and unlocked before decoding, so the ring is not held locked during the
    // decode.
    const std::vector<std::uint8_t> data(static_cast<std::uint8_t*>(audio), static_cast<std::uint8_t*>(audio) + bytes);
    EXPECT_EQ(buffer->Unlock(audio, bytes, nullptr, 0), KAVRA_OK);
    // Integer division drops any partial block; for example 4096 bytes in 256-byte blocks of 500
    // samples give 16 blocks and 8000 frames.
    const std::size_t frames = bytes / f.nBlockAlign * std::size_t{SamplesPerBlock(f)};
    std::vector<std::int16_t> pcm(frames * f.nChannels);
    // The decoder returns the number of frames it decoded, which must equal every whole block's
    // worth.
    EXPECT_EQ(sys::mm::AdpcmDecode(data.data(), data.size(), f.nChannels, f.nBlockAlign, pcm.data(), frames), frames);
    std::vector<std::vector<float>> channels(f.nChannels);
    for (std::size_t i = 0; i < frames; ++i) {
        // Dividing by 32767 scales 16-bit samples to about -1 to 1, matching the levels the tone
        // tests expect.
        for (WORD c = 0; c < f.nChannels; ++c) channels[c].push_back(pcm[i * f.nChannels + c] / 32767.0f);
    }
    return channels;
}

void WaitForTheEnd(IKavraCaptureBuffer* buffer) {
    // Up to 1000 polls of 20 ms, 20 s in all. A single-pass capture stops on its own at the end of
    // the ring.
    for (int i = 0; i < 1000 && (kt::CaptureStatus(buffer) & KAVRACBSTATUS_CAPTURING); ++i) kt::Wait(20);
    EXPECT_EQ(kt::CaptureStatus(buffer), 0u);
}

// Frequency from the rising zero crossings, interpolated between samples.
double CrossingFrequency(const std::vector<float>& s, DWORD rate, std::size_t first) {
    double firstCrossing = -1.0, lastCrossing = -1.0;
    int crossings = 0;
    for (std::size_t i = first + 1; i < s.size(); ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            // Linear interpolation between i-1 and i. For samples -0.2 and 0.6 the fraction is
            // 0.2/0.8, which is 0.25, so the crossing lies at i-1 plus 0.25.
            const double at = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (crossings++ == 0) firstCrossing = at;
            lastCrossing = at;
        }
    }
    // n crossings span n-1 periods. A 1000 Hz tone at 8000 Hz crosses every 8 samples, so 11
    // crossings over 80 samples give 10 times 8000 over 80, which is 1000 Hz. With fewer than 2
    // crossings the answer is 0.
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (lastCrossing - firstCrossing);
}

TEST(CaptureAdpcm, AWaveMappedBufferTakesTheEnumeratedFormatAndReportsItWhole) {
    Record adpcm = EnumeratedAdpcm();
    const tWAVEFORMATEX& f = adpcm.Header();
    ASSERT_EQ(f.nAvgBytesPerSec % f.nBlockAlign, 0u);  // one second is whole blocks
    auto capture = kt::OpenCapture();
    Ref<IKavraCaptureBuffer> buffer;
    // Without KAVRACBCAPS_WAVEMAPPED the ADPCM format is refused with BADFORMAT.
    EXPECT_EQ(TryCreate(capture.get(), 0, adpcm, f.nAvgBytesPerSec, buffer), KAVRAERR_BADFORMAT);
    ASSERT_EQ(TryCreate(capture.get(), KAVRACBCAPS_WAVEMAPPED, adpcm, f.nAvgBytesPerSec, buffer), KAVRA_OK);

    KAVRACBCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(buffer->GetCaps(&caps), KAVRA_OK);
    EXPECT_EQ(caps.dwFlags, KAVRACBCAPS_WAVEMAPPED);
    EXPECT_EQ(caps.dwBufferBytes, f.nAvgBytesPerSec);

    DWORD written = 0;
    // A null record asks only for the size, 50 bytes here.
    ASSERT_EQ(buffer->GetFormat(nullptr, 0, &written), KAVRA_OK);
    EXPECT_EQ(written, 50u);
    // Bytes prefilled with 0xEE show that nothing past the 50 reported is written.
    std::vector<std::uint8_t> got(60, 0xEE);
    ASSERT_EQ(buffer->GetFormat(reinterpret_cast<tWAVEFORMATEX*>(got.data()), 60, &written), KAVRA_OK);
    EXPECT_EQ(written, 50u);
    EXPECT_EQ(std::memcmp(got.data(), adpcm.bytes.data(), 50), 0);
    EXPECT_EQ(got[50], 0xEE);
    // An 18-byte record gets the header; its cbSize says what did not fit.
    std::fill(got.begin(), got.end(), 0xEE);
    ASSERT_EQ(buffer->GetFormat(reinterpret_cast<tWAVEFORMATEX*>(got.data()), 18, &written), KAVRA_OK);
    EXPECT_EQ(written, 18u);
    EXPECT_EQ(std::memcmp(got.data(), adpcm.bytes.data(), 18), 0);
    EXPECT_EQ(got[18], 0xEE);
    // 17 bytes cannot hold the header, so the call is refused.
    EXPECT_EQ(buffer->GetFormat(reinterpret_cast<tWAVEFORMATEX*>(got.data()), 17, &written), KAVRAERR_INVALIDPARAM);

    // Before any capture the ring holds valid blocks of silence.
    const auto silence = DecodeAll(buffer.get(), f);
    ASSERT_EQ(silence.size(), 1u);
    // The ring is one second of whole blocks, so it decodes to blocks times samples per block
    // frames, all 0.
    EXPECT_EQ(silence[0].size(), f.nAvgBytesPerSec / f.nBlockAlign * SamplesPerBlock(f));
    EXPECT_EQ(kt::PeakOf(silence[0]), 0.0);
}

struct DescCase {
    const char* name;
    DWORD flags;
    void (*change)(Record&);
    // The buffer size is blocks times nBlockAlign plus extraBytes.
    DWORD blocks;  // buffer size in blocks
    DWORD extraBytes;
    HRESULT expected;
};

void Put16(Record& r, std::size_t at, int value) {
    // Little-endian: the low byte at the given offset, the high byte after it.
    r.bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    r.bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

class AdpcmDescriptions : public testing::TestWithParam<DescCase> {};

TEST_P(AdpcmDescriptions, AreJudgedLikePcmOnesInWholeBlocks) {
    const DescCase& c = GetParam();
    // Mono at 22050 Hz.
    Record adpcm = EnumeratedAdpcm(1, 22050);
    if (c.change != nullptr) c.change(adpcm);
    auto capture = kt::OpenCapture();
    Ref<IKavraCaptureBuffer> buffer;
    const DWORD bytes = c.blocks * adpcm.Header().nBlockAlign + c.extraBytes;
    // Every case not expecting KAVRA_OK is refused while differing from a valid description in one
    // respect, a size that is not whole blocks or a single changed field.
    EXPECT_EQ(TryCreate(capture.get(), c.flags, adpcm, bytes, buffer), c.expected);
}

constexpr DWORD kMapped = KAVRACBCAPS_WAVEMAPPED;

INSTANTIATE_TEST_SUITE_P(
    Reference, AdpcmDescriptions,
    testing::Values(
        DescCase{"one_block", kMapped, nullptr, 1, 0, KAVRA_OK},
        DescCase{"twenty_blocks", kMapped, nullptr, 20, 0, KAVRA_OK},
        DescCase{"not_wave_mapped", 0, nullptr, 20, 0, KAVRAERR_BADFORMAT},
        DescCase{"half_a_block_more", kMapped, nullptr, 20, 256, KAVRAERR_INVALIDPARAM},
        DescCase{"no_bytes", kMapped, nullptr, 0, 0, KAVRAERR_INVALIDPARAM},
        DescCase{"samples_per_block_wrong", kMapped, [](Record& r) { Put16(r, 18, 1000); }, 20, 0,
                 KAVRAERR_INVALIDPARAM},
        DescCase{"byte_rate_wrong", kMapped, [](Record& r) { r.Format()->nAvgBytesPerSec += 1; }, 20, 0,
                 KAVRAERR_INVALIDPARAM},
        DescCase{"extra_bytes_cut_short", kMapped, [](Record& r) { r.Format()->cbSize = 30; }, 20, 0,
                 KAVRAERR_INVALIDPARAM},
        DescCase{"own_predictors", kMapped, [](Record& r) { Put16(r, 22, 300); }, 20, 0, KAVRAERR_BADFORMAT},
        DescCase{"eight_bit", kMapped, [](Record& r) { r.Format()->wBitsPerSample = 8; }, 20, 0,
                 KAVRAERR_BADFORMAT},
        DescCase{"rate_99", kMapped,
                 [](Record& r) {
                     r.Format()->nSamplesPerSec = 99;
                     // The byte rate is recomputed for the new rate, so the rate is the only fault
                     // and it is judged as a format (BADFORMAT).
                     r.Format()->nAvgBytesPerSec = sys::mm::AdpcmAvgBytesPerSec(99, 1, r.Header().nBlockAlign);
                 },
                 20, 0, KAVRAERR_BADFORMAT}),
    [](const testing::TestParamInfo<DescCase>& info) { return std::string(info.param.name); });

struct ToneCase {
    WORD channels;
    DWORD rate;
};

class AdpcmLoopback : public testing::TestWithParam<ToneCase> {};

// The left channel plays louder than the right, so a swapped or mixed-up channel shows.
TEST_P(AdpcmLoopback, AToneComesBackEncodedAtItsFrequencyAndLevel) {
    const ToneCase& c = GetParam();
    constexpr double kTone = 1000.0;
    auto kavra = kt::Open();
    // The amplitudes 0.5 and 0.25 are the levels that expected holds below: the left channel at
    // 0.5, the right at 0.25.
    auto tone = kt::PlayTone(kavra.get(), kTone, 0.5, 0.25);
    auto capture = kt::OpenCapture();
    Record adpcm = EnumeratedAdpcm(c.channels, c.rate);
    const tWAVEFORMATEX& f = adpcm.Header();
    // Rounds 300 ms of samples up to whole blocks. At 8000 Hz with 500 samples a block, 2400
    // samples become 2899 divided by 500, which is 5 blocks or 2500 samples.
    const DWORD blocks = (c.rate * 3 / 10 + SamplesPerBlock(f) - 1) / SamplesPerBlock(f);  // at least 300 ms
    Ref<IKavraCaptureBuffer> buffer;
    ASSERT_EQ(TryCreate(capture.get(), kMapped, adpcm, blocks * f.nBlockAlign, buffer), KAVRA_OK);
    ASSERT_EQ(buffer->Start(0), KAVRA_OK);
    WaitForTheEnd(buffer.get());
    const auto channels = DecodeAll(buffer.get(), f);
    ASSERT_EQ(channels.size(), c.channels);

    const std::size_t settle = c.rate / 20;  // the first 50 ms may hold the start of the tone
    const double gain = kavra::reference::kLineGain;
    const double expected[2] = {0.5 * gain, 0.25 * gain};
    for (WORD ch = 0; ch < c.channels; ++ch) {
        SCOPED_TRACE("channel " + std::to_string(ch));
        const auto& s = channels[ch];
        ASSERT_EQ(s.size(), std::size_t{blocks} * SamplesPerBlock(f));
        // A mono capture expects the average of the two channel levels, for example 0.375 times
        // the line gain.
        const double want = c.channels == 1 ? (expected[0] + expected[1]) / 2 : expected[ch];
        // Level within 0.5 dB of the one expected.
        EXPECT_NEAR(kt::Db(kt::AmplitudeAt(s, c.rate, kTone, settle) / want), 0.0, 0.5);
        // Within 0.2 percent, that is 2 Hz at 1000 Hz.
        EXPECT_NEAR(CrossingFrequency(s, c.rate, settle), kTone, kTone * 0.002);
        // At 1500 Hz, where no tone plays, the level must be under one thirtieth of the tone's.
        EXPECT_LT(kt::AmplitudeAt(s, c.rate, kTone * 1.5, settle), want / 30);
        // The tone fills the ring to its end: no block was skipped or left silent.
        const std::size_t lastBlock = s.size() - SamplesPerBlock(f);
        // The RMS times the square root of 2 is the peak of a sine, so the last block must carry
        // the full tone level within 1 dB.
        EXPECT_NEAR(kt::Db(kt::Rms(s, lastBlock) * std::sqrt(2.0) / want), 0.0, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, AdpcmLoopback,
                         testing::Values(ToneCase{1, 8000}, ToneCase{2, 11025}, ToneCase{2, 22050},
                                         ToneCase{1, 44100}),
                         [](const testing::TestParamInfo<ToneCase>& info) {
                             // Names the cases like 2ch_22050.
                             return std::to_string(info.param.channels) + "ch_" + std::to_string(info.param.rate);
                         });

TEST(CaptureAdpcm, LoopingCursorsMoveInWholeBlocksAndWrap) {
    Record adpcm = EnumeratedAdpcm(2, 22050);
    const tWAVEFORMATEX& f = adpcm.Header();
    // Eleven blocks, about half a second.
    const DWORD size = 11 * f.nBlockAlign;  // about half a second
    auto capture = kt::OpenCapture();
    Ref<IKavraCaptureBuffer> buffer;
    ASSERT_EQ(TryCreate(capture.get(), kMapped, adpcm, size, buffer), KAVRA_OK);
    ASSERT_EQ(buffer->Start(KAVRACBSTART_LOOPING), KAVRA_OK);
    EXPECT_EQ(kt::CaptureStatus(buffer.get()), DWORD{KAVRACBSTATUS_CAPTURING | KAVRACBSTATUS_LOOPING});
    DWORD last = 0;
    bool wrapped = false, moved = false;
    for (int i = 0; i < 200 && !wrapped; ++i) {
        kt::Wait(20);
        DWORD position = 0, read = 0;
        ASSERT_EQ(buffer->GetCurrentPosition(&position, &read), KAVRA_OK);
        EXPECT_EQ(read % f.nBlockAlign, 0u);
        EXPECT_EQ(position % f.nBlockAlign, 0u);
        EXPECT_LT(read, size);
        // The block being encoded lies between the two cursors.
        EXPECT_EQ((position + size - read) % size, DWORD{f.nBlockAlign});
        moved = moved || read > last;
        // The read cursor falling back below its last value means it wrapped; that ends the loop.
        wrapped = read < last;
        last = read;
    }
    EXPECT_TRUE(moved);
    EXPECT_TRUE(wrapped);
    ASSERT_EQ(buffer->Stop(), KAVRA_OK);
    const DWORD stopped = kt::ReadPosition(buffer.get());
    kt::Wait(50);
    // After Stop the read cursor must not move during 50 ms.
    EXPECT_EQ(kt::ReadPosition(buffer.get()), stopped);
}

TEST(CaptureAdpcm, ASinglePassSignalsBlockEndsInOrderThenTheStop) {
    Record adpcm = EnumeratedAdpcm();  // 8 kHz mono: 16 blocks of 256 bytes a second
    const tWAVEFORMATEX& f = adpcm.Header();
    auto capture = kt::OpenCapture();
    Ref<IKavraCaptureBuffer> buffer;
    ASSERT_EQ(TryCreate(capture.get(), kMapped, adpcm, f.nAvgBytesPerSec, buffer), KAVRA_OK);
    auto notify = kt::Query<IKavraNotify>(buffer.get(), IID_IKavraNotify);
    std::vector<std::shared_ptr<sys::Event>> events;
    std::vector<KAVRABPOSITIONNOTIFY> positions;
    // The last byte of blocks 4, 10 and 16 of a 4096-byte, one-second ring, and then the stop. 16
    // times 256 minus 1 is 4095, the final byte.
    for (DWORD offset : {4u * 256 - 1, 10u * 256 - 1, 16u * 256 - 1, KAVRABPN_OFFSETSTOP}) {
        events.push_back(sys::Event::Create(sys::Event::ResetMode::Manual));
        positions.push_back({offset, events.back().get()});
    }
    ASSERT_EQ(notify->SetNotificationPositions(static_cast<DWORD>(positions.size()), positions.data()), KAVRA_OK);
    ASSERT_EQ(buffer->Start(0), KAVRA_OK);
    bool all = false;
    for (int poll = 0; poll < 500 && !all; ++poll) {
        // Latest first: an event seen set means every earlier one was set before it.
        bool laterSet = false;
        all = true;
        // Walking from the last event to the first, an event found unset after a later one was
        // found set means the order was broken.
        for (std::size_t i = events.size(); i-- > 0;) {
            const bool set = events[i]->Wait(0) == sys::WaitResult::Signaled;
            EXPECT_FALSE(laterSet && !set) << "a position after " << i << " came first";
            laterSet = laterSet || set;
            all = all && set;
        }
        // Between polls it waits up to 10 ms on the stop event, so 500 polls allow about 5 s.
        if (!all) events.back()->Wait(10);
    }
    EXPECT_TRUE(all);
    // A single pass ends on its own, so the capture status is 0 once the stop event is set.
    EXPECT_EQ(kt::CaptureStatus(buffer.get()), 0u);
}

}  // namespace
