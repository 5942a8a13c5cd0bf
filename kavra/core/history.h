#pragma once
// What a source's cursor does over the stretch a card has mixed ahead of what the
// device has played. A card that renders ahead keeps, per source, checkpoints of
// its cursor (at each rendered piece's start and at every control change); what a
// caller reads is the state at the device's present, found from the last
// checkpoint at or before it and advanced with the mixer's own arithmetic.
#include <cstdint>
#include <vector>

#include "kavra/core/mixkernel.h"

namespace kavra {

struct Checkpoint {
    std::uint64_t frame = 0;  // device frame the checkpoint holds from
    SourceCursor cursor;
    bool playing = false;
    bool moving = false;  // playing and already heard (a start is heard once its first mixed frame is)
};

// Card lock held. Checkpoints in frame order.
class CursorHistory {
public:
    void Clear() { points_.clear(); }
    bool Empty() const { return points_.empty(); }

    // Appends a checkpoint at or after the last one's frame; one at the same frame replaces it.
    void Push(const Checkpoint& point) {
        while (!points_.empty() && points_.back().frame >= point.frame) points_.pop_back();
        points_.push_back(point);
    }
    // Forgets what was planned after `frame` (a control change there rewrites it).
    void TruncateAfter(std::uint64_t frame) {
        while (!points_.empty() && points_.back().frame > frame) points_.pop_back();
    }
    // Drops what the present has left behind, keeping the checkpoint it stands on.
    void Prune(std::uint64_t present) {
        std::size_t keep = 0;
        while (keep + 1 < points_.size() && points_[keep + 1].frame <= present) ++keep;
        if (keep > 0) points_.erase(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(keep));
    }
    // The last checkpoint at or before `present`; null when there is none.
    const Checkpoint* At(std::uint64_t present) const {
        const Checkpoint* found = nullptr;
        for (const Checkpoint& point : points_) {
            if (point.frame > present) break;
            found = &point;
        }
        return found;
    }

private:
    std::vector<Checkpoint> points_;
};

}  // namespace kavra
