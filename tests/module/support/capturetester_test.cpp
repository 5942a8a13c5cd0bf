// One recording of the capture tester over a scripted capture buffer: the status
// poll yields between reads and ends within its bound, a failing read ends it, and
// the copy never writes past the block whatever the lock hands out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "module/support/capturetester.h"
#include "module/support/formats.h"
#include "sys/clock.h"
#include "tests/module/supportfakes.h"

namespace {

class FakeCaptureBuffer final : public ItKavraCaptureBuffer {
public:
    // Answers.
    int capturingReads = 0;  // reads that still say "capturing" (-1: all of them)
    HRESULT statusResult = KAVRA_OK;
    int failingRead = -1;  // the read (from 0) that fails with statusResult
    std::vector<BYTE> region1, region2;

    // What was asked.
    std::vector<std::string> calls;

    HRESULT QueryInterface(REFIID, void**) override { return E_FAIL; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 0; }
    HRESULT GetCaps(KAVRACBCAPS*) override { return E_FAIL; }
    HRESULT GetCurrentPosition(DWORD*, DWORD*) override { return E_FAIL; }
    HRESULT GetFormat(tWAVEFORMATEX*, DWORD, DWORD*) override { return E_FAIL; }
    HRESULT GetStatus(DWORD* status) override {
        const int read = reads_++;
        calls.push_back("GetStatus");
        if (read == failingRead) return statusResult;
        *status = capturingReads < 0 || read < capturingReads ? KAVRACBSTATUS_CAPTURING : 0;
        return KAVRA_OK;
    }
    HRESULT Lock(DWORD, DWORD, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2, DWORD flags) override {
        calls.push_back("Lock(" + std::to_string(flags) + ")");
        *audio1 = region1.empty() ? nullptr : region1.data();
        *bytes1 = static_cast<DWORD>(region1.size());
        *audio2 = region2.empty() ? nullptr : region2.data();
        *bytes2 = static_cast<DWORD>(region2.size());
        return KAVRA_OK;
    }
    HRESULT Start(DWORD flags) override {
        calls.push_back("Start(" + std::to_string(flags) + ")");
        return KAVRA_OK;
    }
    HRESULT Stop() override {
        calls.push_back("Stop");
        return KAVRA_OK;
    }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override {
        calls.push_back("Unlock");
        return KAVRA_OK;
    }

private:
    int reads_ = 0;
};

// The sleeps of the calling thread, among the buffer's calls.
class CaptureInto_ : public testing::Test {
protected:
    void SetUp() override {
        g_buffer = &buffer_;
        previous_ = sys::Clock::ObserveSleeps([](std::uint32_t ms) {
            g_buffer->calls.push_back("Sleep(" + std::to_string(ms) + ")");
        });
    }
    void TearDown() override {
        sys::Clock::ObserveSleeps(previous_);
        g_buffer = nullptr;
    }
    static FakeCaptureBuffer* g_buffer;
    FakeCaptureBuffer buffer_;
    sys::Clock::SleepObserver previous_ = nullptr;
};
FakeCaptureBuffer* CaptureInto_::g_buffer = nullptr;

TEST_F(CaptureInto_, PollsOneMillisecondApartUntilTheBufferStops) {
    buffer_.capturingReads = 3;
    buffer_.region1.assign(8, 0x11);
    buffer_.region2.assign(4, 0x22);
    std::vector<BYTE> block(12, 0);
    EXPECT_EQ(CaptureInto(&buffer_, 2000, block.data(), static_cast<DWORD>(block.size())), KAVRA_OK);
    EXPECT_EQ(buffer_.calls, (std::vector<std::string>{"Start(0)", "GetStatus", "Sleep(1)", "GetStatus", "Sleep(1)",
                                                       "GetStatus", "Sleep(1)", "GetStatus", "Stop", "Lock(1)",
                                                       "Unlock"}));
    // The first region, then the second, one after the other.
    EXPECT_EQ(block, (std::vector<BYTE>{0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22}));
}

TEST_F(CaptureInto_, ABufferThatNeverStopsIsStoppedOnceTheBoundHasPassed) {
    buffer_.capturingReads = -1;
    std::vector<BYTE> block(4, 0);
    const std::uint64_t started = sys::Clock::Milliseconds();
    EXPECT_EQ(CaptureInto(&buffer_, 300, block.data(), static_cast<DWORD>(block.size())), KAVRA_OK);
    EXPECT_GE(sys::Clock::Milliseconds() - started, 300u);
    ASSERT_GE(buffer_.calls.size(), 5u);
    // Every read but the last is followed by a yield of 1 ms.
    for (std::size_t i = 1; i + 4 < buffer_.calls.size(); i += 2) {
        EXPECT_EQ(buffer_.calls[i], "GetStatus");
        EXPECT_EQ(buffer_.calls[i + 1], "Sleep(1)");
    }
    EXPECT_EQ(std::vector<std::string>(buffer_.calls.end() - 4, buffer_.calls.end()),
              (std::vector<std::string>{"GetStatus", "Stop", "Lock(1)", "Unlock"}));
}

TEST_F(CaptureInto_, AFailingStatusReadEndsTheRecordingWithItsStatus) {
    buffer_.capturingReads = -1;
    buffer_.failingRead = 1;
    buffer_.statusResult = KAVRAERR_GENERIC;
    std::vector<BYTE> block(4, 0);
    EXPECT_EQ(CaptureInto(&buffer_, 2000, block.data(), static_cast<DWORD>(block.size())), KAVRAERR_GENERIC);
    EXPECT_EQ(buffer_.calls, (std::vector<std::string>{"Start(0)", "GetStatus", "Sleep(1)", "GetStatus"}));
}

TEST_F(CaptureInto_, RegionsLargerThanTheBlockAreCutToIt) {
    buffer_.region1.assign(6, 0x11);
    buffer_.region2.assign(6, 0x22);
    std::vector<BYTE> block(10, 0);
    block.push_back(0x77);  // a guard byte after the block
    EXPECT_EQ(CaptureInto(&buffer_, 2000, block.data(), 10), KAVRA_OK);
    EXPECT_EQ(block, (std::vector<BYTE>{0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x77}));
}

}  // namespace
