/*
 * Keeps log lines as packed records (a colour byte, the characters and a zero) in 4096-byte blocks
 * held oldest first in a deque. Append writes into the last block. When a record would not fit, it
 * adds a block or, at the limit or when allocation fails, recycles the oldest, so lines leave only
 * from the front. A cursor finds a line by skipping whole blocks by their line counts, then
 * stepping through records with strlen.
 */
#include "ui/textstore.h"

#include <cstring>
#include <new>

namespace ui {

// At least one block always exists, since Append uses m_blocks.back() and Clear uses front().
TextStore::TextStore() { m_blocks.push_back(std::make_unique<Block>()); }

std::unique_ptr<TextStore::Block> TextStore::NewBlock() {
    if (m_failAllocations > 0) {
        --m_failAllocations;
        return nullptr;
    }
    // With nothrow, running out of memory gives null instead of an exception, and Append then
    // recycles the oldest block.
    return std::unique_ptr<Block>(new (std::nothrow) Block);
}

std::size_t TextStore::DropOldest(std::unique_ptr<Block>& taken) {
    std::size_t dropped = m_blocks.front()->lines;
    m_lines -= dropped;
    // The caller gets the block: Append reuses it, while in SetBlockLimit each move into the same
    // pointer frees the block taken before.
    taken = std::move(m_blocks.front());
    m_blocks.pop_front();
    return dropped;
}

std::size_t TextStore::Append(std::uint8_t colour, std::string_view text) {
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    if (text.size() > kMaxLineLength) text = text.substr(0, kMaxLineLength);
    // For example, "abc" needs 5 bytes, so a block with 4093 used would reach 4098, over 4096, and
    // a new block starts; a line of kMaxLineLength needs exactly 4096 and fits an empty block.
    const std::size_t need = text.size() + 2;

    std::size_t dropped = 0;
    Block* current = m_blocks.back().get();
    if (current->used + need > kTextBlockSize) {
        std::unique_ptr<Block> fresh;
        if (m_blocks.size() < m_limit) fresh = NewBlock();
        if (fresh == nullptr) {
            // At the limit, or out of memory: the oldest block is emptied and reused, so
            // text is lost from the front, never from the end.
            dropped = DropOldest(fresh);
            fresh->lines = 0;
            fresh->used = 0;
        }
        m_blocks.push_back(std::move(fresh));
        current = m_blocks.back().get();
    }
    char* at = current->data + current->used;
    at[0] = static_cast<char>(colour);
    std::memcpy(at + 1, text.data(), text.size());
    at[1 + text.size()] = '\0';
    current->used += static_cast<std::uint32_t>(need);
    ++current->lines;
    ++m_lines;
    return dropped;
}

void TextStore::Clear() {
    // Keeps the oldest block and frees the rest.
    m_blocks.resize(1);
    m_blocks.front()->lines = 0;
    m_blocks.front()->used = 0;
    m_lines = 0;
}

std::size_t TextStore::SetBlockLimit(std::size_t blocks, bool discard) {
    if (blocks == 0) blocks = 1;
    std::size_t dropped = 0;
    if (blocks < m_blocks.size()) {
        if (discard) {
            std::unique_ptr<Block> freed;
            while (m_blocks.size() > blocks) dropped += DropOldest(freed);
        } else {
            // Without discard, the limit rises to the present count, so no text is lost.
            blocks = m_blocks.size();
        }
    }
    m_limit = blocks;
    return dropped;
}

TextStore::Cursor TextStore::At(std::size_t line) const {
    Cursor cursor;
    cursor.m_store = this;
    cursor.m_index = line;
    if (line >= m_lines) return cursor;
    std::size_t skip = line;
    std::size_t b = 0;
    while (skip >= m_blocks[b]->lines) {
        skip -= m_blocks[b]->lines;
        ++b;
    }
    cursor.m_block = b;
    const char* data = m_blocks[b]->data;
    std::size_t offset = 0;
    // Each record is its colour byte, its text and a zero, so strlen from offset + 1, plus 2,
    // reaches the next record.
    for (std::size_t i = 0; i < skip; ++i) offset += std::strlen(data + offset + 1) + 2;
    cursor.m_offset = offset;
    cursor.m_inBlock = static_cast<std::uint32_t>(skip);
    return cursor;
}

TextLine TextStore::Cursor::Line() const {
    if (!Valid()) return {};
    const char* at = m_store->m_blocks[m_block]->data + m_offset;
    return TextLine{static_cast<std::uint8_t>(at[0]), std::string_view(at + 1)};
}

void TextStore::Cursor::Next() {
    if (!Valid()) return;
    const Block& block = *m_store->m_blocks[m_block];
    ++m_index;
    if (m_inBlock + 1 < block.lines) {
        m_offset += std::strlen(block.data + m_offset + 1) + 2;
        ++m_inBlock;
        return;
    }
    // Empty blocks can't follow a filled one: a block is only added when a line needs it.
    ++m_block;
    // The next line starts the following block at its first byte.
    m_offset = 0;
    m_inBlock = 0;
}

TextLine TextStore::Line(std::size_t line) const { return At(line).Line(); }

}  // namespace ui
