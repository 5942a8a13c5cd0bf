#pragma once
// Position notifications of one buffer: offsets sorted once when set, then the
// events of every offset the play cursor passes, in the order it passes them.
#include <memory>
#include <utility>
#include <vector>

#include "kavra/kavradefs.h"

namespace kavra {

class CardPolicy;

class NotifyList {
public:
    static constexpr DWORD kMaxPositions = 0x100000;

    // KAVRA_OK or KAVRAERR_INVALIDPARAM (null list with a count, offset past the
    // buffer, null event or one not made with sys::Event::Create, absurd count).
    // Reads exactly count entries.
    static HRESULT Check(DWORD count, const KAVRABPOSITIONNOTIFY* positions, DWORD bufferBytes);

    // The policy arranges the sorted list as its device keeps it.
    void Assign(DWORD count, const KAVRABPOSITIONNOTIFY* positions, const CardPolicy& policy);
    void Clear();
    bool Empty() const { return positions_.empty() && stop_.empty(); }

    // The cursor moved from byte `from` to byte `to`; with `wrapped` it went past
    // the end of the ring (size bytes) on the way, with `fullLap` it went all round.
    // Card lock held; appends without allocating beyond the vector's growth.
    void Passed(DWORD from, DWORD to, bool wrapped, bool fullLap, DWORD size, std::vector<std::shared_ptr<sys::Event>>& out) const;
    void Stopped(std::vector<std::shared_ptr<sys::Event>>& out) const;

private:
    void Range(DWORD from, DWORD to, std::vector<std::shared_ptr<sys::Event>>& out) const;  // [from, to)

    // Registered events are shared, so they outlive their creator's reference.
    std::vector<std::pair<DWORD, std::shared_ptr<sys::Event>>> positions_;  // by offset, ties in given order
    std::vector<std::shared_ptr<sys::Event>> stop_;
};

}  // namespace kavra
