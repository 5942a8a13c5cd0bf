#pragma once
// Helpers for the sound interface tests: owning references, buffer set-up, and the
// reference device's settings for one test. Every test process runs the clock
// fast (SORREL_TIME_FACTOR=20 unless the environment sets another factor).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavra/kavra.h"
#include "sys/event.h"
#include "tests/common/scopedenv.h"

namespace kt {

using testenv::Ref;
using testenv::Releaser;
using testenv::Reference;
using testenv::ScopedEnv;

// Notification positions, each with its own manual-reset event.
struct Positions {
    std::vector<std::shared_ptr<sys::Event>> events;
    std::vector<KAVRABPOSITIONNOTIFY> list;

    void Add(DWORD offset) {
        events.push_back(sys::Event::Create(sys::Event::ResetMode::Manual));
        list.push_back({offset, events.back().get()});
    }
    bool Signalled(std::size_t i) { return events[i]->Wait(0) == sys::WaitResult::Signaled; }
};

Ref<IKavra> Open(DWORD level = KAVRASCL_NORMAL, const GUID* device = nullptr);
tWAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits);
KAVRABUFFERDESC Desc(DWORD flags, const tWAVEFORMATEX* format, DWORD bytes, const GUID& algorithm = GUID_NULL);
// A secondary buffer; fails the test when it cannot be created.
Ref<IKavraBuffer> Secondary(IKavra* kavra, DWORD flags, const tWAVEFORMATEX& format, DWORD bytes,
                            const GUID& algorithm = GUID_NULL);
HRESULT TrySecondary(IKavra* kavra, DWORD flags, const tWAVEFORMATEX& format, DWORD bytes, Ref<IKavraBuffer>& out,
                     const GUID& algorithm = GUID_NULL);
Ref<IKavraBuffer> Primary(IKavra* kavra, DWORD flags = 0);

template <class T>
Ref<T> Query(IKavraUnknown* object, const GUID& iid) {
    void* out = nullptr;
    EXPECT_EQ(object->QueryInterface(iid, &out), KAVRA_OK);
    return Ref<T>(static_cast<T*>(out));
}

KAVRACAPS Caps(IKavra* kavra);
DWORD Status(IKavraBuffer* buffer);
DWORD PlayCursor(IKavraBuffer* buffer);
DWORD WriteCursor(IKavraBuffer* buffer);

// Writes 16-bit samples (all channels alike) into the whole buffer: value(frame).
void Fill16(IKavraBuffer* buffer, const std::vector<std::int16_t>& frames, WORD channels);
// A cosine of the given period in frames and amplitude, starting at its peak.
std::vector<std::int16_t> Tone(std::size_t frames, double period, double amplitude);

// Sleeps on the sound clock.
void Wait(std::uint32_t milliseconds);

}  // namespace kt
