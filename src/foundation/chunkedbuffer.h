#pragma once
// An append-only store of many short pieces (file names) addressed by 32-bit offsets. It grows
// by whole chunks, so growing never copies what it holds and never needs the old and the new
// memory at once, as a doubling vector does; at most the unused end of the last chunk is
// wasted. A piece never straddles two chunks: one that does not fit in the rest of the last
// chunk starts a new one.

#include "foundation/takepages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

template <typename T, unsigned ChunkBits>
class ChunkedBuffer {
    static_assert(ChunkBits >= 8 && ChunkBits < 32, "chunks of 256 to 2^31 elements");

public:
    static constexpr std::size_t kChunk = std::size_t(1) << ChunkBits;

    // True when a piece of n elements can be appended (n at most kChunk, and its offset within
    // 32 bits).
    bool fits(std::size_t n) const
    {
        if (n > kChunk)
            return false;
        std::size_t chunk = m_chunks.size();
        if (chunk > 0 && m_chunks.back().size() + n <= kChunk)
            --chunk;
        return chunk < (std::size_t(1) << (32 - ChunkBits));
    }

    // Appends a piece of n elements and returns its offset; throws std::length_error when it
    // does not fit (see fits).
    std::uint32_t append(const T* piece, std::size_t n)
    {
        if (!fits(n))
            throw std::length_error("chunked buffer full");
        if (m_chunks.empty() || m_chunks.back().size() + n > kChunk) {
            m_chunks.emplace_back();
            // The reserved memory is only touched as pieces arrive.
            m_chunks.back().reserve(kChunk);
            m_taken = 0;
        }
        std::vector<T>& last = m_chunks.back();
        const std::size_t within = last.size();
        // Only a buffer past its first stretch takes pages ahead (a small one faults a few in
        // as it is written, and takes no more than it uses): a quarter of what the chunk holds
        // so far, from kTakeLeast to kTakeMost.
        if (m_takeAhead && within + n > m_taken && (m_chunks.size() > 1 || within + n > kTakeMost)) {
            const std::size_t from = std::max(m_taken, within);
            const std::size_t ahead = std::clamp(within / 4, kTakeLeast, kTakeMost);
            const std::size_t to = std::min(kChunk, std::max(within + n, from + ahead));
            TakePages(last.data() + from, (to - from) * sizeof(T));
            m_taken = to;
        }
        last.insert(last.end(), piece, piece + n);
        return std::uint32_t(((m_chunks.size() - 1) << ChunkBits) | within);
    }

    // The elements the last chunk has room for (none before the first piece): a piece of at
    // most that many lies right after the last one.
    std::size_t roomInLast() const { return m_chunks.empty() ? 0 : kChunk - m_chunks.back().size(); }

    const T* at(std::uint32_t offset) const
    {
        return m_chunks[offset >> ChunkBits].data() + (offset & (kChunk - 1));
    }

    // Moves the chunks of other after this buffer's own (other is left empty) and returns what
    // the offsets of other's pieces grow by; throws std::length_error, moving nothing, when they
    // would no longer fit in 32 bits.
    std::uint32_t appendChunks(ChunkedBuffer&& other)
    {
        const std::size_t base = m_chunks.size();
        if (base + other.m_chunks.size() > (std::size_t(1) << (32 - ChunkBits)))
            throw std::length_error("chunked buffer full");
        m_chunks.reserve(base + other.m_chunks.size());
        for (std::vector<T>& c : other.m_chunks)
            m_chunks.push_back(std::move(c));
        if (!other.m_chunks.empty())
            m_taken = other.m_taken; // the last chunk is other's now
        std::vector<std::vector<T>>().swap(other.m_chunks);
        return std::uint32_t(base << ChunkBits);
    }

    bool empty() const { return m_chunks.empty(); }
    // Drops every piece and frees the memory.
    void clear()
    {
        std::vector<std::vector<T>>().swap(m_chunks);
        m_taken = 0;
    }

    // For a buffer that grows by many pieces: the pages of the last chunk are taken a stretch
    // at a time (TakePages) ahead of the pieces, instead of a fault per page as they arrive.
    void takePagesAhead(bool on) { m_takeAhead = on; }

private:
    static constexpr std::size_t kTakeLeast = (std::size_t(4) << 10) / sizeof(T);
    static constexpr std::size_t kTakeMost = (std::size_t(256) << 10) / sizeof(T);

    std::vector<std::vector<T>> m_chunks;
    bool m_takeAhead = false;
    std::size_t m_taken = 0; // elements of the last chunk whose pages are taken
};
