// Every bad request is refused with its own code and a text that says what was wrong.
#include "tests/lumet/lumet_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>

namespace lumet_test {
namespace {

// Describes one invalid variant of a valid request. spoil changes the copied request or format,
// code is the expected return, and detail must appear somewhere in the error text.
struct BadRequest {
    const char* name;
    std::function<void(LUMET_ANALYZE_PARAM&, LUMET_WAVEFORMAT&)> spoil;
    int code;
    const char* detail;  // must appear in the error text; "" when there is no value to name
};

TEST(LumetErrors, BadRequestsAreRefusedWithTheirOwnCodeAndText) {
    LUMET_API_OR_FAIL(api);
    // The valid baseline is 44.1 kHz stereo at 16 bits. Its block align is 2 × 2 = 4 and its byte
    // rate is 44100 × 4 = 176400, which are the values the block-align and bytes-per-second cases
    // report as expected.
    const Recording rec = Record(44100, 16, {{{{1000.0, 0.5}}}, {{{1000.0, 0.5}}}});
    // Cases that change the rate, channels or bits also set the derived fields to match, so only
    // the intended check fails. For example, 3 channels sets block align 6 and 44100 × 6 bytes per
    // second.
    const BadRequest cases[] = {
        {"size of a 32-bit record", [](auto& p, auto&) { p.dwSize = 24; }, LUMET_E_REQUEST_SIZE, "size 24"},
        {"size 0", [](auto& p, auto&) { p.dwSize = 0; }, LUMET_E_REQUEST_SIZE, "size 0"},
        {"null format", [](auto& p, auto&) { p.pwfx = nullptr; }, LUMET_E_NULL_FORMAT, ""},
        {"ADPCM", [](auto&, auto& f) { f.wFormatTag = 2; }, LUMET_E_FORMAT_TAG, "tag 2"},
        {"float", [](auto&, auto& f) { f.wFormatTag = 3; }, LUMET_E_FORMAT_TAG, "tag 3"},
        {"no channels", [](auto&, auto& f) { f.nChannels = 0; }, LUMET_E_CHANNELS, "0 channels"},
        {"3 channels", [](auto&, auto& f) { f.nChannels = 3; f.nBlockAlign = 6; f.nAvgBytesPerSec = 44100 * 6; },
         LUMET_E_CHANNELS, "3 channels"},
        {"24-bit", [](auto&, auto& f) { f.wBitsPerSample = 24; f.nBlockAlign = 6; f.nAvgBytesPerSec = 44100 * 6; },
         LUMET_E_BITS, "24 bits"},
        {"12-bit", [](auto&, auto& f) { f.wBitsPerSample = 12; }, LUMET_E_BITS, "12 bits"},
        {"99 Hz", [](auto&, auto& f) { f.nSamplesPerSec = 99; f.nAvgBytesPerSec = 99 * 4; }, LUMET_E_RATE, "99 Hz"},
        {"100001 Hz", [](auto&, auto& f) { f.nSamplesPerSec = 100001; f.nAvgBytesPerSec = 100001 * 4; },
         LUMET_E_RATE, "100001 Hz"},
        {"block align", [](auto&, auto& f) { f.nBlockAlign = 2; }, LUMET_E_BLOCK_ALIGN, "expected 4"},
        {"bytes per second", [](auto&, auto& f) { f.nAvgBytesPerSec = 44100; }, LUMET_E_AVG_BYTES, "expected 176400"},
        {"null data", [](auto& p, auto&) { p.pData = nullptr; }, LUMET_E_NULL_DATA, ""},
        {"0 frames", [](auto& p, auto&) { p.dwFrames = 0; }, LUMET_E_NO_FRAMES, ""},
        {"15 frames", [](auto& p, auto&) { p.dwFrames = 15; }, LUMET_E_TOO_FEW_FRAMES, "15 frames"},
        {"too many frames", [](auto& p, auto&) { p.dwFrames = LUMET_MAX_FRAMES + 1; }, LUMET_E_TOO_MANY_FRAMES,
         "2097153 frames"},
        {"first reserved field", [](auto& p, auto&) { p.dwReserved1 = 1; }, LUMET_E_RESERVED, ""},
        {"second reserved field", [](auto& p, auto&) { p.dwReserved2 = 7; }, LUMET_E_RESERVED, ""},
    };
    std::set<std::string> texts;
    std::set<int> codes;
    for (const BadRequest& c : cases) {
        // Every case starts from fresh copies. pwfx is pointed at the local format so that spoil's
        // format edits reach the call without changing rec.
        LUMET_WAVEFORMAT format = rec.format;
        LUMET_ANALYZE_PARAM param = rec.Param();
        param.pwfx = &format;
        c.spoil(param, format);
        const int rc = api.Analyze(&param);
        EXPECT_EQ(rc, c.code) << c.name;
        const std::string text = ErrorText(api, rc);
        // An empty detail always matches, because find of an empty string returns 0.
        EXPECT_NE(text.find(c.detail), std::string::npos) << c.name << ": " << text;
        EXPECT_EQ(text.find("unknown"), std::string::npos) << c.name << ": " << text;
        // Only the text before " (" is kept, which drops the per-case value. Cases that share a
        // code, such as tag 2 and tag 3, then collapse to one entry, so the size comparison below
        // pairs each code with one text.
        texts.insert(text.substr(0, text.find(" (")));
        codes.insert(rc);
    }
    // The null request is checked outside the table because there is no record for spoil to
    // change. Its code is not added to codes.
    EXPECT_EQ(api.Analyze(nullptr), LUMET_E_NULL_REQUEST);
    // One text per distinct code.
    EXPECT_EQ(texts.size(), codes.size());
}

// The rate limits themselves must be accepted. Each limit is tried with LUMET_MIN_FRAMES of 8-bit
// mono, and the tone at 0.2 × rate stays below half the rate at either limit.
TEST(LumetErrors, LimitsThemselvesAreAccepted) {
    LUMET_API_OR_FAIL(api);
    for (uint32_t rate : {LUMET_MIN_RATE, LUMET_MAX_RATE}) {
        const Recording rec = Record(rate, 8, {{{{rate * 0.2, 0.5}}}}, LUMET_MIN_FRAMES);
        const LUMET_ANALYZE_PARAM param = rec.Param();
        EXPECT_EQ(api.Analyze(&param), LUMET_OK) << rate;
    }
}

TEST(LumetErrors, WindowAndBandOfTheDftRequestAreChecked) {
    LUMET_API_OR_FAIL(api);
    const Recording rec = Record(8000, 16, {{{{1000.0, 0.5}}}});
    struct Case {
        uint32_t size, window;
        double lo, hi;
        int code;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // This is the full windowed record size; the size - 8 case below must be refused as a bad
    // request size.
    const uint32_t size = sizeof(LUMET_ANALYZE_PARAM_W);
    // With an 8000 Hz recording, half the rate is 4000 Hz, so the band 100..4000 passes and
    // 0..4001 is refused. A band of 0..0 passes, while a lower bound above the upper, equal
    // bounds, a negative lower bound and a NaN lower bound are refused. Window 2 is refused.
    const Case cases[] = {
        {size, LUMET_WINDOW_HANN, 0, 0, LUMET_OK},         {size, LUMET_WINDOW_HANN, 100, 4000, LUMET_OK},
        {size - 8, LUMET_WINDOW_HANN, 0, 0, LUMET_E_REQUEST_SIZE}, {size, 2, 0, 0, LUMET_E_WINDOW},
        {size, LUMET_WINDOW_HANN, 500, 400, LUMET_E_BAND}, {size, LUMET_WINDOW_HANN, -1, 400, LUMET_E_BAND},
        {size, LUMET_WINDOW_HANN, 0, 4001, LUMET_E_BAND},  {size, LUMET_WINDOW_HANN, nan, 400, LUMET_E_BAND},
        {size, LUMET_WINDOW_HANN, 300, 300, LUMET_E_BAND},
    };
    for (const Case& c : cases) {
        // The fields are, in order: size, signature, format, data, frames, window, low edge, high
        // edge.
        LUMET_ANALYZE_PARAM_W param{c.size,   LUMET_PARAM_W_SIGNATURE, &rec.format, rec.bytes.data(), rec.frames,
                                    c.window, c.lo,                    c.hi};
        EXPECT_EQ(api.AnalyzeDFT(&param), c.code) << c.window << " " << c.lo << ".." << c.hi;
    }
    EXPECT_EQ(api.AnalyzeDFT(nullptr), LUMET_E_NULL_REQUEST);
}

// Requests whose fault a caller would otherwise misread: an empty recording (which
// has no buffer either), an unknown window, and one record given for the other.
TEST(LumetErrors, EachRequestFaultIsNamedForWhatItIs) {
    LUMET_API_OR_FAIL(api);
    const Recording rec = Record(8000, 16, {{{{1000.0, 0.5}}}});
    struct Case {
        const char* name;
        std::function<int()> call;
        int code;
        std::string text;  // the whole error text
    };
    const Case cases[] = {
        {"zero frames, no buffer",
         [&] {
             LUMET_ANALYZE_PARAM p = rec.Param();
             p.pData = nullptr;
             p.dwFrames = 0;
             return api.Analyze(&p);
         },
         LUMET_E_NO_FRAMES, "the request asks for 0 frames"},
        {"zero frames, no buffer, windowed",
         [&] {
             // An empty recording with a null buffer must be reported as zero frames, not as
             // missing data. Window 0 with band 0..0 is otherwise valid, so no other check can
             // fire first.
             LUMET_ANALYZE_PARAM_W p{sizeof p, LUMET_PARAM_W_SIGNATURE, &rec.format, nullptr, 0, 0, 0, 0};
             return api.AnalyzeDFT(&p);
         },
         LUMET_E_NO_FRAMES, "the request asks for 0 frames"},
        {"unknown window",
         [&] {
             LUMET_ANALYZE_PARAM_W p{sizeof p, LUMET_PARAM_W_SIGNATURE, &rec.format, rec.bytes.data(), rec.frames,
                                     7, 0, 0};
             return api.AnalyzeDFT(&p);
         },
         LUMET_E_WINDOW, "the analysis window must be 0 (Hann) or 1 (rectangular) (window 7)"},
        {"plain record to the windowed entry point",
         [&] {
             // With 8-byte pointers the two records must be the same size, so the plain record
             // passes the size check; with other pointer sizes the assertion always holds.
             static_assert(sizeof(LUMET_ANALYZE_PARAM) == sizeof(LUMET_ANALYZE_PARAM_W) || sizeof(void*) != 8);
             const LUMET_ANALYZE_PARAM good = rec.Param();
             LUMET_ANALYZE_PARAM plain{};  // zeroed padding, as a caller's {} gives it
             // dwSize claims the windowed size so that the size check passes and only the
             // signature check can fail. The expected text reports signature 0.
             plain.dwSize = sizeof(LUMET_ANALYZE_PARAM_W);
             plain.pwfx = good.pwfx;
             plain.pData = good.pData;
             plain.dwFrames = good.dwFrames;
             return api.AnalyzeDFT(reinterpret_cast<const LUMET_ANALYZE_PARAM_W*>(&plain));
         },
         LUMET_E_RECORD,
         "the request is not the record this entry point takes (signature 0, expected LUMET_PARAM_W_SIGNATURE)"},
        {"windowed record to the plain entry point",
         [&] {
             // The size field claims the plain record, but the signature is present; the plain
             // entry point must spot the signature and name the mix-up in its text.
             LUMET_ANALYZE_PARAM_W windowed{sizeof(LUMET_ANALYZE_PARAM), LUMET_PARAM_W_SIGNATURE, &rec.format,
                                            rec.bytes.data(), rec.frames, LUMET_WINDOW_HANN, 0, 0};
             return api.Analyze(reinterpret_cast<const LUMET_ANALYZE_PARAM*>(&windowed));
         },
         LUMET_E_RECORD,
         "the request is not the record this entry point takes (LUMET_ANALYZE_PARAM_W given to sndAnalyze; use "
         "sndAnalyzeDFT)"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels every failure in this iteration with the case name.
        SCOPED_TRACE(c.name);
        const int rc = c.call();
        EXPECT_EQ(rc, c.code);
        EXPECT_EQ(ErrorText(api, rc), c.text);
    }
}

TEST(LumetErrors, ErrorTextsFitTheCallersBuffer) {
    LUMET_API_OR_FAIL(api);
    char text[8];
    // The buffer is filled with 'x' first to show that a terminator is written. With 8 bytes, 7
    // characters of the text plus '\0' leave "the sam".
    std::memset(text, 'x', sizeof text);
    api.GetErrorString(LUMET_E_RATE, text, sizeof text);
    EXPECT_STREQ(text, "the sam");
    api.GetErrorString(LUMET_E_RATE, nullptr, 256);  // nothing to write into: no crash
    text[0] = 'x';
    // A buffer size of 0 must write nothing, not even a terminator, so text[0] stays 'x'.
    api.GetErrorString(LUMET_E_RATE, text, 0);
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(ErrorText(api, LUMET_OK), "success");
    // A code with no text of its own still gets a text that names its number.
    EXPECT_NE(ErrorText(api, 12345).find("12345"), std::string::npos);
}

TEST(LumetErrors, QueriesWithBadSelectorsOrRecordsGiveNoValue) {
    LUMET_API_OR_FAIL(api);
    const Recording rec = Record(44100, 16, {{{{1000.0, 0.5}}}});
    const LUMET_ANALYZE_PARAM param = rec.Param();
    ASSERT_EQ(api.Analyze(&param), LUMET_OK);
    // -1, 4 and 1000 are invalid channel selectors. Each value getter must return its no-value
    // marker, and the dB getter uses LUMET_DB_NO_VALUE.
    for (int bad : {-1, 4, 1000}) {
        const auto channel = static_cast<CHANNEL>(bad);
        EXPECT_EQ(api.GetBaseFreq(channel), LUMET_NO_VALUE);
        EXPECT_EQ(api.GetBasePower(channel), LUMET_NO_VALUE);
        EXPECT_EQ(api.GetTotalPower(channel), LUMET_NO_VALUE);
        EXPECT_EQ(api.GetTotalRMSPower(channel), LUMET_NO_VALUE);
        EXPECT_EQ(api.GetDBPower(channel), LUMET_DB_NO_VALUE);
        uint32_t bins = 0;
        // With a bad channel, the channel error is returned even though the output pointers are
        // null too.
        EXPECT_EQ(api.GetSpectrum(channel, nullptr, 0, &bins, nullptr), LUMET_E_CHANNEL);
        SNR snr = SnrRecord(bad);
        // GetSNR returns the dB no-value and reports the reason in the record's lStatus.
        EXPECT_EQ(api.GetSNR(&snr), LUMET_DB_NO_VALUE);
        EXPECT_EQ(snr.lStatus, LUMET_E_CHANNEL);
    }
    // An SNR record 8 bytes short of its size is refused like a bad channel.
    SNR wrongSize = SnrRecord(CHANNEL_MONO, sizeof(SNR) - 8);
    EXPECT_EQ(api.GetSNR(&wrongSize), LUMET_DB_NO_VALUE);
    EXPECT_EQ(api.GetSNR(nullptr), LUMET_DB_NO_VALUE);
    // With a valid channel, giving neither a buffer nor a bin-count pointer returns
    // LUMET_E_BUFFER.
    EXPECT_EQ(api.GetSpectrum(CHANNEL_MONO, nullptr, 0, nullptr, nullptr), LUMET_E_BUFFER);

    EXPECT_EQ(api.ContextAnalyze(nullptr, &param), LUMET_E_NULL_CONTEXT);
    LUMET_RESULT result = ResultRecord();
    EXPECT_EQ(api.ContextGetResult(nullptr, CHANNEL_MONO, &result), LUMET_E_NULL_CONTEXT);
    // With nowhere to store the new handle, CreateContext returns LUMET_E_BUFFER. The following
    // DestroyContext(nullptr) must simply return.
    EXPECT_EQ(api.CreateContext(nullptr), LUMET_E_BUFFER);
    api.DestroyContext(nullptr);
}

}  // namespace
}  // namespace lumet_test
