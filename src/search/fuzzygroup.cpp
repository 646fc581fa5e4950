#include "search/fuzzygroup.h"

#include "search/blockhash.h"
#include "search/compare.h"
#include "search/rawfile.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace fuzzygroup {

namespace {

using blockhash::hashBytes;
using blockhash::roundHalfEven;

// Files of at most this many chunks may be indexed by the bands of all their later chunks.
constexpr std::int64_t kIndexedChunks = 16;
// A band of the first chunk that more leaders than this share is followed through the later
// chunks instead.
constexpr std::uint32_t kPopular = 32;
// Chunks read at once when a file is streamed (bytes: at most this times 5000).
constexpr std::int64_t kChunksPerRead = 64;

struct Cancelled {};

// Leaders by band key: for each key, how many leaders hold it and which. Compact, since a run
// of many files puts hundreds of keys per leader here: one slot per key (the first leader kept
// in it) and a shared list for the keys that more leaders hold.
class BandIndex {
public:
    std::uint32_t count(std::uint64_t key) const
    {
        const Slot* s = find(key);
        return s ? s->count : 0;
    }

    template <typename Fn>
    void forEach(std::uint64_t key, const Fn& fn) const
    {
        const Slot* s = find(key);
        if (!s)
            return;
        fn(s->first);
        for (std::uint32_t p = s->more; p != 0; p = m_more[p - 1].next)
            fn(m_more[p - 1].leader);
    }

    void add(std::uint64_t key, std::uint32_t leader)
    {
        if ((m_used + 1) * 5 > m_slots.size() * 4)
            grow();
        Slot& s = probe(m_slots, key);
        if (s.count == 0) {
            s = Slot{key, 1, leader, 0};
            ++m_used;
            return;
        }
        if (s.count < UINT32_MAX)
            ++s.count;
        m_more.push_back({leader, s.more});
        s.more = std::uint32_t(m_more.size());
    }

private:
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t count = 0; // 0: an empty slot
        std::uint32_t first = 0;
        std::uint32_t more = 0;  // 1 + index of the next leader in m_more; 0: none
    };
    struct More {
        std::uint32_t leader;
        std::uint32_t next;
    };

    static Slot& probe(std::vector<Slot>& table, std::uint64_t key)
    {
        const std::size_t mask = table.size() - 1;
        std::size_t at = std::size_t(key * 0x9E3779B97F4A7C15ull >> 20) & mask;
        while (table[at].count != 0 && table[at].key != key)
            at = (at + 1) & mask;
        return table[at];
    }
    const Slot* find(std::uint64_t key) const
    {
        if (m_slots.empty())
            return nullptr;
        const Slot& s = probe(const_cast<std::vector<Slot>&>(m_slots), key);
        return s.count != 0 ? &s : nullptr;
    }
    void grow()
    {
        std::vector<Slot> bigger(std::max<std::size_t>(1024, m_slots.size() * 2));
        for (const Slot& s : m_slots)
            if (s.count != 0)
                probe(bigger, s.key) = s;
        m_slots.swap(bigger);
    }

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
    std::vector<More> m_more;
};

class FuzzyGrouper {
public:
    FuzzyGrouper(FileTable& t, const std::vector<std::int64_t>& recs, std::int64_t S, bool sameSizeOnly,
                 const CancelToken& cancel)
        : m_t(t), m_recs(recs), m_sameSize(sameSizeOnly), m_cancel(cancel), m_S(S)
    {
        m_L = m_S > 50000 ? 5000 : std::max<std::int64_t>(1, roundHalfEven(double(m_S) / 10.0));
        m_O = sameSizeOnly ? 0 : m_L;
        m_budget = roundHalfEven(double(m_S) / double(m_L) * (1.0 - 0.7));
        m_n = m_L < 100 ? m_L : 100;
        m_step = roundHalfEven(double(m_L) / double(m_n));
        m_minEqual = 0;
        while (m_minEqual <= m_n && !(float(m_minEqual) / float(m_n) > 0.7f))
            ++m_minEqual;
        m_bands = std::max<std::int64_t>(1, std::min<std::int64_t>(m_n - m_minEqual + 1, m_n));
        m_chunks = 0;
        while (m_chunks * m_L + 1 + m_O <= m_S)
            ++m_chunks;
        // A matching pair agrees on one of any B + 1 of its later chunks.
        m_laterIndex = m_chunks <= kIndexedChunks && m_chunks - 1 >= m_budget + 1;
    }

    void run()
    {
        m_code.assign(m_recs.size(), dnNone);
        if (m_recs.size() >= 2 && m_chunks > 0) {
            try {
                for (std::size_t g = 0; g < m_recs.size(); ++g)
                    place(g);
            } catch (const Cancelled&) {
                // Records not placed yet stay in no group.
            }
        }
        write();
    }

private:
    std::int64_t size(std::size_t k) const { return m_t[std::size_t(m_recs[k])].Size; }
    bool pairAllowed(std::size_t f, std::size_t g) const { return (size(f) == size(g)) == m_sameSize; }

    // Reads chunks first.. of record k from fd into buf (count chunks, L bytes each): the bytes
    // the file had when measured, zeros past its end. False when they cannot be read.
    bool readChunks(int fd, std::size_t k, std::int64_t first, std::int64_t count, char* buf) const
    {
        if (m_cancel.isSet())
            throw Cancelled{};
        const std::int64_t at = first * m_L, len = count * m_L;
        const std::int64_t want = std::clamp<std::int64_t>(size(k) - at, 0, len);
        std::memset(buf + want, 0, std::size_t(len - want));
        return rawfile::ReadExactly(fd, at, buf, want);
    }

    // The hashes of the n sampled segments of a chunk, as FuzzyMatch takes them.
    void segmentHashes(const char* chunk, std::uint64_t* out) const
    {
        for (std::int64_t k = 1; k <= m_n; ++k) {
            const std::int64_t start = k * m_step - 1;
            const std::int64_t len = start >= m_L ? 0 : std::min(m_step, m_L - start);
            out[k - 1] = hashBytes(len > 0 ? chunk + start : chunk, std::size_t(len));
        }
    }
    // The key of one band of chunk i: every bands-th segment hash from band on.
    std::uint64_t bandKey(std::int64_t i, std::int64_t band, const std::uint64_t* h, std::size_t k) const
    {
        std::uint64_t key = (std::uint64_t(i) << 32 | std::uint64_t(band)) * 0x9E3779B97F4A7C15ull;
        for (std::int64_t p = band; p < m_n; p += m_bands)
            key = std::rotl(key ^ h[p], 23) * 0xC2B2AE3D27D4EB4Full;
        if (m_sameSize)
            key ^= std::uint64_t(size(k)) * 0xff51afd7ed558ccdull;
        return key;
    }

    // Decides record g: it joins the lowest-index leader it matches, or leads.
    void place(std::size_t g)
    {
        // Indexed files are read whole (at most 16 chunks); longer ones only their first chunk
        // here, the rest while a pair is checked.
        const std::int64_t kept = m_laterIndex ? m_chunks : 1;
        m_bytes.resize(std::size_t(kept * m_L));
        m_hashes.resize(std::size_t(kept * m_n));
        {
            const int fd = rawfile::OpenRecord(m_t, m_t[std::size_t(m_recs[g])]);
            const bool ok = fd >= 0 && readChunks(fd, g, 0, kept, m_bytes.data());
            rawfile::Close(fd);
            if (!ok) {
                m_code[g] = dnReadError;
                return;
            }
        }
        for (std::int64_t i = 0; i < kept; ++i)
            segmentHashes(m_bytes.data() + i * m_L, m_hashes.data() + i * m_n);

        for (const std::uint32_t f : candidates(g)) {
            if (m_code[f] != std::int32_t(f) && !(m_code[f] == dnNone && m_isLeader[f]))
                continue;
            const int outcome = pairMatches(f, g);
            if (outcome == kGFailed) {
                m_code[g] = dnReadError;
                return;
            }
            if (outcome == kMatch) {
                m_code[g] = std::int32_t(f);
                m_code[f] = std::int32_t(f);
                return;
            }
        }
        lead(g);
    }

    // The leaders that g may match, ascending: those that share a whole band of sampled
    // segments with it in the first chunk (a matching pair's first chunks match), of an allowed
    // size, whose first chunk's segments agree with g's often enough. A band many leaders share
    // (a beginning common to many files) is not followed itself: its leaders are indexed by the
    // bands of their later chunks too, and g looks there in the B + 1 later chunks whose bands
    // the fewest leaders hold (a matching pair agrees on one of any B + 1 of its later chunks).
    std::vector<std::uint32_t> candidates(std::size_t g)
    {
        std::vector<std::uint32_t> out;
        bool popular = false;
        for (std::int64_t b = 0; b < m_bands; ++b) {
            const std::uint64_t key = bandKey(0, b, m_hashes.data(), g);
            if (m_laterIndex && m_first.count(key) > kPopular)
                popular = true;
            else
                m_first.forEach(key, [&](std::uint32_t f) { out.push_back(f); });
        }
        if (popular) {
            std::vector<std::pair<std::uint64_t, std::int64_t>> load;
            for (std::int64_t i = 1; i < m_chunks; ++i) {
                std::uint64_t sum = 0;
                for (std::int64_t b = 0; b < m_bands; ++b)
                    sum += m_later.count(bandKey(i, b, m_hashes.data() + i * m_n, g));
                load.push_back({sum, i});
            }
            std::sort(load.begin(), load.end());
            for (std::int64_t q = 0; q <= m_budget; ++q) {
                const std::int64_t i = load[std::size_t(q)].second;
                for (std::int64_t b = 0; b < m_bands; ++b)
                    m_later.forEach(bandKey(i, b, m_hashes.data() + i * m_n, g),
                                    [&](std::uint32_t f) { out.push_back(f); });
            }
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        std::erase_if(out, [&](std::uint32_t f) {
            if (!pairAllowed(f, g))
                return true;
            const std::uint32_t* hf = m_leaderHashes.data() + std::size_t(m_hashSlot[f]) * std::size_t(m_n);
            std::int64_t equal = 0;
            for (std::int64_t p = 0; p < m_n; ++p)
                equal += hf[p] == std::uint32_t(m_hashes[std::size_t(p)]);
            return equal < m_minEqual;
        });
        return out;
    }

    void lead(std::size_t g)
    {
        if (m_hashSlot.size() < m_recs.size()) {
            m_hashSlot.resize(m_recs.size(), 0);
            m_isLeader.resize(m_recs.size(), false);
            m_laterIndexed.resize(m_recs.size(), false);
        }
        m_isLeader[g] = true;
        m_hashSlot[g] = std::uint32_t(m_leaderHashes.size() / std::size_t(m_n));
        for (std::int64_t p = 0; p < m_n; ++p)
            m_leaderHashes.push_back(std::uint32_t(m_hashes[std::size_t(p)]));
        bool popular = false;
        std::vector<std::uint64_t> crossed;
        for (std::int64_t b = 0; b < m_bands; ++b) {
            const std::uint64_t key = bandKey(0, b, m_hashes.data(), g);
            m_first.add(key, std::uint32_t(g));
            const std::uint32_t count = m_first.count(key);
            popular = popular || count > kPopular;
            if (count == kPopular + 1)
                crossed.push_back(key);
        }
        if (!m_laterIndex || !popular)
            return;
        // Every leader of a band that many share is indexed by its later chunks as well.
        addLater(g, m_hashes.data());
        for (const std::uint64_t key : crossed) {
            std::vector<std::uint32_t> leaders;
            m_first.forEach(key, [&](std::uint32_t f) { leaders.push_back(f); });
            for (const std::uint32_t f : leaders)
                if (!m_laterIndexed[f] && m_code[f] != dnReadError)
                    indexLaterAgain(f);
        }
    }

    void addLater(std::size_t f, const std::uint64_t* hashes)
    {
        m_laterIndexed[f] = true;
        for (std::int64_t i = 1; i < m_chunks; ++i)
            for (std::int64_t b = 0; b < m_bands; ++b)
                m_later.add(bandKey(i, b, hashes + i * m_n, f), std::uint32_t(f));
    }

    // Reads an earlier leader again to index its later chunks; one that can no longer be read
    // is a read error.
    void indexLaterAgain(std::size_t f)
    {
        std::vector<char> bytes(std::size_t(m_chunks * m_L));
        const int fd = rawfile::OpenRecord(m_t, m_t[std::size_t(m_recs[f])]);
        const bool ok = fd >= 0 && readChunks(fd, f, 0, m_chunks, bytes.data());
        rawfile::Close(fd);
        if (!ok) {
            dropLeader(f);
            return;
        }
        std::vector<std::uint64_t> hashes(std::size_t(m_chunks * m_n));
        for (std::int64_t i = 0; i < m_chunks; ++i)
            segmentHashes(bytes.data() + i * m_L, hashes.data() + i * m_n);
        addLater(f, hashes.data());
    }

    enum { kNoMatch, kMatch, kGFailed };

    // Compares leader f with record g chunk by chunk: the first chunks must match, and at most
    // the budget of the later ones may not. A leader that can no longer be read is a read error
    // and its members are in no group.
    int pairMatches(std::size_t f, std::size_t g)
    {
        const int ff = rawfile::OpenRecord(m_t, m_t[std::size_t(m_recs[f])]);
        const bool gKept = m_laterIndex;
        const int gf = gKept ? -1 : rawfile::OpenRecord(m_t, m_t[std::size_t(m_recs[g])]);
        struct Closer {
            int a, b;
            ~Closer()
            {
                rawfile::Close(a);
                rawfile::Close(b);
            }
        } closer{ff, gf};
        if (ff < 0) {
            dropLeader(f);
            return kNoMatch;
        }
        if (!gKept && gf < 0)
            return kGFailed;
        const std::int64_t perRead = gKept ? m_chunks : kChunksPerRead;
        std::vector<char> fb(std::size_t(perRead * m_L)), gb(gKept ? 0 : std::size_t(perRead * m_L));
        std::int64_t mismatches = 0;
        for (std::int64_t first = 0; first < m_chunks; first += perRead) {
            const std::int64_t count = std::min(perRead, m_chunks - first);
            if (!readChunks(ff, f, first, count, fb.data())) {
                dropLeader(f);
                return kNoMatch;
            }
            if (!gKept && !readChunks(gf, g, first, count, gb.data()))
                return kGFailed;
            const char* gBytes = gKept ? m_bytes.data() + first * m_L : gb.data();
            for (std::int64_t c = 0; c < count; ++c) {
                const bool same = FuzzyMatch(QByteArrayView(fb.data() + c * m_L, m_L),
                                             QByteArrayView(gBytes + c * m_L, m_L))
                                  > 0.7f;
                if (same)
                    continue;
                if (first + c == 0 || ++mismatches > m_budget)
                    return kNoMatch;
            }
        }
        return kMatch;
    }

    // A leader that can no longer be read: a read error, and its members are in no group.
    void dropLeader(std::size_t f)
    {
        for (std::size_t g = f + 1; g < m_code.size(); ++g)
            if (m_code[g] == std::int32_t(f))
                m_code[g] = dnNone;
        m_code[f] = dnReadError;
    }

    void write()
    {
        for (std::size_t k = 0; k < m_recs.size(); ++k) {
            FileRec& r = m_t[std::size_t(m_recs[k])];
            if (m_code[k] == dnReadError)
                r.DupNo = dnReadError;
            else if (m_code[k] >= 0)
                r.DupNo = std::int32_t(m_recs[std::size_t(m_code[k])]);
            else
                r.DupNo = dnNone;
        }
    }

    FileTable& m_t;
    const std::vector<std::int64_t>& m_recs;
    bool m_sameSize;
    const CancelToken& m_cancel;
    std::int64_t m_S = 0, m_L = 1, m_O = 0, m_budget = 0, m_chunks = 0;
    std::int64_t m_n = 1, m_step = 1, m_minEqual = 1, m_bands = 1;
    bool m_laterIndex = false;                 // files short enough to index their later chunks
    std::vector<std::int32_t> m_code;          // per record: its leader's position, or a code
    std::vector<bool> m_isLeader;              // per record: it led when it was placed
    std::vector<std::uint32_t> m_hashSlot;     // per leader: its first chunk's hashes in m_leaderHashes
    std::vector<std::uint32_t> m_leaderHashes; // the leaders' first-chunk segment hashes (32 bits)
    std::vector<bool> m_laterIndexed;          // per leader: its later chunks are in m_later
    BandIndex m_first;                         // leaders by the bands of their first chunk
    BandIndex m_later;                         // some leaders by the bands of their later chunks
    std::vector<char> m_bytes;                 // the record being placed: its kept chunks
    std::vector<std::uint64_t> m_hashes;       // and their segment hashes
};

} // namespace

void Group(FileTable& t, const std::vector<std::int64_t>& recs, std::int64_t S, bool sameSizeOnly,
           const CancelToken& cancel)
{
    FuzzyGrouper(t, recs, S, sameSizeOnly, cancel).run();
}

} // namespace fuzzygroup
