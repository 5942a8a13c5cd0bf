// The wrapper's logging levels and device object creation through the bound table.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "module/support/wrappersetup.h"
#include "tests/module/supportfakes.h"

namespace {

using namespace support_fakes;

// Level setters standing in for the wrapper's: each records its class and level
// and fails when its class is the one told to.
std::vector<std::pair<std::string, DWORD>> g_levelCalls;
// An empty string names no class, so no setter fails.
std::string g_failingClass;

// The failing call is recorded too, so the list shows where the sequence stopped.
HRESULT Setter(const char* name, DWORD level) {
    g_levelCalls.emplace_back(name, level);
    return g_failingClass == name ? KAVRAERR_INVALIDPARAM : KAVRA_OK;
}
HRESULT Critical(DWORD level) { return Setter("critical", level); }
HRESULT Terse(DWORD level) { return Setter("terse", level); }
HRESULT TerseVerbose(DWORD level) { return Setter("terse-verbose", level); }
HRESULT Details(DWORD level) { return Setter("details", level); }
HRESULT Verbose(DWORD level) { return Setter("verbose", level); }
HRESULT Debug(DWORD level) { return Setter("debug", level); }

// Puts the recording setters in the table; the real wrapper is bound again afterwards.
class RecordingSetters {
public:
    // Overwrites the six level setters in the function table; the destructor rebinds the whole
    // table by name, discarding that call's status, so later tests see the real wrapper again.
    RecordingSetters() {
        fptSetCriticalLoggingLevel = Critical;
        fptSetTerseLoggingLevel = Terse;
        fptSetTerseVerboseLoggingLevel = TerseVerbose;
        fptSetTerseVerboseDetailsLoggingLevel = Details;
        fptSetVerboseLoggingLevel = Verbose;
        fptSetDPFLoggingLevel = Debug;
    }
    ~RecordingSetters() { LoadFunctionsNotLinkToLib(); }
};

using Calls = std::vector<std::pair<std::string, DWORD>>;

TEST(WrapperLevels, SetInOrderUntilTheFirstFailure) {
    RecordingSetters setters;
    // SetNormalLoggingLevels sets these five classes in this order with these levels, and
    // SetLoggingLevels also sets the debug class to g_nDPFLevel.
    const Calls normal = {{"critical", 2}, {"terse", 3}, {"terse-verbose", 4}, {"details", 8}, {"verbose", 15}};
    struct Case {
        const char* failing;
        bool withDebug;
        HRESULT result;
        std::size_t calls;
    };
    const Case cases[] = {
        {"", false, KAVRA_OK, 5},          {"", true, KAVRA_OK, 6},
        {"critical", true, KAVRAERR_INVALIDPARAM, 1}, {"details", false, KAVRAERR_INVALIDPARAM, 4},
        {"verbose", true, KAVRAERR_INVALIDPARAM, 5},  {"debug", true, KAVRAERR_INVALIDPARAM, 6},
    };
    // A debug level of 3 makes the debug call recognizable; it is set back to 0 at the end.
    g_nDPFLevel = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + (c.withDebug ? " with debug" : ""));
        g_levelCalls.clear();
        g_failingClass = c.failing;
        // Either call stops at the first refused setter and returns its status.
        EXPECT_EQ(c.withDebug ? SetLoggingLevels() : SetNormalLoggingLevels(), c.result);
        // Expected is the first min(calls, 5) normal calls, plus the debug one when calls is 6:
        // failing "details" gives critical, terse, terse-verbose, details.
        Calls expected(normal.begin(), normal.begin() + static_cast<long>(std::min<std::size_t>(c.calls, 5)));
        if (c.calls == 6) expected.emplace_back("debug", 3);
        EXPECT_EQ(g_levelCalls, expected);
    }
    g_nDPFLevel = 0;
    g_failingClass.clear();
}

TEST(WrapperLevels, AnUnboundWrapperIsAFailureNotACrash) {
    RecordingSetters setters;
    // A null terse setter makes SetLoggingLevels return KAVRAERR_GENERIC.
    fptSetTerseLoggingLevel = nullptr;
    fptKavraCreate = nullptr;
    fptKavraCaptureCreate = nullptr;
    EXPECT_EQ(SetLoggingLevels(), KAVRAERR_GENERIC);
    // A non-null starting value shows that the failed creation writes null to the output.
    ItKavra* device = reinterpret_cast<ItKavra*>(1);
    EXPECT_EQ(CreateTKavraObject(nullptr, &device, nullptr, KAVRASCL_NORMAL), KAVRAERR_GENERIC);
    EXPECT_EQ(device, nullptr);
    ItKavraCapture* capture = reinterpret_cast<ItKavraCapture*>(1);
    EXPECT_EQ(CreateTKavraCaptureObject(nullptr, &capture), KAVRAERR_GENERIC);
    EXPECT_EQ(capture, nullptr);
}

// Wrapper messages with the level the wrapper gave them.
std::mutex g_wrapperMutex;
std::vector<std::pair<DWORD, std::string>> g_wrapperLines;

// Formats into a 1024-byte buffer, truncating longer messages, and appends under the mutex the
// test holds while reading.
void WrapperLog(DWORD level, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_wrapperMutex);
    g_wrapperLines.emplace_back(level, text);
}

class WrapperObjects : public WrapperTest {
protected:
    // Clears the logging proc even when a test stops at a failed assertion, so WrapperLog is not
    // left installed.
    void TearDown() override { fptSetLoggingProc(nullptr); }
};

TEST_F(WrapperObjects, TheWrapperLogsEachClassAtTheLevelSet) {
    // Levels are set first, so critical messages carry level 2 and terse ones level 3, as
    // SetNormalLoggingLevels assigns them.
    ASSERT_EQ(SetLoggingLevels(), KAVRA_OK);
    fptSetLoggingProc(WrapperLog);
    ItKavra* device = nullptr;
    ASSERT_EQ(CreateTKavraObject(nullptr, &device, nullptr, KAVRASCL_NORMAL), KAVRA_OK);
    Ref<ItKavra> owned(device);
    {
        std::lock_guard<std::mutex> lock(g_wrapperMutex);
        // Drops the lines from device creation so only those from GetCaps remain.
        g_wrapperLines.clear();
    }
    KAVRACAPS caps{};
    caps.dwSize = 95;  // refused: a critical message
    EXPECT_LT(device->GetCaps(&caps), 0);
    // The proc is unset before reading, so no lines arrive during the scan.
    fptSetLoggingProc(nullptr);
    std::lock_guard<std::mutex> lock(g_wrapperMutex);
    bool critical = false;
    bool terse = false;
    for (const auto& [level, text] : g_wrapperLines) {
        // Each message only has to appear once at its class's level; other lines are ignored.
        if (text.find("GetCaps failed") != std::string::npos) critical = critical || level == 2;
        if (text.find("GetCaps returned") != std::string::npos) terse = terse || level == 3;
    }
    EXPECT_TRUE(critical);
    EXPECT_TRUE(terse);
}

TEST_F(WrapperObjects, DeviceObjectsComeAtTheirCooperativeLevelOrNotAtAll) {
    struct Case {
        const char* name;
        const GUID* guid;
        DWORD level;
        HRESULT created;
        HRESULT primaryFormat;  // setting the primary format needs priority level
    };
    // This GUID matches no device.
    const GUID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const Case cases[] = {
        {"normal", nullptr, KAVRASCL_NORMAL, KAVRA_OK, KAVRAERR_PRIOLEVELNEEDED},
        {"priority", nullptr, KAVRASCL_PRIORITY, KAVRA_OK, KAVRA_OK},
        {"no such level", nullptr, 9, KAVRAERR_INVALIDPARAM, KAVRA_OK},
        {"no such device", &unknown, KAVRASCL_NORMAL, KAVRAERR_NODRIVER, KAVRA_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts non-null so a failed creation can be seen writing null.
        ItKavra* device = reinterpret_cast<ItKavra*>(1);
        EXPECT_EQ(CreateTKavraObject(c.guid, &device, nullptr, c.level), c.created);
        // Only a created device is owned, so the sentinel pointer is never released.
        Ref<ItKavra> owned(KAVRA_SUCCEEDED(c.created) ? device : nullptr);
        if (KAVRA_FAILED(c.created)) {
            EXPECT_EQ(device, nullptr);
            continue;
        }
        ASSERT_NE(device, nullptr);
        KAVRABUFFERDESC description{};
        description.dwSize = KAVRABUFFERDESC_SIZE;
        description.dwFlags = KAVRABCAPS_PRIMARYBUFFER;
        ItKavraBuffer* primary = nullptr;
        // The primary buffer is created at normal level too; only SetFormat depends on the level.
        ASSERT_EQ(device->CreateSoundBuffer(&description, &primary, nullptr), KAVRA_OK);
        Ref<ItKavraBuffer> ownedPrimary(primary);
        tWAVEFORMATEX format{1, 2, 22050, 88200, 4, 16, 0};
        EXPECT_EQ(primary->SetFormat(&format), c.primaryFormat);
    }
}

TEST_F(WrapperObjects, CaptureObjectsComeOnlyFromACardWithCapture) {
    {
        ItKavraCapture* capture = nullptr;
        // The default reference machine offers a capture device.
        ASSERT_EQ(CreateTKavraCaptureObject(nullptr, &capture), KAVRA_OK);
        Ref<ItKavraCapture> owned(capture);
        ASSERT_NE(capture, nullptr);
        KAVRACCAPS caps{};
        caps.dwSize = sizeof caps;
        EXPECT_EQ(capture->GetCaps(&caps), KAVRA_OK);
    }
    // For the rest of the test the reference machine has no capture, so creation fails with
    // KAVRAERR_NODRIVER and nulls the output.
    Reference machine("capture=0", "");
    ItKavraCapture* capture = reinterpret_cast<ItKavraCapture*>(1);
    EXPECT_EQ(CreateTKavraCaptureObject(nullptr, &capture), KAVRAERR_NODRIVER);
    EXPECT_EQ(capture, nullptr);
}

}  // namespace
