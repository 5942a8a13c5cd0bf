// Pieces of the library that its entry points cannot show from outside.
#include "lumet/src/analysis.h"
#include "lumet/src/display/environment.h"
#include "lumet/src/display/plot_picture.h"
#include "lumet/src/fft_plans.h"
#include "lumet/src/request.h"
#include "tests/lumet/signal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumet {
namespace {

using lumet_test::Encode;
using lumet_test::PcmFormat;
using lumet_test::Synthesize;

// Keeps a recording's format and sample bytes in one object together with the request parsed from
// them.
struct Prepared {
    LUMET_WAVEFORMAT format;
    std::vector<unsigned char> bytes;
    Request request;
};

// Builds a mono 16-bit tone at amplitude 0.5 and parses it. The test fails if parsing does not
// return LUMET_OK.
Prepared Tone(uint32_t rate, uint32_t frames, double frequency) {
    Prepared p{PcmFormat(rate, 1, 16), Encode({Synthesize({{{frequency, 0.5}}}, rate, frames)}, 16), {}};
    // The fields are size, format, data, frames, and the two reserved fields, which are set to 0.
    LUMET_ANALYZE_PARAM param{sizeof param, &p.format, p.bytes.data(), frames, 0, 0};
    EXPECT_EQ(ParseRequest(&param, &p.request), LUMET_OK);
    return p;
}

// After the first analysis of a length nothing is planned again, whatever the analyzer.
TEST(LumetPlans, OnePlanPerLengthSharedByAnalyzers) {
    // Clearing the cache drops lengths planned by earlier tests. Plan counts are compared against
    // a baseline taken afterwards rather than against zero.
    PlanCache::Instance().Clear();
    const std::size_t before = PlanCache::Instance().PlansMade();
    Prepared a = Tone(48000, 24000, 1000.0), b = Tone(48000, 12345, 1000.0);
    Analyzer first, second;
    Analysis out;
    first.Run(a.request, &out);
    // The first 24000-frame run makes one plan, and repeated runs by either analyzer reuse it. The
    // 12345-frame run adds a second plan, and returning to 24000 frames makes none.
    EXPECT_EQ(PlanCache::Instance().PlansMade(), before + 1);
    first.Run(a.request, &out);
    second.Run(a.request, &out);
    EXPECT_EQ(PlanCache::Instance().PlansMade(), before + 1);
    second.Run(b.request, &out);
    first.Run(a.request, &out);
    EXPECT_EQ(PlanCache::Instance().PlansMade(), before + 2);
    // out holds the result of the last run, which is the 24000-frame tone at 1000 Hz.
    EXPECT_NEAR(out.figures[0].baseFreq, 1000.0, 0.1);
}

TEST(LumetPlans, CacheKeepsABoundedNumberOfLengths) {
    PlanCache& cache = PlanCache::Instance();
    cache.Clear();
    const std::size_t before = cache.PlansMade();
    auto held = cache.Get(1000);
    // Asking for kCapacity more lengths, 2000 to 2000 + kCapacity - 1, brings the total to 1 +
    // kCapacity plans.
    for (uint32_t n = 2000; n < 2000 + PlanCache::kCapacity; ++n) cache.Get(n);
    EXPECT_EQ(cache.PlansMade(), before + 1 + PlanCache::kCapacity);
    // 1000 was evicted (its holder still has it) and is made anew; the newest is still there.
    EXPECT_NE(cache.Get(1000), held);
    // Asking again for the newest length adds no plan, so the count rises only by the one remake
    // of 1000.
    cache.Get(2000 + PlanCache::kCapacity - 1);
    EXPECT_EQ(cache.PlansMade(), before + 2 + PlanCache::kCapacity);
    // The evicted plan stays usable through held and still reports length 1000.
    EXPECT_EQ(held->Length(), 1000u);
}

struct HeadlessCase {
    DisplayEnvironment environment;
    bool headless;
};

TEST(LumetDisplay, HeadlessSessionsAreRecognised) {
    // Fields are platform, X display and Wayland display. An offscreen or minimal platform, even
    // with options after a colon, is headless whatever displays exist. An empty or xcb platform
    // with no display is headless. A display with no such platform is not headless, and minimalegl
    // with a display is not either, so minimal is not matched as a prefix.
    const HeadlessCase cases[] = {
        {{"offscreen", ":0", ""}, true},
        {{"minimal", "", "wayland-0"}, true},
        {{"offscreen:fontengine=freetype", ":0", ""}, true},
        {{"", "", ""}, true},
        {{"xcb", "", ""}, true},
        {{"", ":0", ""}, false},
        {{"", "", "wayland-0"}, false},
        {{"wayland;xcb", "", "wayland-0"}, false},
        {{"minimalegl", ":0", ""}, false},
    };
    for (const HeadlessCase& c : cases)
        EXPECT_EQ(IsHeadless(c.environment), c.headless)
            << "'" << c.environment.qpaPlatform << "' '" << c.environment.display << "' '"
            << c.environment.waylandDisplay << "'";
}

TEST(LumetDisplay, DefaultPictureDirectories) {
    using V = std::vector<std::string>;
    // The first directory returned is the binary's own. The second is the state directory plus
    // sorrel when that path is absolute, otherwise home plus .local/state/sorrel. With no binary
    // directory and neither state nor home, the list is empty.
    EXPECT_EQ(DefaultLogDirectories("/opt/s/bin", "/state", "/home/u"), (V{"/opt/s/bin", "/state/sorrel"}));
    EXPECT_EQ(DefaultLogDirectories("/opt/s/bin", nullptr, "/home/u"), (V{"/opt/s/bin", "/home/u/.local/state/sorrel"}));
    EXPECT_EQ(DefaultLogDirectories("/opt/s/bin", "relative", "/home/u"), (V{"/opt/s/bin", "/home/u/.local/state/sorrel"}));
    EXPECT_EQ(DefaultLogDirectories("", nullptr, nullptr), V{});
}

TEST(LumetPicture, FrequencyAxisTicksAndLabels) {
    // Ticks follow 1-2-5 steps in each decade within the range. A range of 2..4 gives only 2, and
    // a lower bound of 0 gives no ticks.
    EXPECT_EQ(FrequencyTicks(10.0, 24000.0),
              (std::vector<double>{10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000}));
    EXPECT_EQ(FrequencyTicks(2.0, 4.0), (std::vector<double>{2}));
    EXPECT_TRUE(FrequencyTicks(0.0, 100.0).empty());
    EXPECT_EQ(FrequencyLabel(50), "50");
    EXPECT_EQ(FrequencyLabel(2000), "2k");
    EXPECT_EQ(FrequencyLabel(50000), "50k");
    SpectrumSnapshot s;
    s.binWidth = 2.0;
    // The lowest shown frequency is 10 Hz for bins of 2 Hz and 10.77 Hz, and 20 Hz for 43 Hz bins.
    EXPECT_EQ(LowestShownFrequency(s), 10.0);
    s.binWidth = 10.77;
    EXPECT_EQ(LowestShownFrequency(s), 10.0);
    s.binWidth = 43.0;
    EXPECT_EQ(LowestShownFrequency(s), 20.0);
}

TEST(LumetPicture, ColumnsKeepNarrowPeaksOnTheLogAxis) {
    // 1 Hz bins to 24 kHz, a one-bin peak at 15 kHz where hundreds of bins share a column.
    std::vector<float> levels(24001, -120.0f);
    levels[15000] = -6.0f;
    // Makes 400 columns spread on a log scale from 10 Hz to 24 kHz over bins 1 Hz wide.
    const std::vector<float> columns = ColumnLevels(levels, 1.0, 10.0, 24000.0, 400);
    ASSERT_EQ(columns.size(), 400u);
    // The peak's column is 400 · ln(1500) / ln(2400) ≈ 400 × 0.9396 ≈ 375.8, which truncates to
    // 375.
    const int column = static_cast<int>(400 * std::log(15000.0 / 10.0) / std::log(24000.0 / 10.0));
    EXPECT_EQ(columns[column], -6.0f);
    EXPECT_EQ(*std::max_element(columns.begin(), columns.end()), -6.0f);
    // The peak must fill exactly one column, neither lost nor spread into its neighbours.
    EXPECT_EQ(std::count(columns.begin(), columns.end(), -6.0f), 1);

    // Where bins are wider than columns, the level is interpolated between them.
    std::vector<float> ramp = {0.0f, -10.0f, -20.0f, -30.0f};
    // Four bins 100 Hz wide cover 100 to 300 Hz across 50 columns. The levels must fall steadily
    // from about -10 to about -20.
    const std::vector<float> wide = ColumnLevels(ramp, 100.0, 100.0, 300.0, 50);
    for (std::size_t i = 1; i < wide.size(); ++i) EXPECT_LE(wide[i], wide[i - 1]);
    EXPECT_GT(wide.front(), -11.0f);
    EXPECT_LT(wide.back(), -19.0f);
}

// The picture shows the trace and marks the base frequency in the channel's colour.
TEST(LumetPicture, RenderedPictureMarksTheBaseFrequency) {
    Prepared p = Tone(48000, 24000, 1000.0);
    Analyzer analyzer;
    Analysis analysis;
    analyzer.Run(p.request, &analysis);
    SpectrumSnapshot snapshot;
    snapshot.rate = 48000;
    snapshot.frames = 24000;
    snapshot.bitsPerSample = 16;
    snapshot.binWidth = analysis.BinWidth();
    SpectrumTrace trace;
    trace.name = "Mono";
    for (double power : analysis.power[0])
        trace.levels.push_back(static_cast<float>(20.0 * std::log10(std::max(1e-10, 2.0 * std::sqrt(power) / (12000.0 * 32767.0)))));
    trace.baseFreq = analysis.figures[0].baseFreq;
    snapshot.traces.push_back(trace);

    const QImage image = RenderSpectrum(snapshot, QSize(960, 540), TextStyle::Bitmap);
    ASSERT_EQ(image.size(), QSize(960, 540));
    // Count trace-blue pixels per column: the marker column is blue from top to bottom.
    auto isBlue = [](QRgb c) { return qBlue(c) > 150 && qRed(c) < 120 && qGreen(c) < 160; };
    int bestColumn = -1, bestCount = 0;
    for (int x = 0; x < image.width(); ++x) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) count += isBlue(image.pixel(x, y));
        // Only a strictly higher count replaces the best, so the first column with the most blue
        // pixels wins.
        if (count > bestCount) bestCount = count, bestColumn = x;
    }
    // Plot from x = 58 to 942 on a log axis from 10 Hz to 24 kHz.
    const double expected = 58 + (942 - 58) * std::log(1000.0 / 10.0) / std::log(24000.0 / 10.0);
    EXPECT_NEAR(bestColumn, expected, 2.0);
    // The marker column must hold more than 150 of its 540 pixels in blue.
    EXPECT_GT(bestCount, 150);
}

}  // namespace
}  // namespace lumet
