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

// One fuzzy comparison over at most 255 records (list, in index order). The first nCarried
// records are leaders of groups found in an earlier window: they are compared with the new
// records but not with each other, and they keep their groups. With newPairs false the new
// records are compared with the carried leaders only. decided (when given) gets, for each
// record, whether it joined another record's group at the first chunk or could not be read:
// such a record is settled and is compared with no later record.
void fuzzyWindow(const CancelToken& cancel, FileTable& t, const std::vector<std::int64_t>& list, std::size_t nCarried,
                 bool SameSizeOnly, bool newPairs = true, std::vector<char>* decided = nullptr)
{
    const std::size_t m = list.size();
    if (decided)
        decided->assign(m, 0);
    if (m < 2)
        return;
    std::vector<char> joined(m, 0);
    const std::int64_t S = t[std::size_t(list.front())].Size;
    const std::int64_t L = S > 50000 ? 5000 : std::max<std::int64_t>(1, roundHalfEven(double(S) / 10.0));
    const std::int64_t O = SameSizeOnly ? 0 : L;
    std::int64_t B = roundHalfEven(double(S) / double(L) * (1.0 - 0.7));

    std::vector<std::int32_t> code(m, dnNone); // local: position of the leader, or a code < 0
    std::vector<int> fds(m, -1);
    std::vector<int> members(m, 0);
    std::vector<char> bufs(std::size_t(L) * m, ' ');
    auto buf = [&](std::size_t k) { return bufs.data() + k * std::size_t(L); };
    for (std::size_t k = 0; k < m; ++k) {
        fds[k] = rawfile::OpenRecord(t, t[std::size_t(list[k])]);
        if (fds[k] < 0)
            code[k] = dnReadError;
    }
    auto pairAllowed = [&](std::size_t f, std::size_t g) {
        if (f < nCarried && g < nCarried)
            return false;
        if (!newPairs && f >= nCarried && g >= nCarried)
            return false;
        const bool same = t[std::size_t(list[f])].Size == t[std::size_t(list[g])].Size;
        return same == SameSizeOnly;
    };
    for (std::int64_t i = 0; i * L + 1 + O <= S; ++i) {
        if (cancel.isSet()) {
            for (std::size_t k = 0; k < m; ++k)
                if (code[k] != dnReadError)
                    code[k] = dnNone;
            break;
        }
        int read = 0;
        std::vector<std::size_t> failed;
        for (std::size_t k = 0; k < m; ++k) {
            if (code[k] == dnReadError || (i > 0 && code[k] == dnNone))
                continue;
            // The bytes the file had when measured must all be there; past its end the chunk
            // is zero.
            const std::int64_t want = std::clamp<std::int64_t>(t[std::size_t(list[k])].Size - i * L, 0, L);
            std::memset(buf(k) + want, 0, std::size_t(L - want));
            if (rawfile::ReadExactly(fds[k], i * L, buf(k), want)) {
                ++read;
            } else {
                failed.push_back(k);
            }
            platform::PumpEvents();
        }
        for (std::size_t k : failed) {
            const std::int32_t was = code[k];
            code[k] = dnReadError;
            if (was >= 0 && std::size_t(was) == k) {
                // A failed leader: its members are not regrouped (fuzzy matches are not transitive).
                for (std::size_t g = 0; g < m; ++g)
                    if (g != k && code[g] == std::int32_t(k))
                        code[g] = dnNone;
                members[k] = 0;
            } else if (was >= 0) {
                if (--members[std::size_t(was)] == 0)
                    code[std::size_t(was)] = dnNone;
            }
        }
        if (read <= 1)
            break;
        for (std::size_t f = 0; f + 1 < m; ++f) {
            if (i == 0) {
                if (code[f] != dnNone)
                    continue;
                for (std::size_t g = f + 1; g < m; ++g) {
                    if (code[g] != dnNone || !pairAllowed(f, g))
                        continue;
                    if (FuzzyMatch(QByteArrayView(buf(f), L), QByteArrayView(buf(g), L)) > 0.7f && B >= 0) {
                        code[g] = std::int32_t(f);
                        code[f] = std::int32_t(f);
                        joined[g] = 1;
                        ++members[f];
                    }
                }
            } else if (code[f] == std::int32_t(f)) {
                for (std::size_t g = f + 1; g < m; ++g) {
                    if (code[g] != std::int32_t(f))
                        continue;
                    if (FuzzyMatch(QByteArrayView(buf(f), L), QByteArrayView(buf(g), L)) > 0.7f && B >= 0)
                        continue;
                    --B;
                    if (B >= 0)
                        continue;
                    code[g] = dnDropped;
                    if (--members[f] == 0)
                        code[f] = dnNone;
                }
            }
            platform::PumpEvents();
        }
        for (std::size_t k = 0; k < m; ++k)
            if (code[k] == dnDropped)
                code[k] = dnNone;
    }
    for (int fd : fds)
        if (fd >= 0)
            rawfile::Close(fd);
    if (decided)
        for (std::size_t k = 0; k < m; ++k)
            (*decided)[k] = char(joined[k] || code[k] == dnReadError);
    for (std::size_t k = 0; k < m; ++k) {
        FileRec& r = t[std::size_t(list[k])];
        if (code[k] == dnReadError)
            r.DupNo = dnReadError;
        else if (code[k] >= 0)
            r.DupNo = std::int32_t(list[std::size_t(code[k])]);
        else if (k >= nCarried)
            r.DupNo = dnNone;
        // A carried leader that found nothing new keeps its group.
    }
}

// Fuzzy comparison of any number of records with at most maxOpen files open at a time. Longer
// runs go in windows of new records; each window's records are compared first with every
// earlier record that may still lead (a group's leader, or a record in no group that never
// joined one), in passes of as many as the open files allow, lowest indexes first, so that a
// record joins the lowest-index one that matches; those that joined none are then compared with
// each other.
void fuzzyRun(const CancelToken& cancel, FileTable& t, const std::vector<std::int64_t>& recs, bool SameSizeOnly,
              std::size_t maxOpen)
{
    maxOpen = std::max<std::size_t>(maxOpen, 2);
    if (recs.size() <= maxOpen) {
        fuzzyWindow(cancel, t, recs, 0, SameSizeOnly);
        return;
    }
    const std::size_t chunk = std::max<std::size_t>(maxOpen / 2, 1);
    std::vector<char> member(recs.size(), 0); // joined another record's group once
    std::vector<std::int64_t> reps;
    for (std::size_t pos = 0; pos < recs.size() && !cancel.isSet();) {
        const std::size_t take = std::min(chunk, recs.size() - pos);
        std::vector<std::size_t> open; // positions in recs
        for (std::size_t k = pos; k < pos + take; ++k)
            open.push_back(k);
        std::vector<char> decided;
        for (std::size_t l = 0; l < reps.size() && !open.empty() && !cancel.isSet();) {
            const std::size_t carried = std::min(maxOpen - open.size(), reps.size() - l);
            std::vector<std::int64_t> window(reps.begin() + std::ptrdiff_t(l), reps.begin() + std::ptrdiff_t(l + carried));
            for (std::size_t k : open)
                window.push_back(recs[k]);
            fuzzyWindow(cancel, t, window, carried, SameSizeOnly, false, &decided);
            std::vector<std::size_t> rest;
            for (std::size_t q = 0; q < open.size(); ++q) {
                if (decided[carried + q])
                    member[open[q]] = 1;
                else
                    rest.push_back(open[q]);
            }
            open.swap(rest);
            l += carried;
        }
        if (!cancel.isSet() && !open.empty()) {
            std::vector<std::int64_t> window;
            for (std::size_t k : open)
                window.push_back(recs[k]);
            fuzzyWindow(cancel, t, window, 0, SameSizeOnly, true, &decided);
            for (std::size_t q = 0; q < open.size(); ++q)
                if (decided[q])
                    member[open[q]] = 1;
        }
        pos += take;
        reps.clear();
        for (std::size_t k = 0; k < pos; ++k) {
            const std::int32_t c = t[std::size_t(recs[k])].DupNo;
            if (c == std::int32_t(recs[k]) || (c == dnNone && !member[k]))
                reps.push_back(recs[k]);
        }
    }
}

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
                fuzzyRun(run.cancel(), t, recs, SameSizeOnly, maxOpen);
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
