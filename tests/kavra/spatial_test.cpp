// The 3D listener and 3D buffers: exact read-back, validation, deferred settings,
// and what they do to the sound.
#include <cmath>
#include <cstring>

#include "kavra/core/timeline.h"
#include "kavra/reference/backend.h"
#include "support.h"
#include "sys/clock.h"

namespace {

using kt::Pcm;
using kt::Ref;

// Compares raw bytes rather than float values, so a read-back counts as exact only when the whole
// struct matches bit for bit: -0.0f would not equal 0.0f, and a NaN matches only an identical NaN.
bool Same(const TARNVECTOR& a, const TARNVECTOR& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A device with a 3D primary buffer, its listener and one 3D buffer.
struct Scene {
    // Members initialise in declaration order: the device, then a primary buffer with the 3D
    // control, then the listener queried from that primary. Reordering them would query the
    // listener before its buffer exists.
    Ref<IKavra> kavra = kt::Open();
    Ref<IKavraBuffer> primary = kt::Primary(kavra.get(), KAVRABCAPS_CTRL3D);
    Ref<IKavra3DListener> listener = kt::Query<IKavra3DListener>(primary.get(), IID_IKavra3DListener);
    // Mono 22050 Hz 16-bit gives nBlockAlign 2 and nAvgBytesPerSec 44100, so a buffer of
    // nAvgBytesPerSec bytes holds one second.
    tWAVEFORMATEX format = Pcm(1, 22050, 16);
    Ref<IKavraBuffer> buffer;
    Ref<IKavra3DBuffer> source;

    // The body runs after every member initialiser, so kavra and format are ready here. flags lets
    // a test drop the 3D control, and algorithm ends up in the buffer description's
    // guid3DAlgorithm.
    explicit Scene(DWORD flags = KAVRABCAPS_CTRL3D, const GUID& algorithm = GUID_NULL) {
        buffer = kt::Secondary(kavra.get(), flags, format, format.nAvgBytesPerSec, algorithm);
        source = kt::Query<IKavra3DBuffer>(buffer.get(), IID_IKavra3DBuffer);
    }
};

TEST(Listener, EveryParameterReadsBackExactly) {
    Scene s;
    IKavra3DListener* l = s.listener.get();
    TARNVECTOR v{}, front{}, top{};
    // Values span tiny, negative and very large magnitudes; Same demands bitwise equality, so any
    // rounding or clamping on the way through would fail.
    ASSERT_EQ(l->SetPosition(0.1f, -3.7e5f, 65534.0f, KAVRA3D_IMMEDIATE), KAVRA_OK);
    ASSERT_EQ(l->GetPosition(&v), KAVRA_OK);
    EXPECT_TRUE(Same(v, TARNVECTOR{0.1f, -3.7e5f, 65534.0f}));
    ASSERT_EQ(l->SetVelocity(-1e-7f, 2.5f, 1e9f, KAVRA3D_IMMEDIATE), KAVRA_OK);
    ASSERT_EQ(l->GetVelocity(&v), KAVRA_OK);
    EXPECT_TRUE(Same(v, TARNVECTOR{-1e-7f, 2.5f, 1e9f}));
    // Orientation is kept as given, not normalised.
    ASSERT_EQ(l->SetOrientation(0, 0, 3.3f, 0, 7, 0.25f, KAVRA3D_IMMEDIATE), KAVRA_OK);
    ASSERT_EQ(l->GetOrientation(&front, &top), KAVRA_OK);
    EXPECT_TRUE(Same(front, TARNVECTOR{0, 0, 3.3f}));
    EXPECT_TRUE(Same(top, TARNVECTOR{0, 7, 0.25f}));
    // Starts at -1, outside every accepted range, so a Get that wrote nothing cannot pass. The
    // loop includes 0 and 10, the ends of the range that the next test shows is enforced for
    // rolloff and Doppler.
    float factor = -1;
    for (float value : {0.0f, 1.0f, 9.0f, 10.0f}) {
        ASSERT_EQ(l->SetRolloffFactor(value, KAVRA3D_IMMEDIATE), KAVRA_OK);
        ASSERT_EQ(l->GetRolloffFactor(&factor), KAVRA_OK);
        EXPECT_EQ(factor, value);
        ASSERT_EQ(l->SetDopplerFactor(value, KAVRA3D_IMMEDIATE), KAVRA_OK);
        ASSERT_EQ(l->GetDopplerFactor(&factor), KAVRA_OK);
        EXPECT_EQ(factor, value);
    }
    // This is the smallest normal float, just above the zero distance factor that the next test
    // shows is refused.
    ASSERT_EQ(l->SetDistanceFactor(1.1754944e-38f, KAVRA3D_IMMEDIATE), KAVRA_OK);
    ASSERT_EQ(l->GetDistanceFactor(&factor), KAVRA_OK);
    EXPECT_EQ(factor, 1.1754944e-38f);

    // The round trip is compared with memcmp, so every field, dwSize included, must come back byte
    // for byte. Front (0.6, 0, 0.8) is a unit vector at right angles to top (0, 1, 0).
    KAVRA3DLISTENER all{};
    all.dwSize = sizeof all;
    all.vPosition = {1, 2, 3};
    all.vVelocity = {-4, 5, -6};
    all.vOrientFront = {0.6f, 0, 0.8f};
    all.vOrientTop = {0, 1, 0};
    all.flDistanceFactor = 3.5f;
    all.flRolloffFactor = 2.25f;
    all.flDopplerFactor = 0.125f;
    ASSERT_EQ(l->SetAllParameters(&all, KAVRA3D_IMMEDIATE), KAVRA_OK);
    KAVRA3DLISTENER back{};
    back.dwSize = sizeof back;
    ASSERT_EQ(l->GetAllParameters(&back), KAVRA_OK);
    EXPECT_EQ(std::memcmp(&all, &back, sizeof all), 0);
}

TEST(Listener, InvalidValuesFailAndChangeNothing) {
    Scene s;
    IKavra3DListener* l = s.listener.get();
    // A known orientation is set first, front (1,0,0) and top (0,0,1), so the reads below can show
    // that none of the failing calls changed it.
    ASSERT_EQ(l->SetOrientation(1, 0, 0, 0, 0, 1, KAVRA3D_IMMEDIATE), KAVRA_OK);
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        HRESULT hr;
    };
    // Each call runs while the array is initialised, in order, and only its result is kept; the
    // checks come after all of them. The one deferred case checks that validation happens at the
    // Set call and not at commit.
    const Case cases[] = {
        {"front zero", l->SetOrientation(0, 0, 0, 1, 0, 0, KAVRA3D_IMMEDIATE)},
        {"top zero", l->SetOrientation(1, 0, 0, 0, 0, 0, KAVRA3D_IMMEDIATE)},
        {"front parallel to top", l->SetOrientation(1, 0, 0, 1, 0, 0, KAVRA3D_IMMEDIATE)},
        {"front opposite to top", l->SetOrientation(0, 2, 0, 0, -1, 0, KAVRA3D_DEFERRED)},
        {"rolloff above 10", l->SetRolloffFactor(10.5f, KAVRA3D_IMMEDIATE)},
        {"negative rolloff", l->SetRolloffFactor(-1, KAVRA3D_IMMEDIATE)},
        {"doppler above 10", l->SetDopplerFactor(11, KAVRA3D_IMMEDIATE)},
        {"zero distance factor", l->SetDistanceFactor(0, KAVRA3D_IMMEDIATE)},
        {"position not a number", l->SetPosition(nan, 0, 0, KAVRA3D_IMMEDIATE)},
        {"apply flag 2", l->SetPosition(1, 1, 1, 2)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.hr, KAVRAERR_INVALIDPARAM) << c.name;
    // Commit so anything the deferred case had wrongly queued would now appear in the reads below.
    ASSERT_EQ(l->CommitDeferredSettings(), KAVRA_OK);
    TARNVECTOR front{}, top{}, position{};
    ASSERT_EQ(l->GetOrientation(&front, &top), KAVRA_OK);
    EXPECT_TRUE(Same(front, TARNVECTOR{1, 0, 0}));
    EXPECT_TRUE(Same(top, TARNVECTOR{0, 0, 1}));
    ASSERT_EQ(l->GetPosition(&position), KAVRA_OK);
    // Still the starting origin and the default rolloff 1.0, because the NaN, flag-2, 10.5 and -1
    // calls were all refused.
    EXPECT_TRUE(Same(position, TARNVECTOR{0, 0, 0}));
    float rolloff = 0;
    ASSERT_EQ(l->GetRolloffFactor(&rolloff), KAVRA_OK);
    EXPECT_EQ(rolloff, 1.0f);
}

TEST(Source, EveryParameterReadsBackAndInvalidOnesFail) {
    Scene s;
    IKavra3DBuffer* b = s.source.get();
    // 0/1 and 359/360 are the edge pairs that are accepted; the failing cases below show that
    // inside may not exceed outside and outside may not pass 360.
    ASSERT_EQ(b->SetConeAngles(0, 1, KAVRA3D_IMMEDIATE), KAVRA_OK);
    ASSERT_EQ(b->SetConeAngles(359, 360, KAVRA3D_IMMEDIATE), KAVRA_OK);
    DWORD inside = 0, outside = 0;
    ASSERT_EQ(b->GetConeAngles(&inside, &outside), KAVRA_OK);
    EXPECT_EQ(inside, 359u);
    EXPECT_EQ(outside, 360u);
    // The range runs from -10000 to 0. back starts at 1, which is just outside it, so a Get that
    // wrote nothing is caught.
    for (LONG volume : {-10000, -9999, -1, 0}) {
        ASSERT_EQ(b->SetConeOutsideVolume(volume, KAVRA3D_IMMEDIATE), KAVRA_OK);
        LONG back = 1;
        ASSERT_EQ(b->GetConeOutsideVolume(&back), KAVRA_OK);
        EXPECT_EQ(back, volume);
    }
    ASSERT_EQ(b->SetConeOrientation(65534, 3, 0.5f, KAVRA3D_IMMEDIATE), KAVRA_OK);
    ASSERT_EQ(b->SetPosition(-2, 0.01f, 1e6f, KAVRA3D_IMMEDIATE), KAVRA_OK);
    ASSERT_EQ(b->SetVelocity(7, 8, 9, KAVRA3D_IMMEDIATE), KAVRA_OK);
    ASSERT_EQ(b->SetMinDistance(0.01f, KAVRA3D_IMMEDIATE), KAVRA_OK);
    ASSERT_EQ(b->SetMaxDistance(20, KAVRA3D_IMMEDIATE), KAVRA_OK);
    ASSERT_EQ(b->SetMode(KAVRA3DMODE_HEADRELATIVE, KAVRA3D_IMMEDIATE), KAVRA_OK);
    TARNVECTOR v{};
    ASSERT_EQ(b->GetConeOrientation(&v), KAVRA_OK);
    EXPECT_TRUE(Same(v, TARNVECTOR{65534, 3, 0.5f}));
    ASSERT_EQ(b->GetPosition(&v), KAVRA_OK);
    EXPECT_TRUE(Same(v, TARNVECTOR{-2, 0.01f, 1e6f}));
    ASSERT_EQ(b->GetVelocity(&v), KAVRA_OK);
    EXPECT_TRUE(Same(v, TARNVECTOR{7, 8, 9}));
    float d = 0;
    ASSERT_EQ(b->GetMinDistance(&d), KAVRA_OK);
    EXPECT_EQ(d, 0.01f);
    ASSERT_EQ(b->GetMaxDistance(&d), KAVRA_OK);
    EXPECT_EQ(d, 20.0f);
    // 9 is not a mode value, so a Get that left it untouched fails.
    DWORD mode = 9;
    ASSERT_EQ(b->GetMode(&mode), KAVRA_OK);
    EXPECT_EQ(mode, DWORD{KAVRA3DMODE_HEADRELATIVE});

    // A snapshot of every parameter, so the failing calls below can be shown to have changed
    // nothing.
    KAVRA3DBUFFER before{};
    before.dwSize = sizeof before;
    ASSERT_EQ(b->GetAllParameters(&before), KAVRA_OK);
    struct Case {
        const char* name;
        HRESULT hr;
    };
    const Case cases[] = {
        {"inside above outside", b->SetConeAngles(30, 20, KAVRA3D_IMMEDIATE)},
        {"angle above 360", b->SetConeAngles(0, 361, KAVRA3D_IMMEDIATE)},
        {"outside volume below silence", b->SetConeOutsideVolume(-10001, KAVRA3D_IMMEDIATE)},
        {"outside volume above 0", b->SetConeOutsideVolume(1, KAVRA3D_DEFERRED)},
        {"negative minimum distance", b->SetMinDistance(-1, KAVRA3D_IMMEDIATE)},
        {"zero minimum distance", b->SetMinDistance(0, KAVRA3D_IMMEDIATE)},
        {"negative maximum distance", b->SetMaxDistance(-0.5f, KAVRA3D_IMMEDIATE)},
        {"unknown mode", b->SetMode(3, KAVRA3D_IMMEDIATE)},
        {"zero cone orientation", b->SetConeOrientation(0, 0, 0, KAVRA3D_IMMEDIATE)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.hr, KAVRAERR_INVALIDPARAM) << c.name;
    // Commit is called on the listener, which also applies deferred buffer settings, as the
    // Deferred test shows. A wrongly queued outside volume of 1 would therefore show up in the
    // comparison.
    ASSERT_EQ(s.listener->CommitDeferredSettings(), KAVRA_OK);
    KAVRA3DBUFFER after{};
    after.dwSize = sizeof after;
    ASSERT_EQ(b->GetAllParameters(&after), KAVRA_OK);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST(Deferred, SettingsTakeEffectAtCommitForListenerAndBuffers) {
    Scene s;
    ASSERT_EQ(s.listener->SetPosition(1, 2, 3, KAVRA3D_DEFERRED), KAVRA_OK);
    ASSERT_EQ(s.source->SetPosition(4, 5, 6, KAVRA3D_DEFERRED), KAVRA_OK);
    ASSERT_EQ(s.source->SetMaxDistance(50, KAVRA3D_DEFERRED), KAVRA_OK);
    // An immediate call between the deferred ones checks that the commit does not replay older
    // state over it.
    ASSERT_EQ(s.source->SetVelocity(1, 1, 1, KAVRA3D_IMMEDIATE), KAVRA_OK);
    TARNVECTOR v{};
    float d = 0;
    // Before the commit the Gets report the applied state (the origin), not the pending values.
    ASSERT_EQ(s.listener->GetPosition(&v), KAVRA_OK);
    EXPECT_TRUE(Same(v, TARNVECTOR{0, 0, 0}));
    ASSERT_EQ(s.source->GetPosition(&v), KAVRA_OK);
    EXPECT_TRUE(Same(v, TARNVECTOR{0, 0, 0}));
    // One commit through the listener applies both the listener's and the buffer's pending
    // settings.
    ASSERT_EQ(s.listener->CommitDeferredSettings(), KAVRA_OK);
    ASSERT_EQ(s.listener->GetPosition(&v), KAVRA_OK);
    EXPECT_TRUE(Same(v, TARNVECTOR{1, 2, 3}));
    ASSERT_EQ(s.source->GetPosition(&v), KAVRA_OK);
    EXPECT_TRUE(Same(v, TARNVECTOR{4, 5, 6}));
    ASSERT_EQ(s.source->GetMaxDistance(&d), KAVRA_OK);
    EXPECT_EQ(d, 50.0f);
    // The immediate change was not undone by the commit.
    ASSERT_EQ(s.source->GetVelocity(&v), KAVRA_OK);
    EXPECT_TRUE(Same(v, TARNVECTOR{1, 1, 1}));
}

// Without KAVRABCAPS_CTRL3D no 3D interface is offered, and a secondary buffer never offers a
// listener. out must stay null after each refusal. 800 bytes is 0.1 s of 8000 Hz mono 8-bit.
TEST(Interfaces, ThreeDInterfacesNeedTheThreeDControl) {
    auto kavra = kt::Open();
    auto primary = kt::Primary(kavra.get(), 0);
    auto buffer = kt::Secondary(kavra.get(), 0, Pcm(1, 8000, 8), 800);
    void* out = nullptr;
    EXPECT_EQ(primary->QueryInterface(IID_IKavra3DListener, &out), KAVRAERR_NOINTERFACE);
    EXPECT_EQ(buffer->QueryInterface(IID_IKavra3DBuffer, &out), KAVRAERR_NOINTERFACE);
    EXPECT_EQ(buffer->QueryInterface(IID_IKavra3DListener, &out), KAVRAERR_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

// Level of a steady source through the 3D renderer, left and right.
struct Levels {
    // Each is the mean sample value over one window of that output channel.
    double left, right;
};

// Plays a constant source at (x, 0, z) through reference card 0 and measures its mixed output.
// OutputEnd before Play and after a 100 ms wait brackets what was mixed; leading silence is
// skipped, and the next fiftieth of a second of device frames is averaged per side.
Levels Render(const GUID& algorithm, float x, float z, float minDistance, float rolloff) {
    Scene s(KAVRABCAPS_CTRL3D, algorithm);
    // 22050 frames fill the whole one-second buffer; 16384/32768 = 0.5 is the level expected at
    // full gain.
    kt::Fill16(s.buffer.get(), std::vector<std::int16_t>(22050, 16384), 1);
    EXPECT_EQ(s.listener->SetRolloffFactor(rolloff, KAVRA3D_IMMEDIATE), KAVRA_OK);
    EXPECT_EQ(s.source->SetMinDistance(minDistance, KAVRA3D_IMMEDIATE), KAVRA_OK);
    EXPECT_EQ(s.source->SetPosition(x, 0, z, KAVRA3D_IMMEDIATE), KAVRA_OK);
    auto card = kavra::reference::CardAt(0);
    // Taken before Play, so the read window also covers the time before the source reached the
    // output.
    std::uint64_t start = card->OutputEnd();
    EXPECT_EQ(s.buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    kt::Wait(100);
    std::uint64_t end = card->OutputEnd();
    // The card's output is interleaved stereo floats, two per frame.
    std::vector<float> out(2 * (end - start));
    card->ReadOutput(start, static_cast<std::uint32_t>(end - start), out.data());
    std::size_t first = 0;
    while (first < out.size() / 2 && out[2 * first] == 0 && out[2 * first + 1] == 0) ++first;
    // kMixRate is device frames per second, so this is 20 ms of output.
    std::size_t count = kavra::kMixRate / 50;
    // The window must fit inside what was read, or the average would cover fewer frames than
    // count.
    EXPECT_LT(first + count, out.size() / 2);
    Levels levels{0, 0};
    for (std::size_t i = first; i < first + count && i < out.size() / 2; ++i) {
        // Dividing each sample by count before adding yields the mean; a constant 0.5 on every
        // frame sums to 0.5.
        levels.left += out[2 * i] / count;
        levels.right += out[2 * i + 1] / count;
    }
    return levels;
}

TEST(Rendering, DistanceAttenuatesAndDirectionPans) {
    // Both algorithms must give the same levels. Near: the source sits at its minimum distance 2,
    // so there is no loss. Far: at distance 4 with rolloff 1, min/distance = 2/4 halves 0.5 to
    // 0.25. Right: x = 1 is at minimum distance 1, fully on the right side.
    for (const GUID& algorithm : {KAVRA3DALG_DEFAULT, KAVRA3DALG_NO_VIRTUALIZATION}) {
        // In front at the minimum distance: full level on both sides.
        Levels near = Render(algorithm, 0, 2, 2, 1);
        EXPECT_NEAR(near.left, 0.5, 0.001);
        EXPECT_NEAR(near.right, 0.5, 0.001);
        // Twice the minimum distance with rolloff 1 halves the level.
        Levels far = Render(algorithm, 0, 4, 2, 1);
        EXPECT_NEAR(far.left, 0.25, 0.001);
        EXPECT_NEAR(far.right, 0.25, 0.001);
        // To the right: the left side fades.
        Levels right = Render(algorithm, 1, 0, 1, 1);
        EXPECT_NEAR(right.right, 0.5, 0.001);
        EXPECT_NEAR(right.left, 0.0, 0.001);
    }
}

TEST(Rendering, ApproachingListenerRaisesThePitch) {
    Scene s;
    // Four seconds of buffer (176400 bytes), so the cursor wraps seldom over the one-second wait.
    const DWORD size = 4 * s.format.nAvgBytesPerSec;
    auto buffer = kt::Secondary(s.kavra.get(), KAVRABCAPS_CTRL3D, s.format, size);
    auto source = kt::Query<IKavra3DBuffer>(buffer.get(), IID_IKavra3DBuffer);
    ASSERT_EQ(source->SetPosition(0, 0, 10, KAVRA3D_IMMEDIATE), KAVRA_OK);
    // Moving towards the source at a tenth of the speed of sound.
    ASSERT_EQ(s.listener->SetVelocity(0, 0, 34.3f, KAVRA3D_IMMEDIATE), KAVRA_OK);
    ASSERT_EQ(buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    // Clock readings bracket each cursor read: b to c is the least time the cursor surely ran, a
    // to d the most, and each bound adds 1% slack.
    auto a = sys::Clock::Microseconds();
    DWORD first = kt::PlayCursor(buffer.get());
    auto b = sys::Clock::Microseconds();
    kt::Wait(1000);
    auto c = sys::Clock::Microseconds();
    DWORD second = kt::PlayCursor(buffer.get());
    auto d = sys::Clock::Microseconds();
    // Handles one wrap around the buffer. For example, first 170000 and second 10000 with size
    // 176400 give 176400 - 170000 + 10000 = 16400 bytes.
    double moved = second >= first ? second - first : size - first + second;
    double rate = 1.1 * s.format.nAvgBytesPerSec;
    EXPECT_GE(moved, 0.99 * rate * (c - b) / 1e6);
    EXPECT_LE(moved, 1.01 * rate * (d - a) / 1e6);
}

}  // namespace
