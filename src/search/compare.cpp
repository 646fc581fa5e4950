#include "search/compare.h"

#include "foundation/errors.h"
#include "platform/events.h"
#include "platform/ui.h"
#include "search/rawfile.h"
#include "search/runcontext.h"
#include "search/workerpool.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <thread>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

namespace {

constexpr std::size_t kMaxOpenFiles = 255;
constexpr std::int64_t kRetainBudget = std::int64_t(32) << 20; // bytes of blocks held at once
constexpr std::int64_t kMinBlock = std::int64_t(64) << 10;
constexpr std::int64_t kMaxBlock = std::int64_t(256) << 10;
constexpr std::int64_t kFirstBlock = std::int64_t(4) << 10;

// Compared files open at this moment, on all threads; never more than kMaxOpenFiles.
std::atomic<int> g_openFiles{0};
constexpr std::int64_t kTruncatedChunk = 500000;

// Rounds to the nearest whole number, halves to the even one.
std::int64_t roundHalfEven(double v) { return std::int64_t(std::nearbyint(v)); }

std::uint64_t rotl(std::uint64_t x, int r) { return std::rotl(x, r); }

std::uint64_t load64(const char* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// A fast 64-bit hash of a block, only used to sort blocks into candidate classes; equality is
// always confirmed byte by byte.
std::uint64_t hashBytes(const char* p, std::size_t n)
{
    constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
    std::uint64_t a = n * k1, b = a ^ k2, c = a + k1, d = a - k2;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        a = rotl(a ^ (load64(p + i) * k2), 29) * k1;
        b = rotl(b ^ (load64(p + i + 8) * k2), 29) * k1;
        c = rotl(c ^ (load64(p + i + 16) * k2), 29) * k1;
        d = rotl(d ^ (load64(p + i + 24) * k2), 29) * k1;
    }
    std::uint64_t h = a ^ rotl(b, 17) ^ rotl(c, 31) ^ rotl(d, 47);
    for (; i + 8 <= n; i += 8)
        h = rotl(h ^ (load64(p + i) * k2), 29) * k1;
    if (i < n) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + i, n - i);
        h = rotl(h ^ (w * k2), 29) * k1;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// ---- exact comparison ----------------------------------------------------------------------

// Groups files by identical content (same-size mode) or by "begins with all of a smaller file"
// (prefix mode), reading them in step block by block. Each candidate class (files equal so far)
// is followed on its own and split where its files differ; a file leaves as soon as it is alone
// in its class. Classes of up to 255 files keep their files open and their blocks in memory;
// larger classes open a file for each block read and compare against one kept block.
class ExactGrouper {
public:
    // pump: let window events run while reading (the user-interface thread only); cancel: the
    // stop request to follow.
    ExactGrouper(FileTable& t, const std::vector<std::int64_t>& indexes, bool prefixMode,
                 const CancelToken& cancel, bool pump = true,
                 std::int64_t retainBudget = kRetainBudget)
        : m_t(t), m_prefix(prefixMode), m_pump(pump), m_cancel(cancel), m_retainBudget(retainBudget)
    {
        m_files.reserve(indexes.size());
        for (std::int64_t idx : indexes)
            m_files.push_back({idx, t[std::size_t(idx)].Size});
    }
    ~ExactGrouper()
    {
        for (File& f : m_files)
            closeFile(f);
    }

    void run()
    {
        // Members stand sorted by size, then table index: the first member of a class is its
        // smallest file, the lowest index among equals.
        std::vector<int> all(m_files.size());
        for (std::size_t k = 0; k < all.size(); ++k)
            all[k] = int(k);
        std::stable_sort(all.begin(), all.end(), [&](int x, int y) { return m_files[x].size < m_files[y].size; });

        std::vector<Class> stack;
        if (m_prefix) {
            stack.push_back({all, 0, kFirstBlock});
        } else {
            for (std::size_t s = 0; s < all.size();) {
                std::size_t e = s;
                while (e < all.size() && m_files[all[e]].size == m_files[all[s]].size)
                    ++e;
                stack.push_back({std::vector<int>(all.begin() + std::ptrdiff_t(s), all.begin() + std::ptrdiff_t(e)), 0, kFirstBlock});
                s = e;
            }
            std::reverse(stack.begin(), stack.end());
        }
        while (!stack.empty()) {
            Class c = std::move(stack.back());
            stack.pop_back();
            follow(std::move(c), stack);
        }
        for (File& f : m_files) {
            closeFile(f);
            m_t[std::size_t(f.index)].DupNo = f.code;
        }
    }

private:
    struct File {
        std::int64_t index;
        std::int64_t size;
        int fd = -1;
        std::int32_t code = dnNone;
    };
    struct Class {
        std::vector<int> members; // positions in m_files, by size then index
        std::int64_t offset;      // bytes compared so far
        std::int64_t step = kFirstBlock; // length of the next block (grows while the class holds)
    };

    static void closeFile(File& f)
    {
        if (f.fd >= 0) {
            rawfile::Close(f.fd);
            f.fd = -1;
            g_openFiles.fetch_sub(1);
        }
    }

    // Takes count handles of the program-wide allowance of open compared files.
    static bool reserveFiles(int count)
    {
        int open = g_openFiles.load();
        do {
            if (open + count > int(kMaxOpenFiles))
                return false;
        } while (!g_openFiles.compare_exchange_weak(open, open + count));
        return true;
    }

    bool cancelled() const { return m_cancel.isSet(); }

    void fail(File& f)
    {
        closeFile(f);
        f.code = dnReadError;
    }

    void leave(File& f, std::int32_t code)
    {
        closeFile(f);
        f.code = code;
    }

    bool readBlock(File& f, std::int64_t offset, char* buf, std::int64_t len)
    {
        if (m_pump)
            platform::PumpEvents();
        if (f.fd >= 0)
            return rawfile::ReadExactly(f.fd, offset, buf, len);
        // A handle for this one read, counted in the allowance like the kept ones (the kept
        // ones are always given back without waiting, so this wait ends).
        while (!reserveFiles(1))
            std::this_thread::yield();
        const int fd = rawfile::OpenRecord(m_t, m_t[std::size_t(f.index)]);
        const bool ok = fd >= 0 && rawfile::ReadExactly(fd, offset, buf, len);
        rawfile::Close(fd);
        g_openFiles.fetch_sub(1);
        return ok;
    }

    bool sameSizes(const std::vector<int>& members) const
    {
        return m_files[members.front()].size == m_files[members.back()].size;
    }

    // Decides a class whose smallest files end at the compared offset.
    void resolve(const std::vector<int>& members, std::int64_t end)
    {
        if (!m_prefix) {
            const bool group = members.size() >= 2;
            const std::int32_t leader = std::int32_t(m_files[members.front()].index);
            for (int p : members)
                leave(m_files[p], group ? leader : std::int32_t(dnNone));
            return;
        }
        // Prefix mode: the smallest file (lowest index among equal sizes) is a prefix of every
        // larger file of the class; equal-size files are never paired.
        const File& lead = m_files[members.front()];
        const std::int32_t leader = std::int32_t(lead.index);
        bool anyLarger = false;
        for (int p : members)
            anyLarger = anyLarger || m_files[p].size > end;
        for (std::size_t k = 0; k < members.size(); ++k) {
            File& f = m_files[members[k]];
            if (f.size > end)
                leave(f, leader);
            else
                leave(f, (k == 0 && anyLarger) ? leader : std::int32_t(dnNone));
        }
    }

    // Follows one class to its end, pushing the classes it splits into.
    void follow(Class c, std::vector<Class>& stack)
    {
        std::vector<int>& mem = c.members;
        for (;;) {
            if (mem.size() < 2 || (m_prefix && sameSizes(mem))) {
                for (int p : mem)
                    leave(m_files[p], dnNone);
                return;
            }
            if (cancelled()) {
                for (int p : mem)
                    leave(m_files[p], dnNone);
                return;
            }
            // Classes of up to 255 files hold their blocks in memory and, while the allowance
            // of open files lasts, keep their files open; the others open a file per block.
            const bool retained = mem.size() <= kMaxOpenFiles;
            if (retained) {
                int closed = 0;
                for (int p : mem)
                    closed += m_files[p].fd < 0;
                std::vector<int> open;
                open.reserve(mem.size()); // nothing below can fail once files are reserved
                if (closed > 0 && reserveFiles(closed)) {
                    for (int p : mem) {
                        File& f = m_files[p];
                        if (f.fd < 0) {
                            f.fd = rawfile::OpenRecord(m_t, m_t[std::size_t(f.index)]);
                            if (f.fd < 0) {
                                g_openFiles.fetch_sub(1);
                                f.code = dnReadError;
                                continue;
                            }
                        }
                        open.push_back(p);
                    }
                    mem.swap(open);
                    if (mem.size() < 2)
                        continue;
                }
            }
            const std::int64_t smallest = m_files[mem.front()].size;
            std::int64_t block = kMaxBlock;
            if (retained)
                block = std::clamp((m_retainBudget / std::int64_t(mem.size())) & ~std::int64_t(4095), kMinBlock, kMaxBlock);
            // A small first block tells most different files apart without reading them whole.
            block = std::min(block, c.step);
            c.step = std::min(c.step * 16, kMaxBlock);
            const std::int64_t len = std::min(block, smallest - c.offset);
            std::vector<std::vector<int>> parts = retained ? splitRetained(mem, c.offset, len)
                                                           : splitStreamed(mem, c.offset, len);
            const std::int64_t end = c.offset + len;
            std::vector<int> keep;
            bool keepSet = false;
            for (std::vector<int>& part : parts) {
                if (part.empty())
                    continue;
                if (m_files[part.front()].size == end) {
                    resolve(part, end);
                } else if (part.size() < 2 || (m_prefix && sameSizes(part))) {
                    for (int p : part)
                        leave(m_files[p], dnNone);
                } else if (!keepSet) {
                    keep = std::move(part);
                    keepSet = true;
                } else {
                    stack.push_back({std::move(part), end, c.step});
                }
            }
            if (!keepSet)
                return;
            mem = std::move(keep);
            c.offset = end;
        }
    }

    // Splits the class by the bytes offset..offset+len, holding every member's block.
    std::vector<std::vector<int>> splitRetained(const std::vector<int>& mem, std::int64_t offset,
                                                std::int64_t len)
    {
        m_pool.resize(std::size_t(len) * mem.size());
        std::vector<int> ok;
        std::vector<const char*> block;
        ok.reserve(mem.size());
        for (std::size_t k = 0; k < mem.size(); ++k) {
            char* buf = m_pool.data() + k * std::size_t(len);
            if (readBlock(m_files[mem[k]], offset, buf, len)) {
                ok.push_back(mem[k]);
                block.push_back(buf);
            } else {
                fail(m_files[mem[k]]);
            }
        }
        return partition(ok, len, [&](std::size_t k, std::vector<char>&) { return block[k]; });
    }

    // Splits a class too large to hold open: each block is read with a short-lived handle.
    std::vector<std::vector<int>> splitStreamed(const std::vector<int>& mem, std::int64_t offset,
                                                std::int64_t len)
    {
        // The first readable member's block is kept; the members equal to it form its part,
        // the others are sorted by hash and confirmed by reading their blocks again (just read,
        // so from the cache).
        std::vector<std::vector<int>> parts(1);
        std::vector<char> first(static_cast<std::size_t>(len)), scratch(static_cast<std::size_t>(len));
        std::vector<int> others;
        std::vector<std::uint64_t> hashes;
        for (int p : mem) {
            char* buf = parts[0].empty() ? first.data() : scratch.data();
            if (!readBlock(m_files[p], offset, buf, len)) {
                fail(m_files[p]);
            } else if (parts[0].empty() || std::memcmp(first.data(), buf, std::size_t(len)) == 0) {
                parts[0].push_back(p);
            } else {
                others.push_back(p);
                hashes.push_back(hashBytes(buf, std::size_t(len)));
            }
        }
        std::vector<std::vector<int>> rest = partition(others, len, [&](std::size_t k, std::vector<char>& buf) -> const char* {
            buf.resize(std::size_t(len));
            if (!readBlock(m_files[others[k]], offset, buf.data(), len))
                return nullptr;
            return buf.data();
        }, &hashes);
        for (std::vector<int>& part : rest)
            parts.push_back(std::move(part));
        return parts;
    }

    // Partitions members (positions, by size and index) into classes of identical blocks:
    // sorted by block hash, then confirmed byte by byte against each class's first member.
    // blockOf(k, scratch) gives member k's block (nullptr when it can no longer be read).
    template <typename BlockOf>
    std::vector<std::vector<int>> partition(const std::vector<int>& mem, std::int64_t len,
                                            const BlockOf& blockOf,
                                            const std::vector<std::uint64_t>* knownHashes = nullptr)
    {
        std::vector<std::vector<int>> parts;
        if (mem.empty())
            return parts;
        std::vector<char> scratchA, scratchB;
        // Fast path: every block equal to the first.
        std::vector<std::uint64_t> hashes;
        if (knownHashes) {
            hashes = *knownHashes;
        } else {
            const char* first = blockOf(0, scratchA);
            bool allEqual = first != nullptr;
            for (std::size_t k = 1; allEqual && k < mem.size(); ++k) {
                const char* b = blockOf(k, scratchB);
                allEqual = b && std::memcmp(first, b, std::size_t(len)) == 0;
            }
            if (allEqual) {
                parts.push_back(mem);
                return parts;
            }
            hashes.resize(mem.size());
            for (std::size_t k = 0; k < mem.size(); ++k) {
                const char* b = blockOf(k, scratchB);
                hashes[k] = b ? hashBytes(b, std::size_t(len)) : 0;
            }
        }
        std::vector<std::size_t> order(mem.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return hashes[x] < hashes[y]; });
        for (std::size_t s = 0; s < order.size();) {
            std::size_t e = s;
            while (e < order.size() && hashes[order[e]] == hashes[order[s]])
                ++e;
            std::vector<std::size_t> rest(order.begin() + std::ptrdiff_t(s), order.begin() + std::ptrdiff_t(e));
            std::sort(rest.begin(), rest.end());
            while (!rest.empty()) {
                std::vector<int> part;
                std::vector<std::size_t> differ;
                const std::size_t ref = rest.front();
                const char* refBlock = rest.size() > 1 ? blockOf(ref, scratchA) : nullptr;
                if (rest.size() > 1 && !refBlock) {
                    fail(m_files[mem[ref]]);
                    rest.erase(rest.begin());
                    continue;
                }
                std::vector<char> refCopy;
                if (refBlock && refBlock == scratchA.data()) {
                    refCopy.assign(refBlock, refBlock + len);
                    refBlock = refCopy.data();
                }
                part.push_back(mem[ref]);
                for (std::size_t q = 1; q < rest.size(); ++q) {
                    const char* b = blockOf(rest[q], scratchB);
                    if (!b)
                        fail(m_files[mem[rest[q]]]);
                    else if (std::memcmp(refBlock, b, std::size_t(len)) == 0)
                        part.push_back(mem[rest[q]]);
                    else
                        differ.push_back(rest[q]);
                }
                parts.push_back(std::move(part));
                rest.swap(differ);
            }
            s = e;
        }
        return parts;
    }

    FileTable& m_t;
    bool m_prefix;
    bool m_pump;
    const CancelToken& m_cancel;
    std::int64_t m_retainBudget;
    std::vector<File> m_files;
    std::vector<char> m_pool;
};

// ---- fuzzy comparison ----------------------------------------------------------------------

// Fuzzy grouping of a run of records (recs, in index order), as one comparison of the whole run:
//
// Chunk 0: each record, in index order, joins the lowest-index earlier record that leads (one
// that joined no other record) whose first chunk it matches (FuzzyMatch above 0.7); a record that
// matches none leads. Later chunks: every group's leader (in index order) is compared with each
// of its members (in index order), chunk by chunk; a mismatch uses up one chunk of the budget
// for the whole run, and once the budget is spent a mismatching member leaves its group. A read
// failure makes the record a read error; a failed leader's members are not regrouped.
//
// The work grows about linearly with the run in the common case: a record is compared only with
// the leaders that share at least one band of sampled segments with it (a match leaves at most
// n - min matching segments unequal, so with that many plus one bands, one band is whole), and a
// candidate's bytes are confirmed by FuzzyMatch itself. The later chunks are read group by group
// (the budget is then applied in chunk order, as if they had been read chunk by chunk).
class FuzzyGrouper {
public:
    FuzzyGrouper(const CancelToken& cancel, FileTable& t, const std::vector<std::int64_t>& recs,
                 bool sameSizeOnly, std::size_t maxOpen)
        : m_cancel(cancel), m_t(t), m_recs(recs), m_sameSize(sameSizeOnly),
          m_maxOpen(std::max<std::size_t>(maxOpen, 2))
    {
        m_S = t[std::size_t(recs.front())].Size;
        m_L = m_S > 50000 ? 5000 : std::max<std::int64_t>(1, roundHalfEven(double(m_S) / 10.0));
        m_O = sameSizeOnly ? 0 : m_L;
        m_budget = roundHalfEven(double(m_S) / double(m_L) * (1.0 - 0.7));
        m_n = std::int64_t(m_L < 100 ? m_L : 100);
        m_step = roundHalfEven(double(m_L) / double(m_n));
        m_minEqual = 0;
        while (m_minEqual <= m_n && !(float(m_minEqual) / float(m_n) > 0.7f))
            ++m_minEqual;
        m_bands = std::max<std::int64_t>(1, std::min<std::int64_t>(m_n - m_minEqual + 1, m_n));
    }

    void run()
    {
        const std::size_t m = m_recs.size();
        m_code.assign(m, dnNone);
        if (m < 2 || 1 + m_O > m_S)
            return write();
        firstChunk();
        if (m_cancel.isSet()) {
            cancelAll();
            return write();
        }
        laterChunks();
        write();
    }

private:
    std::int64_t size(std::size_t k) const { return m_t[std::size_t(m_recs[k])].Size; }
    bool pairAllowed(std::size_t f, std::size_t g) const
    {
        return (size(f) == size(g)) == m_sameSize;
    }

    // Reads chunk i of record k (the bytes it had when measured; zeros past its end) into buf.
    bool readChunk(int fd, std::size_t k, std::int64_t i, char* buf) const
    {
        const std::int64_t want = std::clamp<std::int64_t>(size(k) - i * m_L, 0, m_L);
        std::memset(buf + want, 0, std::size_t(m_L - want));
        return rawfile::ReadExactly(fd, i * m_L, buf, want);
    }
    bool readChunkOnce(std::size_t k, std::int64_t i, char* buf) const
    {
        const int fd = rawfile::OpenRecord(m_t, m_t[std::size_t(m_recs[k])]);
        const bool ok = fd >= 0 && readChunk(fd, k, i, buf);
        rawfile::Close(fd);
        return ok;
    }

    // The hashes of the n sampled segments of a chunk, as FuzzyMatch takes them.
    void segmentHashes(const char* buf, std::uint64_t* out) const
    {
        for (std::int64_t k = 1; k <= m_n; ++k) {
            const std::int64_t start = k * m_step - 1;
            const std::int64_t len = start >= m_L ? 0 : std::min(m_step, m_L - start);
            out[k - 1] = hashBytes(len > 0 ? buf + start : buf, std::size_t(len));
        }
    }
    std::uint64_t bandKey(std::int64_t band, const std::uint64_t* h, std::size_t k) const
    {
        std::uint64_t key = std::uint64_t(band) * 0x9E3779B97F4A7C15ull;
        for (std::int64_t p = band; p < m_n; p += m_bands)
            key = rotl(key ^ h[p], 23) * 0xC2B2AE3D27D4EB4Full;
        if (m_sameSize)
            key ^= std::uint64_t(size(k)) * 0xff51afd7ed558ccdull;
        return key;
    }

    void firstChunk()
    {
        const std::size_t m = m_recs.size();
        std::vector<char> buf(static_cast<std::size_t>(m_L)), other(static_cast<std::size_t>(m_L));
        std::vector<std::uint64_t> hashes(static_cast<std::size_t>(m_n));
        std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> index;
        std::vector<std::uint32_t> candidates;
        for (std::size_t g = 0; g < m; ++g) {
            if (m_cancel.isSet())
                return;
            platform::PumpEvents();
            if (!readChunkOnce(g, 0, buf.data())) {
                m_code[g] = dnReadError;
                continue;
            }
            segmentHashes(buf.data(), hashes.data());
            candidates.clear();
            for (std::int64_t band = 0; band < m_bands; ++band) {
                const auto it = index.find(bandKey(band, hashes.data(), g));
                if (it != index.end())
                    candidates.insert(candidates.end(), it->second.begin(), it->second.end());
            }
            std::sort(candidates.begin(), candidates.end());
            candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
            bool joined = false;
            for (const std::uint32_t f : candidates) {
                if (!pairAllowed(f, g) || m_code[f] == dnReadError)
                    continue;
                const std::uint64_t* hf = m_leaderHashes.data() + std::size_t(m_hashSlot[f]) * std::size_t(m_n);
                std::int64_t equal = 0;
                for (std::int64_t p = 0; p < m_n; ++p)
                    equal += hf[p] == hashes[std::size_t(p)];
                if (equal < m_minEqual)
                    continue;
                // The sampled bytes themselves decide.
                if (!readChunkOnce(f, 0, other.data())) {
                    dropLeader(f);
                    continue;
                }
                if (FuzzyMatch(QByteArrayView(other.data(), m_L), QByteArrayView(buf.data(), m_L)) > 0.7f
                    && m_budget >= 0) {
                    m_code[g] = std::int32_t(f);
                    m_code[f] = std::int32_t(f);
                    joined = true;
                    break;
                }
            }
            if (joined)
                continue;
            // g leads from now on.
            if (m_hashSlot.size() < m)
                m_hashSlot.resize(m, -1);
            m_hashSlot[g] = std::int32_t(m_leaderHashes.size() / std::size_t(m_n));
            m_leaderHashes.insert(m_leaderHashes.end(), hashes.begin(), hashes.end());
            for (std::int64_t band = 0; band < m_bands; ++band)
                index[bandKey(band, hashes.data(), g)].push_back(std::uint32_t(g));
        }
    }

    // A leader that can no longer be read when a later record is checked against it: a read
    // error, and its members are in no group.
    void dropLeader(std::size_t f)
    {
        for (std::size_t g = f + 1; g < m_code.size(); ++g)
            if (m_code[g] == std::int32_t(f))
                m_code[g] = dnNone;
        m_code[f] = dnReadError;
    }

    void cancelAll()
    {
        for (std::int32_t& c : m_code)
            if (c != dnReadError)
                c = dnNone;
    }

    // What reading a group's later chunks found: for each record of the group, the first chunk
    // that failed to read (none: -1) and, for a member, the chunks that did not match the
    // leader's.
    struct Trace {
        std::int64_t failedAt = -1;
        std::vector<std::int64_t> mismatches;
    };

    void laterChunks()
    {
        const std::size_t m = m_recs.size();
        std::int64_t chunks = 0;
        while (chunks * m_L + 1 + m_O <= m_S)
            ++chunks;
        if (chunks <= 1)
            return;
        // The groups, leaders in index order.
        std::vector<std::vector<std::size_t>> members(m);
        std::vector<std::size_t> leaders;
        for (std::size_t g = 0; g < m; ++g)
            if (m_code[g] >= 0 && std::size_t(m_code[g]) != g)
                members[std::size_t(m_code[g])].push_back(g);
        for (std::size_t f = 0; f < m; ++f)
            if (m_code[f] == std::int32_t(f))
                leaders.push_back(f);
        // Read each group's later chunks; a member is followed until it has mismatched more
        // often than the whole budget allows.
        std::vector<Trace> trace(m);
        std::vector<char> lead(static_cast<std::size_t>(m_L)), buf(static_cast<std::size_t>(m_L));
        for (const std::size_t f : leaders) {
            const std::vector<std::size_t>& mem = members[f];
            for (std::size_t from = 0; from < mem.size(); from += m_maxOpen - 1) {
                if (m_cancel.isSet()) {
                    cancelAll();
                    return;
                }
                const std::size_t to = std::min(mem.size(), from + m_maxOpen - 1);
                const int leadFd = rawfile::OpenRecord(m_t, m_t[std::size_t(m_recs[f])]);
                std::vector<int> fds;
                for (std::size_t q = from; q < to; ++q)
                    fds.push_back(rawfile::OpenRecord(m_t, m_t[std::size_t(m_recs[mem[q]])]));
                for (std::size_t q = from; q < to; ++q)
                    if (fds[q - from] < 0)
                        trace[mem[q]].failedAt = 1;
                if (leadFd < 0)
                    trace[f].failedAt = 1;
                for (std::int64_t i = 1; i < chunks && trace[f].failedAt < 0; ++i) {
                    bool anyActive = false;
                    for (std::size_t q = from; q < to; ++q) {
                        const Trace& tr = trace[mem[q]];
                        anyActive = anyActive
                                    || (tr.failedAt < 0
                                        && std::int64_t(tr.mismatches.size()) <= m_budget + 1);
                    }
                    if (!anyActive)
                        break;
                    if (!readChunk(leadFd, f, i, lead.data())) {
                        trace[f].failedAt = i;
                        break;
                    }
                    for (std::size_t q = from; q < to; ++q) {
                        Trace& tr = trace[mem[q]];
                        if (tr.failedAt >= 0 || std::int64_t(tr.mismatches.size()) > m_budget + 1)
                            continue;
                        if (!readChunk(fds[q - from], mem[q], i, buf.data()))
                            tr.failedAt = i;
                        else if (!(FuzzyMatch(QByteArrayView(lead.data(), m_L), QByteArrayView(buf.data(), m_L)) > 0.7f))
                            tr.mismatches.push_back(i);
                    }
                    platform::PumpEvents();
                }
                rawfile::Close(leadFd);
                for (int fd : fds)
                    rawfile::Close(fd);
                // The leader's failure holds for every batch of its members.
                if (trace[f].failedAt >= 0)
                    break;
            }
        }
        // The budget, spent in chunk order: leaders in index order, their members in index order.
        std::vector<std::size_t> nextMismatch(m, 0);
        std::vector<std::int64_t> count(m, 0);
        for (const std::size_t f : leaders)
            count[f] = std::int64_t(members[f].size());
        std::int64_t B = m_budget;
        for (std::int64_t i = 1; i < chunks; ++i) {
            // The reads of this chunk: every record still in a group.
            std::int64_t read = 0;
            std::vector<std::size_t> failed;
            for (const std::size_t f : leaders) {
                if (m_code[f] != std::int32_t(f))
                    continue;
                for (const std::size_t k : [&] {
                         std::vector<std::size_t> grp{f};
                         for (std::size_t g : members[f])
                             if (m_code[g] == std::int32_t(f))
                                 grp.push_back(g);
                         return grp;
                     }()) {
                    if (trace[k].failedAt >= 0 && trace[k].failedAt <= i)
                        failed.push_back(k);
                    else
                        ++read;
                }
            }
            for (const std::size_t k : failed) {
                const std::int32_t was = m_code[k];
                m_code[k] = dnReadError;
                if (was >= 0 && std::size_t(was) == k) {
                    for (std::size_t g : members[k])
                        if (m_code[g] == std::int32_t(k))
                            m_code[g] = dnNone;
                    count[k] = 0;
                } else if (was >= 0) {
                    if (--count[std::size_t(was)] == 0)
                        m_code[std::size_t(was)] = dnNone;
                }
            }
            if (read <= 1)
                break;
            for (const std::size_t f : leaders) {
                if (m_code[f] != std::int32_t(f))
                    continue;
                for (const std::size_t g : members[f]) {
                    if (m_code[g] != std::int32_t(f))
                        continue;
                    const std::vector<std::int64_t>& mis = trace[g].mismatches;
                    std::size_t& at = nextMismatch[g];
                    while (at < mis.size() && mis[at] < i)
                        ++at;
                    const bool match = !(at < mis.size() && mis[at] == i);
                    if (match && B >= 0)
                        continue;
                    --B;
                    if (B >= 0)
                        continue;
                    m_code[g] = dnNone; // dropped: never regrouped
                    if (--count[f] == 0)
                        m_code[f] = dnNone;
                }
            }
        }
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

    const CancelToken& m_cancel;
    FileTable& m_t;
    const std::vector<std::int64_t>& m_recs;
    bool m_sameSize;
    std::size_t m_maxOpen;
    std::int64_t m_S = 0, m_L = 1, m_O = 0, m_budget = 0;
    std::int64_t m_n = 1, m_step = 1, m_minEqual = 1, m_bands = 1;
    std::vector<std::int32_t> m_code;          // per record: its leader's position, or a code
    std::vector<std::int32_t> m_hashSlot;      // per leader: its segment hashes in m_leaderHashes
    std::vector<std::uint64_t> m_leaderHashes;
};

// Makes the codes of the records sound: a member whose leader is no longer a leader is in no
// group, and a leader without a member is in no group.
void settleGroups(FileTable& t, const std::vector<std::int64_t>& recs)
{
    std::vector<std::int64_t> count(recs.size(), 0);
    auto posOf = [&](std::int64_t idx) {
        const auto it = std::lower_bound(recs.begin(), recs.end(), idx);
        return (it != recs.end() && *it == idx) ? std::ptrdiff_t(it - recs.begin()) : std::ptrdiff_t(-1);
    };
    for (std::int64_t idx : recs) {
        FileRec& r = t[std::size_t(idx)];
        if (r.DupNo < 0)
            continue;
        const std::ptrdiff_t lp = posOf(r.DupNo);
        if (lp < 0 || t[std::size_t(r.DupNo)].DupNo != r.DupNo)
            r.DupNo = dnNone;
        else
            ++count[std::size_t(lp)];
    }
    for (std::size_t k = 0; k < recs.size(); ++k) {
        FileRec& r = t[std::size_t(recs[k])];
        if (r.DupNo == std::int32_t(recs[k]) && count[k] < 2)
            r.DupNo = dnNone;
    }
}

void logFailure(const RunContext& run, int number, const QString& detail)
{
    run.log(QStringLiteral("Error ") + QString::number(number) + QStringLiteral(": ")
                     + ErrDescription(number) + QStringLiteral(" - ") + detail);
}

} // namespace

std::int64_t GetBufferSz(std::int64_t Sz)
{
    return Sz < 10000000 ? Sz : 500000;
}

float FuzzyMatch(QByteArrayView StrIn1, QByteArrayView StrIn2)
{
    const qsizetype len1 = StrIn1.size();
    if (len1 == 0)
        return 0.0f;
    const qsizetype n = len1 < 100 ? len1 : 100;
    const qsizetype step = qsizetype(roundHalfEven(double(len1) / double(n)));
    auto segment = [step](QByteArrayView s, qsizetype start0) {
        if (start0 >= s.size())
            return QByteArrayView();
        return s.sliced(start0, std::min(step, s.size() - start0));
    };
    qsizetype count = 0;
    for (qsizetype k = 1; k <= n; ++k) {
        const qsizetype start0 = k * step - 1;
        if (segment(StrIn1, start0) == segment(StrIn2, start0))
            ++count;
    }
    return float(count) / float(n);
}

void CompFileCnt(const RunContext& run, FileTable& t, std::int64_t dupStart, std::int64_t dupEnd, bool isTolerant,
                 bool SameSizeOnly, std::size_t maxOpen)
{
    if (dupStart < 0)
        dupStart = 0;
    if (dupEnd >= std::int64_t(t.size()))
        dupEnd = std::int64_t(t.size()) - 1;
    if (dupEnd <= dupStart)
        return;
    std::vector<std::int64_t> recs;
    for (std::int64_t k = dupStart; k <= dupEnd; ++k)
        if (t[std::size_t(k)].DupNo == dnNone)
            recs.push_back(k);
    if (recs.size() < 2)
        return;
    const std::int64_t S = t[std::size_t(dupStart)].Size;
    if (!isTolerant && !SameSizeOnly && S <= kTruncatedChunk)
        return;

    for (;;) {
        try {
            if (isTolerant) {
                FuzzyGrouper(run.cancel(), t, recs, SameSizeOnly, maxOpen).run();
                settleGroups(t, recs);
            } else {
                ExactGrouper(t, recs, !SameSizeOnly, run.cancel()).run();
            }
            return;
        } catch (const std::bad_alloc&) {
            for (std::int64_t k : recs)
                if (t[std::size_t(k)].DupNo != dnReadError)
                    t[std::size_t(k)].DupNo = dnNone;
            const FileRec& first = t[std::size_t(dupStart)];
            const QString detail = t.Path(first) + QStringLiteral("(") + QString::number(first.Size)
                                   + QStringLiteral("  bytes.)");
            logFailure(run, errOutOfMemory, detail);
            if (run.observer.AskReadError(errOutOfMemory, detail) != platform::ansRetry)
                return;
        }
    }
}

void CompFileCntMany(const RunContext& run, FileTable& t, const std::vector<CompRun>& runs,
                     bool SameSizeOnly, const std::function<void(std::size_t)>& progressed)
{
    WorkerPool& pool = run.workers;
    if (pool.size() < 2 || runs.size() < 2) {
        for (std::size_t k = 0; k < runs.size(); ++k) {
            if (!run.cancelled())
                CompFileCnt(run, t, runs[k].dupStart, runs[k].dupEnd, false, SameSizeOnly);
            if (progressed)
                progressed(k);
            platform::PumpEvents();
        }
        return;
    }
    enum : char { kPending = 0, kDone = 1, kFailed = 2 };
    std::vector<std::atomic<char>> state(runs.size());
    std::atomic<std::size_t> next{0};
    CancelToken cancel;
    cancel = run.cancelled();
    const std::int64_t budget = kRetainBudget / std::int64_t(pool.size());

    auto work = [&] {
        for (;;) {
            const std::size_t k = next.fetch_add(1);
            if (k >= runs.size())
                break;
            char outcome = kDone;
            const CompRun& r = runs[k];
            std::vector<std::int64_t> recs;
            try {
                for (std::int64_t i = std::max<std::int64_t>(r.dupStart, 0);
                     i <= r.dupEnd && i < std::int64_t(t.size()); ++i)
                    if (t[std::size_t(i)].DupNo == dnNone)
                        recs.push_back(i);
                const bool skip = recs.size() < 2 || cancel.isSet()
                                  || (!SameSizeOnly && t[std::size_t(r.dupStart)].Size <= kTruncatedChunk);
                if (!skip)
                    ExactGrouper(t, recs, !SameSizeOnly, cancel, false, budget).run();
            } catch (...) {
                for (std::int64_t i : recs)
                    t[std::size_t(i)].DupNo = dnNone;
                outcome = kFailed;
            }
            state[k].store(outcome);
        }
    };
    std::size_t inOrder = 0;
    std::vector<std::size_t> failed;
    auto waitStep = [&] {
        while (inOrder < runs.size() && state[inOrder].load() != kPending) {
            if (state[inOrder].load() == kFailed)
                failed.push_back(inOrder);
            if (progressed)
                progressed(inOrder);
            ++inOrder;
        }
        platform::PumpEvents();
        if (run.cancelled())
            cancel.cancel();
    };
    pool.Run(work, waitStep);
    for (std::size_t k : failed)
        if (!run.cancelled())
            CompFileCnt(run, t, runs[k].dupStart, runs[k].dupEnd, false, SameSizeOnly);
}
