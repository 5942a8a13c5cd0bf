// The reference device's render clock and mixer: cursor rates, one-shot ends and
// what reaches the card's output.
#include <algorithm>
#include <cmath>

#include "kavra/core/timeline.h"
#include "kavra/reference/backend.h"
#include "support.h"
#include "sys/clock.h"

namespace {

using kt::Pcm;
using kt::Ref;

// Bytes the play cursor moves in about `ms` clock milliseconds, with the clock
// microseconds that surely passed between the two reads (lower and upper bound).
struct Movement {
    // Bytes the play cursor moved between the two reads, counting one wrap past the end of the
    // buffer.
    double bytes;
    // Clock time from the end of the first read to the start of the second; the cursor moved at
    // least this long, so it sets the lower bound.
    double minUs;
    // Clock time from before the first read to after the second; the cursor moved at most this
    // long, so it sets the upper bound.
    double maxUs;
};

// Brackets each cursor read with clock reads. Only one wrap is counted, so `ms` must stay under
// the buffer's play time. Example: size 705600, first 700000, second 170000 gives 705600 - 700000
// + 170000 = 175600 bytes.
Movement Measure(IKavraBuffer* buffer, DWORD size, std::uint32_t ms) {
    auto a = sys::Clock::Microseconds();
    DWORD first = kt::PlayCursor(buffer);
    auto b = sys::Clock::Microseconds();
    kt::Wait(ms);
    auto c = sys::Clock::Microseconds();
    DWORD second = kt::PlayCursor(buffer);
    auto d = sys::Clock::Microseconds();
    double moved = second >= first ? second - first : size - first + second;
    return {moved, static_cast<double>(c - b), static_cast<double>(d - a)};
}

// Allows 1 % under the rate over the shortest interval and 1 % over it over the longest. Example:
// 176400 bytes/s and minUs 1000000 need at least 174636 bytes.
void ExpectRate(const Movement& m, double bytesPerSecond) {
    EXPECT_GE(m.bytes, 0.99 * bytesPerSecond * m.minUs / 1e6);
    EXPECT_LE(m.bytes, 1.01 * bytesPerSecond * m.maxUs / 1e6);
}

TEST(Cursor, MovesAtTheFormatRateWithinOnePercent) {
    auto kavra = kt::Open();
    for (tWAVEFORMATEX f : {Pcm(1, 22050, 16), Pcm(2, 44100, 16), Pcm(1, 8000, 8), Pcm(2, 48000, 8)}) {
        SCOPED_TRACE(f.nSamplesPerSec);
        // Four seconds of audio, so the one-second measurement wraps at most once, as Measure
        // needs.
        const DWORD size = 4 * f.nAvgBytesPerSec;
        auto buffer = kt::Secondary(kavra.get(), 0, f, size);
        ASSERT_EQ(buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
        ExpectRate(Measure(buffer.get(), size, 1000), f.nAvgBytesPerSec);
        // The write cursor leads by a small gap and stays block-aligned.
        DWORD play = 0, write = 0;
        ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), KAVRA_OK);
        // Adding size before the modulo keeps the lead right when the write cursor has wrapped
        // past the end and the play cursor has not.
        DWORD lead = (write + size - play) % size;
        EXPECT_GT(lead, 0u);
        // A twentieth of the byte rate is 50 ms of audio.
        EXPECT_LT(lead, f.nAvgBytesPerSec / 20);
        EXPECT_EQ(play % f.nBlockAlign, 0u);
        EXPECT_EQ(write % f.nBlockAlign, 0u);
    }
}

TEST(Cursor, FollowsTheFrequencyRatio) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(1, 11025, 16);
    // Eight seconds at the format rate, so even at twice the rate one second of play wraps at most
    // once.
    const DWORD size = 8 * f.nAvgBytesPerSec;
    auto buffer = kt::Secondary(kavra.get(), KAVRABCAPS_CTRLFREQUENCY, f, size);
    ASSERT_EQ(buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    for (DWORD frequency : {22050u, 5000u, 0u}) {
        SCOPED_TRACE(frequency);
        ASSERT_EQ(buffer->SetFrequency(frequency), KAVRA_OK);
        // Frequency 0 must bring back the format's own rate. Bytes per second are frames per
        // second times nBlockAlign; for example 5000 × 2 = 10000.
        double rate = frequency ? frequency : f.nSamplesPerSec;
        ExpectRate(Measure(buffer.get(), size, 1000), rate * f.nBlockAlign);
    }
}

TEST(OneShot, StopsAtItsEndAndReportsTheCursorThere) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(2, 22050, 16);
    const DWORD size = 2 * f.nAvgBytesPerSec;  // two seconds
    auto buffer = kt::Secondary(kavra.get(), 0, f, size);
    ASSERT_EQ(buffer->Play(0, 0, 0), KAVRA_OK);
    kt::Wait(100);
    EXPECT_TRUE(kt::Status(buffer.get()) & KAVRABSTATUS_PLAYING);
    // 2100 ms in all passes the two-second end of the buffer, so a one-shot buffer has stopped by
    // now.
    kt::Wait(2000);
    EXPECT_FALSE(kt::Status(buffer.get()) & KAVRABSTATUS_PLAYING);
    DWORD play = 0, write = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), KAVRA_OK);
    // The cursors rest at the end (size), not wrapped back to 0.
    EXPECT_EQ(play, size);
    EXPECT_EQ(write, size);
    // Playing again starts from the beginning.
    ASSERT_EQ(buffer->Play(0, 0, 0), KAVRA_OK);
    kt::Wait(50);
    EXPECT_TRUE(kt::Status(buffer.get()) & KAVRABSTATUS_PLAYING);
    // 50 ms is far below one second, so a cursor under half the buffer shows play restarted from 0
    // rather than going on from the end.
    EXPECT_LT(kt::PlayCursor(buffer.get()), size / 2);
}

TEST(Stop, KeepsThePositionAndPlayResumesFromIt) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(1, 8000, 8);
    // 32000 bytes at 8000 bytes/s is four seconds, so no part of this test reaches the end.
    auto buffer = kt::Secondary(kavra.get(), 0, f, 32000);
    ASSERT_EQ(buffer->Play(0, 0, 0), KAVRA_OK);
    kt::Wait(200);
    ASSERT_EQ(buffer->Stop(), KAVRA_OK);
    DWORD stopped = kt::PlayCursor(buffer.get());
    // 200 ms at 8000 bytes/s is about 1600 bytes; 1000 leaves room for start-up delay.
    EXPECT_GT(stopped, 1000u);
    kt::Wait(100);
    EXPECT_EQ(kt::PlayCursor(buffer.get()), stopped);
    ASSERT_EQ(buffer->Play(0, 0, 0), KAVRA_OK);
    kt::Wait(100);
    // 100 ms more is about 800 bytes past the stop point; 400 allows slack while still proving
    // play resumed from there and did not restart.
    EXPECT_GT(kt::PlayCursor(buffer.get()), stopped + 400);
}

// The card's output from the moment the test starts.
class Output {
public:
    // OutputEnd is read once at construction, so only frames the card outputs afterwards are read.
    Output() : card_(kavra::reference::CardAt(0)), start_(card_->OutputEnd()) {}
    // Frames since the start, up to now.
    std::size_t Now() { return static_cast<std::size_t>(card_->OutputEnd() - start_); }
    // Reads every frame from the start up to now as interleaved stereo, two floats per frame.
    std::vector<float> Read() {
        std::size_t frames = Now();
        std::vector<float> out(2 * frames);
        card_->ReadOutput(start_, static_cast<std::uint32_t>(frames), out.data());
        return out;
    }

private:
    std::shared_ptr<kavra::reference::ReferenceCard> card_;
    std::uint64_t start_;
};

// Returns a frame index, or the frame count when all frames from `from` on are silent; callers
// compare with stereo.size() / 2 for that case.
std::size_t FirstNonZero(const std::vector<float>& stereo, std::size_t from) {
    for (std::size_t i = from; i < stereo.size() / 2; ++i) {
        if (stereo[2 * i] != 0.0f || stereo[2 * i + 1] != 0.0f) return i;
    }
    return stereo.size() / 2;
}

TEST(Mixer, TwoTonesMixToTheirSumWithinOneLsb) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(1, kavra::kMixRate, 16);
    const std::size_t frames = kavra::kMixRate / 2;
    auto toneA = kt::Tone(frames, 48, 9000), toneB = kt::Tone(frames, 109.3, 11000);
    auto a = kt::Secondary(kavra.get(), 0, f, static_cast<DWORD>(2 * frames));
    auto b = kt::Secondary(kavra.get(), 0, f, static_cast<DWORD>(2 * frames));
    kt::Fill16(a.get(), toneA, 1);
    kt::Fill16(b.get(), toneB, 1);
    Output output;
    ASSERT_EQ(a->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    ASSERT_EQ(b->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    kt::Wait(300);
    std::vector<float> out = output.Read();

    // Tone A starts at its peak, so the first sound is where it began; what is
    // left after taking A away starts where B began.
    const std::size_t startA = FirstNonZero(out, 0);
    ASSERT_LT(startA, out.size() / 4);
    // Removes tone A, scaled from 16-bit units to floats and repeating every `frames`, from both
    // channels, so the first sound left marks where B began.
    std::vector<float> rest(out);
    for (std::size_t i = startA; i < rest.size() / 2; ++i) {
        float value = toneA[(i - startA) % frames] / 32768.0f;
        rest[2 * i] -= value;
        rest[2 * i + 1] -= value;
    }
    const std::size_t startB = FirstNonZero(rest, startA);
    // At least 100 ms of output after B starts must be left to check.
    ASSERT_LT(startB + kavra::kMixRate / 10, out.size() / 2);
    std::size_t checked = 0;
    for (std::size_t i = startB; i < out.size() / 2; ++i, ++checked) {
        double expected = toneA[(i - startA) % frames] + toneB[(i - startB) % frames];
        ASSERT_NEAR(out[2 * i] * 32768.0, expected, 1.0) << "frame " << i;
        ASSERT_EQ(out[2 * i], out[2 * i + 1]);
    }
    EXPECT_GT(checked, kavra::kMixRate / 10);
}

// Counts sign changes of the left channel between neighbouring frames, so `count` frames give
// count - 1 comparisons.
int ZeroCrossings(const std::vector<float>& stereo, std::size_t from, std::size_t count) {
    int crossings = 0;
    for (std::size_t i = from + 1; i < from + count; ++i) {
        if ((stereo[2 * i - 2] < 0) != (stereo[2 * i] < 0)) ++crossings;
    }
    return crossings;
}

TEST(Mixer, ResamplingKeepsThePitchAndFollowsTheFrequency) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(1, 8000, 16);
    auto buffer = kt::Secondary(kavra.get(), KAVRABCAPS_CTRLFREQUENCY, f, 16000);
    kt::Fill16(buffer.get(), kt::Tone(8000, 8.0, 12000), 1);  // 1 kHz at 8 kHz
    Output output;
    ASSERT_EQ(buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    kt::Wait(200);
    // Frames up to `before` were mixed at the old rate and frames from `after` on at the new one;
    // the call sits between the two reads.
    const std::size_t before = output.Now();
    ASSERT_EQ(buffer->SetFrequency(16000), KAVRA_OK);  // now 2 kHz
    const std::size_t after = output.Now();
    kt::Wait(200);
    std::vector<float> out = output.Read();
    // 50 ms windows inside each part: 1 kHz gives 100 crossings, 2 kHz 200.
    const std::size_t window = kavra::kMixRate / 20;
    // The first window must lie after the sound starts and before the change.
    ASSERT_GE(before, FirstNonZero(out, 0) + window);
    ASSERT_GE(out.size() / 2, after + 3 * window);
    EXPECT_NEAR(ZeroCrossings(out, before - window, window), 100, 2);
    EXPECT_NEAR(ZeroCrossings(out, after + window, window), 200, 2);
}

// Mean level of one channel over frames [from, from + count).
double Level(const std::vector<float>& stereo, int channel, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += stereo[2 * i + channel];
    return sum / count;
}

TEST(Mixer, VolumeAndPanAttenuateInHundredthsOfADecibel) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(1, 22050, 16);
    // 4410 bytes of 16-bit mono are 2205 samples, a tenth of a second at 22050 Hz.
    auto buffer = kt::Secondary(kavra.get(), KAVRABCAPS_CTRLVOLUME | KAVRABCAPS_CTRLPAN, f, 4410);
    // 16384 / 32768 = 0.5, so the mean level of each channel equals its gain times 0.5.
    kt::Fill16(buffer.get(), std::vector<std::int16_t>(2205, 16384), 1);  // a steady half scale
    struct Case {
        LONG volume, pan;
        double left, right;
    };
    // -600 is -6 dB, 10^(-6/20) ≈ 0.50119. Pan 2000 lowers the left by 20 dB to 0.1 × 0.5 = 0.05.
    // Pan -10000 silences the right, and volume -10000 silences both.
    for (const Case& c : {Case{0, 0, 0.5, 0.5}, Case{-600, 0, 0.5 * 0.50119, 0.5 * 0.50119},
                          Case{0, 2000, 0.05, 0.5}, Case{0, -10000, 0.5, 0.0}, Case{-10000, 0, 0.0, 0.0}}) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        ASSERT_EQ(buffer->SetVolume(c.volume), KAVRA_OK);
        ASSERT_EQ(buffer->SetPan(c.pan), KAVRA_OK);
        Output output;
        ASSERT_EQ(buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
        kt::Wait(100);
        ASSERT_EQ(buffer->Stop(), KAVRA_OK);
        std::vector<float> out = output.Read();
        std::size_t start = FirstNonZero(out, 0);
        // The level is averaged over 25 ms of mixed frames from the first sound.
        std::size_t count = kavra::kMixRate / 40;
        if (c.left == 0 && c.right == 0) {
            // With both channels silent, FirstNonZero finds nothing and returns the frame count.
            EXPECT_EQ(start, out.size() / 2);
            continue;
        }
        ASSERT_LT(start + count, out.size() / 2);
        EXPECT_NEAR(Level(out, 0, start, count), c.left, 0.001);
        EXPECT_NEAR(Level(out, 1, start, count), c.right, 0.001);
    }
}

}  // namespace
