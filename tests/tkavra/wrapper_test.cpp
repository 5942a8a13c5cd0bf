// The logging wrapper, loaded and bound by name as the module does, logging a
// short session through a procedure installed by the test.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "sys/library.h"
#include "tkavra/tkavra.h"

namespace {

// One message as the logging procedure received it: the level it was sent at and the text after
// formatting.
struct Line {
    DWORD level;
    std::string text;
};

// Shared between the library's calls to Record and the test thread's TakeLines, so both reach
// g_lines only under g_mutex.
std::mutex g_mutex;
std::vector<Line> g_lines;

// Installed through SetLoggingProc as the library's logging procedure. It formats printf-style
// into a fixed buffer, where vsnprintf cuts longer text to 1023 characters. The lock is taken only
// after formatting, around the push.
void Record(DWORD level, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.push_back({level, text});
}

// Swaps the collected lines out for an empty vector under the lock, so each call returns only what
// was logged since the previous call.
std::vector<Line> TakeLines() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return std::exchange(g_lines, {});
}

// The expected lines must appear in this order (others may come between).
void ExpectInOrder(const std::vector<Line>& lines, const std::vector<Line>& expected) {
    // Greedy in-order match: each line can satisfy only the current expected entry, and only with
    // an equal level and text containing it. For expected {13,"a"},{12,"b"} and lines (12 b)(13
    // a)(12 b), the first line is skipped, the second makes next 1 and the third makes next 2.
    std::size_t next = 0;
    for (const Line& line : lines) {
        if (next < expected.size() && line.level == expected[next].level &&
            line.text.find(expected[next].text) != std::string::npos) {
            ++next;
        }
    }
    // Only the first unmatched entry is named, followed by every line with its level, to show what
    // did arrive.
    if (next < expected.size()) {
        std::string log;
        for (const Line& line : lines) log += std::to_string(line.level) + " " + line.text + "\n";
        ADD_FAILURE() << "missing, at level " << expected[next].level << ": \"" << expected[next].text << "\"\n" << log;
    }
}

// Opens the library by name and binds each entry point from its symbol. It installs Record, then
// gives the five message kinds the distinct levels 11 to 15, so each expected level tells which
// kind a line was sent as.
class Wrapper : public testing::Test {
protected:
    // Order matters: the procedure and levels are set before any test creates an object, and SetUp
    // ends by discarding the lines logged so far.
    void SetUp() override {
        ASSERT_TRUE(library_.Open("tkavra")) << library_.Error();
        Bind("tKavraCreate", create_);
        Bind("SetLoggingProc", setProc_);
        Bind("TKavraSetCriticalLoggingLevel", critical_);
        Bind("TKavraSetTerseLoggingLevel", terse_);
        Bind("TKavraSetTerseVerboseLoggingLevel", terseVerbose_);
        Bind("TKavraSetTerseVerboseDetailsLoggingLevel", details_);
        Bind("TKavraSetVerboseLoggingLevel", verbose_);
        Bind("TKavraSetDPFLevel", dpf_);
        ASSERT_EQ(setProc_(Record), KAVRA_OK);
        ASSERT_EQ(critical_(11), KAVRA_OK);
        ASSERT_EQ(terse_(12), KAVRA_OK);
        ASSERT_EQ(terseVerbose_(13), KAVRA_OK);
        ASSERT_EQ(details_(14), KAVRA_OK);
        ASSERT_EQ(verbose_(15), KAVRA_OK);
        // Drops whatever setup itself logged, so every test starts from an empty record.
        TakeLines();
    }
    // setProc_ is still null if SetUp stopped before binding it, hence the check before calling
    // through it.
    void TearDown() override {
        if (setProc_ != nullptr) setProc_(nullptr);
    }

    // Fn is deduced from the member as a function-pointer type, so one helper casts each symbol to
    // its own signature and reports the name when the lookup fails.
    template <class Fn>
    void Bind(const char* name, Fn& target) {
        target = reinterpret_cast<Fn>(library_.Symbol(name));
        ASSERT_NE(target, nullptr) << name;
    }

    sys::Library library_;
    LPFNTKAVRACREATE create_ = nullptr;
    LPFNSETLOGGINGPROC setProc_ = nullptr;
    LPFNTKAVRASETLEVEL critical_ = nullptr, terse_ = nullptr, terseVerbose_ = nullptr, details_ = nullptr,
                       verbose_ = nullptr, dpf_ = nullptr;
};

// Checks all thirteen exported names, including the enumeration and capture entries that the
// fixture never binds.
TEST_F(Wrapper, EveryEntryPointBindsByName) {
    for (const char* name : {"tKavraCreate", "tKavraEnumerateA", "tKavraEnumerateW", "tKavraCaptureCreate",
                             "tKavraCaptureEnumerateA", "tKavraCaptureEnumerateW", "SetLoggingProc",
                             "TKavraSetCriticalLoggingLevel", "TKavraSetTerseLoggingLevel",
                             "TKavraSetTerseVerboseLoggingLevel", "TKavraSetTerseVerboseDetailsLoggingLevel",
                             "TKavraSetVerboseLoggingLevel", "TKavraSetDPFLevel"}) {
        EXPECT_NE(library_.Symbol(name), nullptr) << name;
    }
}

TEST_F(Wrapper, AShortSessionIsLoggedAtTheConfiguredLevels) {
    ItKavra* kavra = nullptr;
    ASSERT_EQ(create_(nullptr, &kavra, nullptr), KAVRA_OK);
    ASSERT_EQ(kavra->SetCooperativeLevel(nullptr, KAVRASCL_NORMAL), KAVRA_OK);
    KAVRACAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(kavra->GetCaps(&caps), KAVRA_OK);
    // Tag 1, one channel, 22050 Hz, 16 bits and a block of 2 bytes give 22050 × 2 = 44100 bytes
    // per second, so the 44100-byte buffer holds one second.
    tWAVEFORMATEX format{1, 1, 22050, 44100, 2, 16, 0};
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwFlags = KAVRABCAPS_LOCHARDWARE;
    desc.dwBufferBytes = 44100;
    desc.lpwfxFormat = &format;
    ItKavraBuffer* buffer = nullptr;
    ASSERT_EQ(kavra->CreateSoundBuffer(&desc, &buffer, nullptr), KAVRA_OK);
    // A rejected call is logged twice: once at the critical level as a failure and once at the
    // terse level as its return.
    EXPECT_EQ(buffer->Play(0, 0, 0x40), KAVRAERR_INVALIDPARAM);
    ASSERT_EQ(buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), KAVRA_OK);
    void* source = nullptr;
    // A missing interface counts as a failure, so it is logged at the critical level too.
    EXPECT_EQ(buffer->QueryInterface(IID_ItKavra3DBuffer, &source), KAVRAERR_NOINTERFACE);
    ItKavraBuffer* copy = nullptr;
    ASSERT_EQ(kavra->DuplicateSoundBuffer(buffer, &copy), KAVRA_OK);
    // The duplicate is a separate object; each Release below returning 0 shows that each one held
    // a single reference.
    ASSERT_NE(copy, buffer);
    EXPECT_EQ(copy->Release(), 0u);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(kavra->Release(), 0u);

    // The order follows the calls above. Each line must contain its text at exactly that level,
    // and other lines may come between.
    ExpectInOrder(TakeLines(), {
                                   {13, "tKavraCreate(null)"},
                                   {12, "tKavraCreate returned KAVRA_OK (0x00000000)"},
                                   {13, "IKavra::SetCooperativeLevel("},
                                   {12, "IKavra::SetCooperativeLevel returned KAVRA_OK (0x00000000)"},
                                   {14, "hardware buffers 32 free of 32"},
                                   {12, "IKavra::GetCaps returned KAVRA_OK"},
                                   {13, "IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00000004, dwBufferBytes=44100"},
                                   {15, "IKavraBuffer "},
                                   {11, "IKavraBuffer::Play failed: KAVRAERR_INVALIDPARAM (0x80070057)"},
                                   {12, "IKavraBuffer::Play returned KAVRAERR_INVALIDPARAM (0x80070057)"},
                                   {13, "IKavraBuffer::Play(0, 0, flags=0x00000001)"},
                                   {12, "IKavraBuffer::Play returned KAVRA_OK"},
                                   {14, "  status=0x00000005"},
                                   {11, "IKavraBuffer::QueryInterface failed: KAVRAERR_NOINTERFACE (0x80004002)"},
                                   {12, "IKavra::DuplicateSoundBuffer returned KAVRA_OK"},
                                   {15, "IKavraBuffer::Release returned 0"},
                                   {15, "IKavraBuffer::Release returned 0"},
                                   {15, "IKavra::Release returned 0"},
                               });
}

// Changing the terse level mid-session takes effect on the next call. Clearing the procedure then
// silences every kind, Release included.
TEST_F(Wrapper, LevelsCanChangeAndNoProcedureMeansNoMessages) {
    ItKavra* kavra = nullptr;
    ASSERT_EQ(create_(nullptr, &kavra, nullptr), KAVRA_OK);
    ASSERT_EQ(terse_(3), KAVRA_OK);
    ASSERT_EQ(kavra->SetCooperativeLevel(nullptr, KAVRASCL_PRIORITY), KAVRA_OK);
    ExpectInOrder(TakeLines(), {{3, "IKavra::SetCooperativeLevel returned KAVRA_OK"}});
    ASSERT_EQ(setProc_(nullptr), KAVRA_OK);
    ASSERT_EQ(kavra->SetCooperativeLevel(nullptr, KAVRASCL_NORMAL), KAVRA_OK);
    kavra->Release();
    // With no procedure installed, nothing reaches Record, so nothing was collected since the last
    // take.
    EXPECT_TRUE(TakeLines().empty());
}

// The debug output is switched on for just the first invalid call. The count at the end shows that
// turning it off again stops it for the second.
TEST_F(Wrapper, ThePlatformLibrarysDebugOutputArrivesAsVerboseMessages) {
    ItKavra* kavra = nullptr;
    ASSERT_EQ(create_(nullptr, &kavra, nullptr), KAVRA_OK);
    ASSERT_EQ(dpf_(1), KAVRA_OK);
    EXPECT_EQ(kavra->SetCooperativeLevel(nullptr, 9), KAVRAERR_INVALIDPARAM);
    ASSERT_EQ(dpf_(0), KAVRA_OK);
    EXPECT_EQ(kavra->SetCooperativeLevel(nullptr, 10), KAVRAERR_INVALIDPARAM);
    kavra->Release();
    std::vector<Line> lines = TakeLines();
    ExpectInOrder(lines, {{15, "DPF(1): SetCooperativeLevel: level is not 1 to 4 (0x80070057)"},
                          {12, "IKavra::SetCooperativeLevel returned KAVRAERR_INVALIDPARAM"}});
    int dpfLines = 0;
    // rfind from position 0 is a prefix test: only lines starting with "DPF(" count.
    for (const Line& line : lines) dpfLines += line.text.rfind("DPF(", 0) == 0;
    EXPECT_EQ(dpfLines, 1);
}

TEST_F(Wrapper, CaptureDevicesAreListedAndACaptureSessionIsLogged) {
    // The fixture binds none of the capture entry points, so this test looks them up itself.
    auto captureCreate = reinterpret_cast<LPFNTKAVRACAPTURECREATE>(library_.Symbol("tKavraCaptureCreate"));
    auto captureEnumerate = reinterpret_cast<LPFNTKAVRAENUMERATEA>(library_.Symbol("tKavraCaptureEnumerateA"));
    ASSERT_NE(captureCreate, nullptr);
    ASSERT_NE(captureEnumerate, nullptr);
    int devices = 0;
    // A lambda without captures converts to the plain function pointer the enumerator takes. It
    // counts each entry it is handed in the int that context points to.
    auto count = [](const GUID*, const char*, const char*, void* context) -> BOOL {
        ++*static_cast<int*>(context);
        return TRUE;
    };
    EXPECT_EQ(captureEnumerate(count, &devices), KAVRA_OK);
    EXPECT_EQ(devices, 2);  // the default entry and the reference card's input

    // A null output pointer is rejected, and the expectations below look for that failure at the
    // critical level.
    EXPECT_EQ(captureCreate(nullptr, nullptr, nullptr), KAVRAERR_INVALIDPARAM);
    ItKavraCapture* capture = nullptr;
    ASSERT_EQ(captureCreate(nullptr, &capture, nullptr), KAVRA_OK);
    KAVRACCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(capture->GetCaps(&caps), KAVRA_OK);
    // Tag 1, two channels, 22050 Hz, 16 bits and a block of 4 bytes give 88200 bytes per second,
    // so the 88200-byte buffer holds one second.
    tWAVEFORMATEX format{1, 2, 22050, 88200, 4, 16, 0};
    KAVRACBUFFERDESC desc{};
    desc.dwSize = KAVRACBUFFERDESC_SIZE;
    desc.dwBufferBytes = 88200;
    desc.lpwfxFormat = &format;
    ItKavraCaptureBuffer* buffer = nullptr;
    ASSERT_EQ(capture->CreateCaptureBuffer(&desc, &buffer, nullptr), KAVRA_OK);
    // A flag other than looping is refused; the looping start that follows is then logged with
    // flags 0x00000001.
    EXPECT_EQ(buffer->Start(0x4), KAVRAERR_INVALIDPARAM);
    ASSERT_EQ(buffer->Start(KAVRACBSTART_LOOPING), KAVRA_OK);
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), KAVRA_OK);
    void* notify = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_ItKavraNotify, &notify), KAVRA_OK);
    // The notify interface comes back as its own wrapper, whose single reference ends with this
    // Release and is logged under its own name.
    EXPECT_EQ(static_cast<ItKavraNotify*>(notify)->Release(), 0u);  // a wrapper of its own
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // A lock starting at 44100 over 88200 bytes reaches past the end of the 88200-byte buffer. The
    // expectations below look for a 44100-byte part in its details line.
    ASSERT_EQ(buffer->Lock(44100, 88200, &p1, &n1, &p2, &n2, 0), KAVRA_OK);
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), KAVRA_OK);
    ASSERT_EQ(buffer->Stop(), KAVRA_OK);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(capture->Release(), 0u);

    // Both the rejected create and the rejected start must appear before the successful calls that
    // follow them.
    ExpectInOrder(TakeLines(), {
                                   {13, "tKavraCaptureCreate(null)"},
                                   {11, "tKavraCaptureCreate failed: KAVRAERR_INVALIDPARAM"},
                                   {12, "tKavraCaptureCreate returned KAVRA_OK (0x00000000)"},
                                   {14, "dwFlags=0x00000040 dwFormats=0x00000fff dwChannels=2"},
                                   {12, "IKavraCapture::GetCaps returned KAVRA_OK"},
                                   {13, "IKavraCapture::CreateCaptureBuffer(dwSize=20, dwFlags=0x00000000, dwBufferBytes=88200"},
                                   {14, "  tag 1, 2 channels, 22050 Hz, 16 bits, block 4, 88200 bytes/s"},
                                   {15, "IKavraCaptureBuffer "},
                                   {11, "IKavraCaptureBuffer::Start failed: KAVRAERR_INVALIDPARAM (0x80070057)"},
                                   {13, "IKavraCaptureBuffer::Start(flags=0x00000001)"},
                                   {12, "IKavraCaptureBuffer::Start returned KAVRA_OK"},
                                   {14, "  status=0x00000003"},
                                   {15, "IKavraNotify::Release returned 0"},
                                   {13, "IKavraCaptureBuffer::Lock(44100, 88200, flags=0x00000000)"},
                                   {14, " (44100 bytes), "},
                                   {12, "IKavraCaptureBuffer::Unlock returned KAVRA_OK"},
                                   {12, "IKavraCaptureBuffer::Stop returned KAVRA_OK"},
                                   {15, "IKavraCaptureBuffer::Release returned 0"},
                                   {15, "IKavraCapture::Release returned 0"},
                               });
}

}  // namespace
