// The compression manager's metrics and format enumeration, seen through the
// caller's own wave format record.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "kavra/kavradefs.h"
#include "sys/mm/acm.h"
#include "sys/mmbase/adpcm.h"

namespace {

// Everything one callback received, with the format bytes copied out, because the record lives in
// the caller's buffer and the enumeration writes the next format there.
struct Seen {
    HACMDRIVERID driver = nullptr;
    DWORD index = 0;
    DWORD tag = 0;
    DWORD support = 0;
    DWORD supportArgument = 0;
    DWORD cbwfx = 0;
    std::string name;
    std::vector<std::uint8_t> record;
};

struct Enumeration {
    std::vector<Seen> seen;
    // The default matches neither of the tags offered, 1 and 2, so the enumeration runs to the
    // end.
    DWORD stopAtTag = 0xFFFF;  // the callback answers 0 for this tag
};

// The enumeration callback: instance carries the Enumeration, and answering FALSE stops the
// enumeration after this format.
BOOL Collect(HACMDRIVERID driver, tACMFORMATDETAILSA* details, DWORD_PTR instance, DWORD support) {
    auto* e = reinterpret_cast<Enumeration*>(instance);
    Seen s;
    s.driver = driver;
    s.index = details->dwFormatIndex;
    s.tag = details->dwFormatTag;
    s.support = details->fdwSupport;
    s.supportArgument = support;
    s.cbwfx = details->cbwfx;
    // strnlen bounds the read by the array size, so a name without a terminator is not overrun.
    s.name.assign(details->szFormat, strnlen(details->szFormat, sizeof details->szFormat));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(details->pwfx);
    // cbwfx here is this format's own size (18 for PCM, 50 for ADPCM), not the buffer's capacity.
    s.record.assign(bytes, bytes + details->cbwfx);
    e->seen.push_back(s);
    return details->dwFormatTag == e->stopAtTag ? FALSE : TRUE;
}

// A format buffer sized the way callers size it, and details pointing at it.
struct Request {
    std::vector<std::uint8_t> buffer;
    tACMFORMATDETAILSA details{};

    // The buffer starts zeroed, cbwfx holds its capacity, and cbStruct is set because smaller
    // details are refused.
    explicit Request(std::size_t bytes) : buffer(bytes, 0) {
        details.cbStruct = sizeof details;
        details.pwfx = reinterpret_cast<tWAVEFORMATEX*>(buffer.data());
        details.cbwfx = static_cast<DWORD>(bytes);
    }
    tWAVEFORMATEX& Format() { return *details.pwfx; }
};

// EXPECT rather than ASSERT, since ASSERT cannot return a value; a failure is reported and 0 is
// returned.
DWORD MaxFormatSize() {
    DWORD size = 0;
    EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size), MMSYSERR_NOERROR);
    return size;
}

TEST(AcmMetrics, TheLargestFormatIsTheAdpcmRecord) {
    // 50 bytes: the 18-byte header (the PCM record size) plus 32 ADPCM extra bytes, the cbSize
    // every ADPCM record carries.
    EXPECT_EQ(MaxFormatSize(), 50u);
    EXPECT_EQ(MaxFormatSize(), sizeof(tWAVEFORMATEX) + sys::mm::kAdpcmExtraBytes);
}

// One driver, which is a codec; every other count is zero.
TEST(AcmMetrics, CountsShowOneCodecAndNothingElse) {
    const std::pair<UINT, DWORD> cases[] = {
        {ACM_METRIC_COUNT_DRIVERS, 1},       {ACM_METRIC_COUNT_CODECS, 1},       {ACM_METRIC_COUNT_CONVERTERS, 0},
        {ACM_METRIC_COUNT_FILTERS, 0},       {ACM_METRIC_COUNT_DISABLED, 0},     {ACM_METRIC_COUNT_HARDWARE, 0},
        {ACM_METRIC_COUNT_LOCAL_DRIVERS, 0}, {ACM_METRIC_COUNT_LOCAL_CODECS, 0},
    };
    for (const auto& [metric, expected] : cases) {
        // Preset so a value that was never written cannot pass for 0 or 1.
        DWORD value = 0xDEAD;
        EXPECT_EQ(acmMetrics(nullptr, metric, &value), MMSYSERR_NOERROR) << metric;
        EXPECT_EQ(value, expected) << metric;
    }
}

// A null output is a bad parameter, metrics 0 and 51 are unsupported, a null or unknown handle is
// a bad handle, and none of the refusals writes to value.
TEST(AcmMetrics, RefusesWhatItCannotAnswer) {
    DWORD value = 0xDEAD;
    EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, nullptr), MMSYSERR_INVALPARAM);
    EXPECT_EQ(acmMetrics(nullptr, 51, &value), MMSYSERR_NOTSUPPORTED);  // no filters, no filter size
    EXPECT_EQ(acmMetrics(nullptr, 0, &value), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_DRIVER_SUPPORT, &value), MMSYSERR_INVALHANDLE);
    int stranger = 0;
    EXPECT_EQ(acmMetrics(reinterpret_cast<HACMOBJ>(&stranger), ACM_METRIC_MAX_SIZE_FORMAT, &value),
              MMSYSERR_INVALHANDLE);
    EXPECT_EQ(value, 0xDEADu);
}

TEST(AcmEnumeration, OffersPcmThenAdpcmWithConsistentRecords) {
    Request request(MaxFormatSize());
    Enumeration e;
    ASSERT_EQ(acmFormatEnumA(nullptr, &request.details, Collect, reinterpret_cast<DWORD_PTR>(&e), 0),
              MMSYSERR_NOERROR);
    // 24 formats: 16 PCM (4 rates, 2 channel counts, 8 and 16 bits) and 8 ADPCM (4 rates, 2
    // channel counts).
    ASSERT_EQ(e.seen.size(), 24u);
    std::set<std::tuple<DWORD, WORD, WORD>> pcm, adpcm;
    // Indexed by tag, so PCM and ADPCM each count their own indices from 0; slot 0 is unused.
    DWORD nextIndex[3] = {};
    for (std::size_t i = 0; i < e.seen.size(); ++i) {
        const Seen& s = e.seen[i];
        SCOPED_TRACE(std::to_string(i) + ": " + s.name);
        ASSERT_EQ(s.tag, i < 16 ? 1u : 2u);  // every PCM format before the first ADPCM one
        ASSERT_GE(s.record.size(), sizeof(tWAVEFORMATEX));
        tWAVEFORMATEX f;
        std::memcpy(&f, s.record.data(), sizeof f);
        EXPECT_EQ(f.wFormatTag, s.tag);
        EXPECT_EQ(s.index, nextIndex[s.tag]++);
        EXPECT_EQ(s.support, ACMDRIVERDETAILS_SUPPORTF_CODEC);
        EXPECT_EQ(s.supportArgument, s.support);
        EXPECT_NE(s.driver, nullptr);
        EXPECT_EQ(s.driver, e.seen[0].driver);
        EXPECT_FALSE(s.name.empty());
        if (s.tag == 1) {
            EXPECT_EQ(s.cbwfx, 18u);
            EXPECT_EQ(f.cbSize, 0);
            // For example stereo 16-bit: block align 2 * 16 / 8 = 4, so 44100 Hz gives 176400
            // bytes per second.
            EXPECT_EQ(f.nBlockAlign, f.nChannels * f.wBitsPerSample / 8);
            EXPECT_EQ(f.nAvgBytesPerSec, f.nSamplesPerSec * f.nBlockAlign);
            pcm.insert({f.nSamplesPerSec, f.nChannels, f.wBitsPerSample});
        } else {
            EXPECT_EQ(s.cbwfx, 50u);
            EXPECT_EQ(f.cbSize, 32);
            EXPECT_EQ(f.wBitsPerSample, 4);
            sys::mm::AdpcmFormat read;
            ASSERT_EQ(sys::mm::ReadAdpcmFormat(s.record.data(), s.record.size(), &read), sys::mm::AdpcmFormatStatus::Ok);
            // Whole blocks of samples per block frames make up the byte rate.
            EXPECT_EQ(read.samplesPerBlock, 2 + (f.nBlockAlign - 7u * f.nChannels) * 2 / f.nChannels);
            // With 500 samples per 256-byte block, 8000 Hz gives 8000 * 256 / 500 = 4096 bytes per
            // second; the 64-bit product keeps 44100 * blockAlign from overflowing.
            EXPECT_EQ(f.nAvgBytesPerSec, std::uint64_t{f.nSamplesPerSec} * f.nBlockAlign / read.samplesPerBlock);
            adpcm.insert({f.nSamplesPerSec, f.nChannels, f.wBitsPerSample});
        }
    }
    for (DWORD rate : {8000u, 11025u, 22050u, 44100u}) {
        for (WORD channels : {1, 2}) {
            EXPECT_EQ(pcm.count({rate, channels, 8}), 1u) << rate << " " << channels;
            EXPECT_EQ(pcm.count({rate, channels, 16}), 1u) << rate << " " << channels;
            EXPECT_EQ(adpcm.count({rate, channels, 4}), 1u) << rate << " " << channels;
        }
    }
    // Each callback sees cbwfx set to that format's size; afterwards it holds the caller's
    // capacity again.
    EXPECT_EQ(request.details.cbwfx, request.buffer.size());  // the caller's size is back

    // The driver ID a callback received also works as a handle for the support metric.
    DWORD support = 0;
    EXPECT_EQ(acmMetrics(reinterpret_cast<HACMOBJ>(e.seen[0].driver), ACM_METRIC_DRIVER_SUPPORT, &support),
              MMSYSERR_NOERROR);
    EXPECT_EQ(support, ACMDRIVERDETAILS_SUPPORTF_CODEC);
}

TEST(AcmEnumeration, ACallbackThatStopsAtTheFirstAdpcmFormatLeavesItInTheBuffer) {
    Request request(MaxFormatSize());
    Enumeration e;
    e.stopAtTag = 2;
    ASSERT_EQ(acmFormatEnumA(nullptr, &request.details, Collect, reinterpret_cast<DWORD_PTR>(&e), 0),
              MMSYSERR_NOERROR);
    // Stopping at the first ADPCM format means all 16 PCM formats plus that one were offered.
    ASSERT_EQ(e.seen.size(), 17u);
    EXPECT_EQ(e.seen.back().tag, 2u);
    EXPECT_EQ(request.details.dwFormatTag, 2u);
    const tWAVEFORMATEX& f = request.Format();
    EXPECT_EQ(f.wFormatTag, 2);
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.nSamplesPerSec, 8000u);
    EXPECT_EQ(f.nBlockAlign, 256);
    // Mono at 8000 Hz: 256-byte blocks of 500 samples.
    EXPECT_EQ(f.nAvgBytesPerSec, 4096u);  // 16 blocks of 500 samples: one second is whole blocks
    // The format the callback stopped on is left in the caller's buffer.
    EXPECT_EQ(std::memcmp(request.buffer.data(), e.seen.back().record.data(), 50), 0);
}

// An 18-byte buffer holds every PCM record but no 50-byte ADPCM one; those are passed over without
// an error, leaving the 16 PCM formats.
TEST(AcmEnumeration, FormatsTooLargeForTheBufferAreSkipped) {
    Request request(sizeof(tWAVEFORMATEX));
    Enumeration e;
    ASSERT_EQ(acmFormatEnumA(nullptr, &request.details, Collect, reinterpret_cast<DWORD_PTR>(&e), 0),
              MMSYSERR_NOERROR);
    EXPECT_EQ(e.seen.size(), 16u);
    for (const Seen& s : e.seen) EXPECT_EQ(s.tag, 1u);
}

// The fields of wanted are wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec, nBlockAlign,
// wBitsPerSample and cbSize, in that order; flags pick which of them must match, and count is how
// many formats should pass.
struct FilterCase {
    const char* name;
    DWORD flags;
    tWAVEFORMATEX wanted;
    std::size_t count;
};

class AcmFilters : public testing::TestWithParam<FilterCase> {};

TEST_P(AcmFilters, EnumerateOnlyTheFormatsWithTheGivenFields) {
    const FilterCase& c = GetParam();
    Request request(MaxFormatSize());
    request.Format() = c.wanted;
    // The details' tag is set only with the tag flag, since a non-zero tag without it is refused.
    request.details.dwFormatTag = (c.flags & ACM_FORMATENUMF_WFORMATTAG) ? c.wanted.wFormatTag : 0;
    Enumeration e;
    ASSERT_EQ(acmFormatEnumA(nullptr, &request.details, Collect, reinterpret_cast<DWORD_PTR>(&e), c.flags),
              MMSYSERR_NOERROR);
    // For example, stereo 16-bit matches one PCM format at each of the 4 rates, and a rate not
    // offered still succeeds with no formats at all.
    EXPECT_EQ(e.seen.size(), c.count);
    for (const Seen& s : e.seen) {
        tWAVEFORMATEX f;
        std::memcpy(&f, s.record.data(), sizeof f);
        const tWAVEFORMATEX& w = c.wanted;
        EXPECT_TRUE(!(c.flags & ACM_FORMATENUMF_WFORMATTAG) || f.wFormatTag == w.wFormatTag) << s.name;
        EXPECT_TRUE(!(c.flags & ACM_FORMATENUMF_NCHANNELS) || f.nChannels == w.nChannels) << s.name;
        EXPECT_TRUE(!(c.flags & ACM_FORMATENUMF_NSAMPLESPERSEC) || f.nSamplesPerSec == w.nSamplesPerSec) << s.name;
        EXPECT_TRUE(!(c.flags & ACM_FORMATENUMF_WBITSPERSAMPLE) || f.wBitsPerSample == w.wBitsPerSample) << s.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, AcmFilters,
    testing::Values(FilterCase{"adpcm", ACM_FORMATENUMF_WFORMATTAG, {2, 0, 0, 0, 0, 0, 0}, 8},
                    FilterCase{"stereo_16bit", ACM_FORMATENUMF_NCHANNELS | ACM_FORMATENUMF_WBITSPERSAMPLE,
                               {0, 2, 0, 0, 0, 16, 0}, 4},
                    FilterCase{"adpcm_22050_stereo",
                               ACM_FORMATENUMF_WFORMATTAG | ACM_FORMATENUMF_NCHANNELS | ACM_FORMATENUMF_NSAMPLESPERSEC,
                               {2, 2, 22050, 0, 0, 0, 0}, 1},
                    FilterCase{"no_such_rate", ACM_FORMATENUMF_NSAMPLESPERSEC, {0, 0, 48000, 0, 0, 0, 0}, 0}),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// A throwing callback must make the enumeration answer MMSYSERR_ERROR.
BOOL Throw(HACMDRIVERID, tACMFORMATDETAILSA*, DWORD_PTR, DWORD) { throw std::runtime_error("callback"); }

// spoil changes one input of an otherwise valid call, so the expected status comes from that
// change alone.
struct BadCase {
    const char* name;
    MMRESULT expected;
    void (*spoil)(Request&, HACMDRIVER&, ACMFORMATENUMCBA&, DWORD&);
};

class AcmBadInput : public testing::TestWithParam<BadCase> {};

TEST_P(AcmBadInput, IsRefusedWithoutCallingBack) {
    const BadCase& c = GetParam();
    Request request(MaxFormatSize());
    HACMDRIVER driver = nullptr;
    ACMFORMATENUMCBA callback = Collect;
    DWORD flags = 0;
    c.spoil(request, driver, callback, flags);
    Enumeration e;
    EXPECT_EQ(acmFormatEnumA(driver, &request.details, callback, reinterpret_cast<DWORD_PTR>(&e), flags), c.expected);
    // Every refusal happens before the first format is offered.
    EXPECT_TRUE(e.seen.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AcmBadInput,
    testing::Values(
        BadCase{"null_callback", MMSYSERR_INVALPARAM,
                [](Request&, HACMDRIVER&, ACMFORMATENUMCBA& cb, DWORD&) { cb = nullptr; }},
        BadCase{"null_buffer", MMSYSERR_INVALPARAM,
                [](Request& r, HACMDRIVER&, ACMFORMATENUMCBA&, DWORD&) { r.details.pwfx = nullptr; }},
        BadCase{"buffer_below_a_header", MMSYSERR_INVALPARAM,
                [](Request& r, HACMDRIVER&, ACMFORMATENUMCBA&, DWORD&) { r.details.cbwfx = 17; }},
        BadCase{"details_too_small", MMSYSERR_INVALPARAM,
                [](Request& r, HACMDRIVER&, ACMFORMATENUMCBA&, DWORD&) {
                    r.details.cbStruct = sizeof(tACMFORMATDETAILSA) - 1;
                }},
        BadCase{"tag_without_its_flag", MMSYSERR_INVALPARAM,
                [](Request& r, HACMDRIVER&, ACMFORMATENUMCBA&, DWORD&) { r.details.dwFormatTag = 1; }},
        BadCase{"tag_flag_disagrees_with_the_record", MMSYSERR_INVALPARAM,
                [](Request& r, HACMDRIVER&, ACMFORMATENUMCBA&, DWORD& flags) {
                    // The tag flag is given, but the record's tag 1 disagrees with the details'
                    // tag 2.
                    r.Format().wFormatTag = 1;
                    r.details.dwFormatTag = 2;
                    flags = ACM_FORMATENUMF_WFORMATTAG;
                }},
        BadCase{"unknown_flag", MMSYSERR_INVALFLAG,
                [](Request&, HACMDRIVER&, ACMFORMATENUMCBA&, DWORD& flags) { flags = 0x1; }},
        BadCase{"suggest", MMSYSERR_NOTSUPPORTED,
                [](Request&, HACMDRIVER&, ACMFORMATENUMCBA&, DWORD& flags) { flags = ACM_FORMATENUMF_SUGGEST; }},
        BadCase{"driver_never_opened", MMSYSERR_INVALHANDLE,
                [](Request& r, HACMDRIVER& driver, ACMFORMATENUMCBA&, DWORD&) {
                    // An address that no open call returned is not accepted as a driver handle.
                    driver = reinterpret_cast<HACMDRIVER>(r.buffer.data());
                }}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(AcmEnumeration, NullDetailsAndAThrowingCallbackAnswerStatusCodes) {
    EXPECT_EQ(acmFormatEnumA(nullptr, nullptr, Collect, 0, 0), MMSYSERR_INVALPARAM);
    Request request(MaxFormatSize());
    EXPECT_EQ(acmFormatEnumA(nullptr, &request.details, Throw, 0, 0), MMSYSERR_ERROR);
    // Even when the callback throws, cbwfx is back to the buffer's capacity.
    EXPECT_EQ(request.details.cbwfx, request.buffer.size());
}

}  // namespace
