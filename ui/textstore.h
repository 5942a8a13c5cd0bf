#pragma once
// The text pane's line store: coloured lines in fixed 4 KB blocks kept in a ring
// under a block limit, so the newest text stays at constant cost. No Qt here.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string_view>

namespace ui {

constexpr std::size_t kTextBlockSize = 4096;
// A line takes its colour byte, its characters and a terminating zero.
constexpr std::size_t kMaxLineLength = kTextBlockSize - 2;
constexpr std::size_t kUnlimitedBlocks = std::numeric_limits<std::size_t>::max();

struct TextLine {
    std::uint8_t colour = 0;
    std::string_view text;
};

// Not thread-safe; the pane guards it.
class TextStore {
    struct Block {
        std::uint32_t lines = 0;
        std::uint32_t used = 0;
        char data[kTextBlockSize];
    };

public:
    TextStore();

    // Appends one line (cut at kMaxLineLength characters and at an embedded zero);
    // returns how many of the oldest lines were dropped to make room.
    std::size_t Append(std::uint8_t colour, std::string_view text);
    // Frees every block but one and empties it.
    void Clear();

    std::size_t LineCount() const { return m_lines; }
    std::size_t BlockCount() const { return m_blocks.size(); }
    std::size_t BlockLimit() const { return m_limit; }
    // At least 1. With discard, the oldest blocks are freed down to the limit and the
    // number of lines dropped is returned; without, a limit below the present count
    // becomes that count.
    std::size_t SetBlockLimit(std::size_t blocks, bool discard);

    // Walks the lines in order from one line on.
    class Cursor {
    public:
        bool Valid() const { return m_index < m_store->m_lines; }
        std::size_t Index() const { return m_index; }
        TextLine Line() const;
        void Next();

    private:
        friend class TextStore;
        const TextStore* m_store = nullptr;
        std::size_t m_block = 0;
        std::size_t m_offset = 0;    // of the line's colour byte in its block
        std::uint32_t m_inBlock = 0; // the line's number within its block
        std::size_t m_index = 0;
    };
    // A cursor on the line (invalid past the last line).
    Cursor At(std::size_t line) const;
    TextLine Line(std::size_t line) const;

    // Test hook: the next `count` block allocations fail as if memory ran out.
    void FailAllocations(int count) { m_failAllocations = count; }

private:
    std::unique_ptr<Block> NewBlock();
    // Takes the oldest block off the ring; returns its line count.
    std::size_t DropOldest(std::unique_ptr<Block>& taken);

    std::deque<std::unique_ptr<Block>> m_blocks;  // oldest first; the last is being filled
    std::size_t m_lines = 0;
    std::size_t m_limit = kUnlimitedBlocks;
    int m_failAllocations = 0;
};

}  // namespace ui
