// Threads analysing at once never see each other's results, and planning new lengths
// from several threads at once is safe.
#include "tests/lumet/lumet_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace lumet_test {
namespace {

// Each thread's tone: its own frequency and level, so a mix-up shows in either.
Recording ThreadTone(int index, uint32_t frames = 0) {
    return Record(48000, 16, {{{{500.0 + 700.0 * index, 0.1 + 0.1 * index}}}}, frames);
}

// Four threads each analyse their own tone 40 times through the global entry points and read the
// result back after yielding. A reading more than 1 Hz or 0.05 dB away from the thread's own tone
// counts as a mismatch, and so does a failed analysis.
TEST(LumetThreads, EachThreadQueriesItsOwnLastAnalysis) {
    LUMET_API_OR_FAIL(api);
    constexpr int kThreads = 4;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value so that each lambda keeps its own index. The other variables are
        // shared by reference, which is why the counter is atomic.
        threads.emplace_back([&, t] {
            const Recording rec = ThreadTone(t);
            const LUMET_ANALYZE_PARAM param = rec.Param();
            for (int i = 0; i < 40; ++i) {
                if (api.Analyze(&param) != LUMET_OK) ++mismatches;
                std::this_thread::yield();  // let the others analyse in between
                // Tones are 700 Hz apart, so reading another thread's result fails this check. The
                // level check on the next line uses 20·log10 of the amplitude; for thread 1 that
                // is 20·log10(0.2) ≈ -13.98 dB.
                if (std::fabs(api.GetBaseFreq(CHANNEL_MONO) - (500.0 + 700.0 * t)) > 1.0) ++mismatches;
                if (std::fabs(api.GetDBPower(CHANNEL_MONO) - 20.0 * std::log10(0.1 + 0.1 * t)) > 0.05) ++mismatches;
            }
        });
    }
    // Every thread is joined before the counter is read, so all of their increments are counted.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// One context shared by writers and readers: every reading belongs to one whole analysis.
TEST(LumetThreads, SharedContextNeverAnswersWithAHalfWrittenAnalysis) {
    LUMET_API_OR_FAIL(api);
    LUMET_CONTEXT* context = nullptr;
    // One context is shared by all three threads and destroyed only after all of them have joined.
    ASSERT_EQ(api.CreateContext(&context), LUMET_OK);
    const Recording first = ThreadTone(0);
    const LUMET_ANALYZE_PARAM seed = first.Param();
    // Seeding with tone 0 gives the reader a whole analysis from its very first query. Because of
    // this, a failed ContextGetResult counts as torn and is never just an empty context.
    ASSERT_EQ(api.ContextAnalyze(context, &seed), LUMET_OK);

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    // The two writers use tones 1 and 2 (1200 Hz at 0.2 and 1900 Hz at 0.3). Together with the
    // seed, only indices 0 to 2 are valid readings.
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            const Recording rec = ThreadTone(t + 1);
            const LUMET_ANALYZE_PARAM param = rec.Param();
            for (int i = 0; i < 40; ++i)
                if (api.ContextAnalyze(context, &param) != LUMET_OK) ++torn;
        });
    }
    // The reader is pushed after both writers, which is why it is threads[2] in the joins below.
    threads.emplace_back([&] {
        while (!done) {
            LUMET_RESULT result = ResultRecord();
            if (api.ContextGetResult(context, CHANNEL_MONO, &result) != LUMET_OK) {
                ++torn;
                continue;
            }
            // Frequency and level must name the same tone.
            const int index = static_cast<int>(std::lround((result.dBaseFreq - 500.0) / 700.0));
            if (index < 0 || index > 2 || std::fabs(result.dDBPower - 20.0 * std::log10(0.1 + 0.1 * index)) > 0.05)
                ++torn;
        }
    });
    // The writers are joined before done is set, so the reader keeps querying for as long as any
    // write can happen.
    threads[0].join();
    threads[1].join();
    done = true;
    threads[2].join();
    api.DestroyContext(context);
    EXPECT_EQ(torn.load(), 0);
}

TEST(LumetThreads, NewLengthsPlannedFromManyThreadsAtOnce) {
    LUMET_API_OR_FAIL(api);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 6; ++i) {
                // Lengths no other test uses, shared between pairs of threads.
                const uint32_t frames = 3001 + 2 * i + 100 * (t % 2);
                const Recording rec = ThreadTone(t, frames);
                const LUMET_ANALYZE_PARAM param = rec.Param();
                if (api.Analyze(&param) != LUMET_OK) ++failures;
                if (std::fabs(api.GetBaseFreq(CHANNEL_MONO) - (500.0 + 700.0 * t)) > 2.0) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(LumetThreads, PicturesFromTwoThreadsAtOnceAreKeptApart) {
    LUMET_API_OR_FAIL(api);
    // The offscreen Qt platform is set for the whole process so that ShowData can draw without a
    // display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TempDirectory directory;
    ASSERT_EQ(api.SetLogDirectory(directory.Path().c_str()), LUMET_OK);
    std::vector<std::string> paths(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            const Recording rec = ThreadTone(t);
            const LUMET_ANALYZE_PARAM param = rec.Param();
            // The path starts empty, so any failing call leaves paths[t] empty and the checks
            // below fail.
            char path[4096] = "";
            if (api.Analyze(&param) == LUMET_OK && api.ShowData(nullptr) == LUMET_OK &&
                api.GetShowDataPath(path, sizeof path) == LUMET_OK)
                paths[t] = path;
        });
    }
    for (auto& thread : threads) thread.join();
    // Passing nullptr resets the log directory before the temporary directory goes out of scope.
    api.SetLogDirectory(nullptr);
    EXPECT_FALSE(paths[0].empty());
    EXPECT_FALSE(paths[1].empty());
    // Different paths show that neither picture was written over the other.
    EXPECT_NE(paths[0], paths[1]);
}

}  // namespace
}  // namespace lumet_test
