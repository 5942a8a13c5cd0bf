#pragma once
// Scripted stand-ins for wrapper objects, and the reference device's settings for
// one test, for the module's support code tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "module/host/devices.h"
#include "module/host/tkavrabinding.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testclock.h"
#include "tests/module/modulelog.h"
#include "tkavra/tkavra.h"

namespace support_fakes {

// The sound clock runs fast in these tests unless the environment sets a factor;
// set before main, so the clock reads it at its first use.
inline const bool kFastClock = [] {
    ::setenv("SORREL_TIME_FACTOR", testenv::SuiteFactor("20"), 0);
    return true;
}();

using testenv::Ref;
using testenv::Releaser;
using testenv::Reference;
using testenv::ScopedEnv;

// The wrapper bound by name, its own log lines kept out of the capture, and the
// default device selected.
class WrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(LoadFunctionsNotLinkToLib(), KAVRA_OK);
        fptSetLoggingProc(nullptr);
        ClearDeviceTables();
    }
    ModuleLog log_;
};

// A buffer whose calls are recorded and whose answers are set by the test. Lock
// hands out regions of `memory`.
class FakeBuffer final : public ItKavraBuffer {
public:
    struct LockCall {
        DWORD offset;
        DWORD bytes;
        DWORD flags;
        bool secondWanted;
        DWORD given1;
        DWORD given2;
    };
    struct UnlockCall {
        void* audio1;
        DWORD bytes1;
        void* audio2;
        DWORD bytes2;
    };
    struct Control {
        std::string name;
        long value;
        bool operator==(const Control&) const = default;
    };

    explicit FakeBuffer(DWORD bytes = 0, DWORD flags = 0) : memory(bytes) {
        caps.dwSize = sizeof caps;
        caps.dwFlags = flags;
        caps.dwBufferBytes = bytes;
    }

    // Answers.
    KAVRABCAPS caps{};
    tWAVEFORMATEX format{};
    DWORD status = 0;
    HRESULT capsResult = KAVRA_OK;
    HRESULT formatResult = KAVRA_OK;
    HRESULT statusResult = KAVRA_OK;
    HRESULT controlResult = KAVRA_OK;
    HRESULT playResult = KAVRA_OK;
    HRESULT unlockResult = KAVRA_OK;
    int failLockAt = -1;         // the lock call (from 0) that answers KAVRAERR_INVALIDCALL
    DWORD firstRegionLimit = 0;  // when set and a second region is wanted, the ring wraps after this many bytes
    DWORD shortLockBy = 0;       // regions handed out this much shorter than asked for
    std::vector<BYTE> memory;
    std::function<HRESULT(DWORD* play, DWORD* write)> position;  // unset: unsupported

    // What happened.
    std::vector<LockCall> locks;
    std::vector<UnlockCall> unlocks;
    std::vector<Control> controls;
    std::vector<tWAVEFORMATEX> formatsSet;
    std::vector<DWORD> plays;
    int refs = 1;
    int releases = 0;

    HRESULT QueryInterface(REFIID, void** object) override {
        if (object != nullptr) *object = nullptr;
        return KAVRAERR_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override {
        ++releases;
        return static_cast<ULONG>(--refs);
    }
    HRESULT GetCaps(KAVRABCAPS* out) override {
        if (KAVRA_SUCCEEDED(capsResult)) *out = caps;
        return capsResult;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        return position ? position(play, write) : KAVRAERR_UNSUPPORTED;
    }
    HRESULT GetFormat(tWAVEFORMATEX* out, DWORD size, DWORD* written) override {
        if (KAVRA_FAILED(formatResult)) return formatResult;
        if (out == nullptr || size < sizeof format) return KAVRAERR_INVALIDPARAM;
        *out = format;
        if (written != nullptr) *written = sizeof format;
        return KAVRA_OK;
    }
    HRESULT GetVolume(LONG*) override { return KAVRAERR_UNSUPPORTED; }
    HRESULT GetPan(LONG*) override { return KAVRAERR_UNSUPPORTED; }
    HRESULT GetFrequency(DWORD*) override { return KAVRAERR_UNSUPPORTED; }
    HRESULT GetStatus(DWORD* out) override {
        if (KAVRA_SUCCEEDED(statusResult)) *out = status;
        return statusResult;
    }
    HRESULT Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                 DWORD flags) override {
        const bool second = audio2 != nullptr;
        if (static_cast<int>(locks.size()) == failLockAt) {
            locks.push_back({offset, bytes, flags, second, 0, 0});
            return KAVRAERR_INVALIDCALL;
        }
        DWORD start = offset;
        DWORD want = bytes;
        if (flags & KAVRABLOCK_ENTIREBUFFER) {
            start = 0;
            want = static_cast<DWORD>(memory.size());
        }
        if (start > memory.size() || want > memory.size() - start) {
            locks.push_back({offset, bytes, flags, second, 0, 0});
            return KAVRAERR_INVALIDPARAM;
        }
        want = want > shortLockBy ? want - shortLockBy : 0;
        DWORD first = want;
        if (second && firstRegionLimit != 0 && first > firstRegionLimit) first = firstRegionLimit;
        *audio1 = memory.data() + start;
        *bytes1 = first;
        if (second) {
            *bytes2 = want - first;
            *audio2 = *bytes2 != 0 ? memory.data() + start + first : nullptr;
        }
        locks.push_back({offset, bytes, flags, second, first, second ? want - first : 0});
        return KAVRA_OK;
    }
    HRESULT Play(DWORD, DWORD, DWORD flags) override {
        plays.push_back(flags);
        return playResult;
    }
    HRESULT SetCurrentPosition(DWORD) override { return KAVRAERR_UNSUPPORTED; }
    HRESULT SetFormat(const tWAVEFORMATEX* f) override {
        formatsSet.push_back(*f);
        return KAVRA_OK;
    }
    HRESULT SetVolume(LONG v) override { return Record("volume", v); }
    HRESULT SetPan(LONG v) override { return Record("pan", v); }
    HRESULT SetFrequency(DWORD v) override { return Record("frequency", static_cast<long>(v)); }
    HRESULT Stop() override { return KAVRA_OK; }
    HRESULT Unlock(void* a1, DWORD b1, void* a2, DWORD b2) override {
        unlocks.push_back({a1, b1, a2, b2});
        return unlockResult;
    }
    HRESULT Restore() override { return KAVRA_OK; }

private:
    HRESULT Record(const char* name, long value) {
        controls.push_back({name, value});
        return controlResult;
    }
};

// A device object with set caps; buffer creation answers as `create` decides and
// hands out FakeBuffers it keeps, so a test can see whether they were released.
class FakeDevice final : public ItKavra {
public:
    FakeDevice() { caps.dwSize = sizeof caps; }

    KAVRACAPS caps{};
    HRESULT capsResult = KAVRA_OK;
    std::function<HRESULT(const KAVRABUFFERDESC&)> create = [](const KAVRABUFFERDESC&) { return KAVRA_OK; };
    std::function<void(FakeBuffer&)> prepare;  // sets up each buffer handed out

    int capsCalls = 0;
    std::vector<KAVRABUFFERDESC> descriptions;  // every creation asked for
    std::vector<tWAVEFORMATEX> formats;         // their formats (zero when none)
    std::vector<std::unique_ptr<FakeBuffer>> buffers;

    // Buffers handed out and not yet released.
    int LiveBuffers() const {
        int live = 0;
        for (const auto& b : buffers) live += b->refs > 0 ? 1 : 0;
        return live;
    }

    HRESULT QueryInterface(REFIID, void** object) override {
        if (object != nullptr) *object = nullptr;
        return KAVRAERR_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 0; }
    HRESULT CreateSoundBuffer(const KAVRABUFFERDESC* desc, ItKavraBuffer** buffer, void*) override {
        descriptions.push_back(*desc);
        formats.push_back(desc->lpwfxFormat != nullptr ? *desc->lpwfxFormat : tWAVEFORMATEX{});
        *buffer = nullptr;
        HRESULT hr = create(*desc);
        if (KAVRA_FAILED(hr)) return hr;
        buffers.push_back(std::make_unique<FakeBuffer>(desc->dwBufferBytes, desc->dwFlags));
        if (prepare) prepare(*buffers.back());
        *buffer = buffers.back().get();
        return hr;
    }
    HRESULT GetCaps(KAVRACAPS* out) override {
        ++capsCalls;
        if (KAVRA_SUCCEEDED(capsResult)) *out = caps;
        return capsResult;
    }
    HRESULT DuplicateSoundBuffer(ItKavraBuffer*, ItKavraBuffer**) override { return KAVRAERR_UNSUPPORTED; }
    HRESULT SetCooperativeLevel(HWND, DWORD) override { return KAVRA_OK; }
};

}  // namespace support_fakes
