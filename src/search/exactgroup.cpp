#include "search/exactgroup.h"

#include "search/blockhash.h"
#include "search/rawfile.h"
#include "search/workerpool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace exactgroup {

namespace {

using blockhash::hashBytes;

constexpr std::size_t kMaxOpenFiles = 255;
constexpr std::int64_t kMinBlock = std::int64_t(64) << 10;
constexpr std::int64_t kMaxBlock = std::int64_t(256) << 10;
constexpr std::int64_t kFirstBlock = std::int64_t(4) << 10;
// Files of up to this many bytes are compared whole in their first block: one read each.
constexpr std::int64_t kWholeFirst = std::int64_t(32) << 10;
// The tail probe compares the last 4 to 8 KiB of equal-size files that have more than this many
// bytes left to compare after their first block.
constexpr std::int64_t kTailProbe = std::int64_t(4) << 10;
constexpr std::int64_t kTailProbeMin = std::int64_t(64) << 10;
// A run too large to keep open hashes files of up to this many bytes whole.
constexpr std::int64_t kSieveWhole = std::int64_t(256) << 10;
// Classes holding at least this many bytes in all are followed on the worker threads side by side.
constexpr std::int64_t kParallelBytes = std::int64_t(16) << 20;

// Compared files open at this moment, on all threads; never more than kMaxOpenFiles.
std::atomic<int> g_openFiles{0};

// Thrown by a block read once the cancel request is set; ends the grouping.
struct Cancelled {};

// Groups files by identical content (same-size mode) or by "begins with all of a smaller file"
// (prefix mode), reading them in step block by block. Each candidate class (files equal so far)
// is followed on its own and split where its files differ; a file leaves as soon as it is alone
// in its class. Classes of up to 255 files keep their files open and their blocks in memory;
// larger classes open a file for each block read and compare against one kept block.
class ExactGrouper {
public:
    // cancel: the stop request to follow.
    ExactGrouper(FileTable& t, const std::vector<std::int64_t>& indexes, bool prefixMode,
                 const CancelToken& cancel, std::int64_t retainBudget, WorkerPool* pool)
        : m_t(t), m_prefix(prefixMode), m_cancel(cancel), m_retainBudget(retainBudget),
          m_workers(pool && pool->size() >= 2 ? pool : nullptr)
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
        try {
            // Classes too large to keep open are first split by a hash of a few of their
            // blocks, each file opened once.
            std::vector<Class> ready;
            for (Class& c : stack) {
                if (c.members.size() > kMaxOpenFiles)
                    sieve(c.members, ready);
                else
                    ready.push_back(std::move(c));
            }
            followAll(std::move(ready));
        } catch (const Cancelled&) {
            // The files of the classes still open were never decided: they keep dnNone.
        }
        for (File& f : m_files) {
            closeFile(f);
            m_t[std::size_t(f.index)].DupNo = f.code;
        }
        if (m_failure)
            std::rethrow_exception(m_failure);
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
        std::int64_t limit = -1;  // same size: where the compared tail begins (-1: the files' end)
        bool probed = false;      // same size: the tail was compared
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

    // Opens a record's file within the allowance of open compared files (waiting for a handle
    // while other threads hold them all: they give theirs back without waiting); -1 when it
    // cannot be opened.
    int openCounted(const File& f)
    {
        while (!reserveFiles(1))
            std::this_thread::yield();
        const int fd = rawfile::OpenRecord(m_t, m_t[std::size_t(f.index)]);
        if (fd < 0)
            g_openFiles.fetch_sub(1);
        return fd;
    }
    static void closeCounted(int fd)
    {
        if (fd >= 0) {
            rawfile::Close(fd);
            g_openFiles.fetch_sub(1);
        }
    }

    // Runs body(k) for k in 0..count-1, on the worker threads when there are any. body must not
    // throw.
    template <typename Body>
    void forEachParallel(std::size_t count, const Body& body)
    {
        if (!m_workers) {
            for (std::size_t k = 0; k < count; ++k)
                body(k);
            return;
        }
        std::atomic<std::size_t> next{0};
        m_workers->Run(
            [&] {
                for (std::size_t k; (k = next.fetch_add(1)) < count;)
                    body(k);
            },
            {});
    }

    // Splits the members of a class too large to keep open by a hash of their first block and
    // (same size) their last one, or of all their bytes when they are small, each file opened
    // once; the classes of equal hashes go to out
    // (their bytes are compared afterwards, from the start), the files alone in theirs leave.
    void sieve(std::vector<int>& members, std::vector<Class>& out)
    {
        const std::int64_t smallest = m_files[members.front()].size;
        // Small files are hashed whole (up to the smallest one's end).
        const std::int64_t first = smallest <= kSieveWhole ? smallest : kFirstBlock;
        const bool tail = !m_prefix && first < smallest;
        const std::int64_t tailFrom = tail ? (smallest - kTailProbe) & ~std::int64_t(4095) : 0;
        std::vector<std::uint64_t> hash(members.size(), 0);
        std::vector<char> state(members.size(), 0); // 0: not read (cancelled), 1: read, 2: failed
        forEachParallel(members.size(), [&](std::size_t k) {
            if (cancelled())
                return;
            thread_local std::vector<char> buf;
            buf.resize(std::size_t(std::max(first, smallest - tailFrom)));
            const File& f = m_files[members[k]];
            const int fd = openCounted(f);
            bool ok = fd >= 0 && rawfile::ReadExactly(fd, 0, buf.data(), first);
            std::uint64_t h = ok ? hashBytes(buf.data(), std::size_t(first)) : 0;
            if (ok && tail) {
                ok = rawfile::ReadExactly(fd, tailFrom, buf.data(), smallest - tailFrom);
                h = ok ? (h * 0x9E3779B97F4A7C15ull) ^ hashBytes(buf.data(), std::size_t(smallest - tailFrom)) : 0;
            }
            closeCounted(fd);
            hash[k] = h;
            state[k] = ok ? 1 : 2;
        });
        if (cancelled())
            throw Cancelled{};
        std::vector<std::size_t> order;
        for (std::size_t k = 0; k < members.size(); ++k) {
            if (state[k] == 2)
                fail(m_files[members[k]]);
            else
                order.push_back(k);
        }
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return hash[x] < hash[y]; });
        for (std::size_t s = 0; s < order.size();) {
            std::size_t e = s;
            while (e < order.size() && hash[order[e]] == hash[order[s]])
                ++e;
            std::vector<std::size_t> ks(order.begin() + std::ptrdiff_t(s), order.begin() + std::ptrdiff_t(e));
            std::sort(ks.begin(), ks.end()); // by size, then index, as the members stand
            std::vector<int> part;
            for (std::size_t k : ks)
                part.push_back(members[k]);
            if (part.size() < 2 || (m_prefix && sameSizes(part))) {
                for (int p : part)
                    leave(m_files[p], dnNone);
            } else {
                out.push_back({std::move(part), 0, kFirstBlock});
            }
            s = e;
        }
    }

    // Follows every class to its end: one after the other, or on the worker threads side by
    // side (each class on one thread, the classes it splits into shared out again).
    void followAll(std::vector<Class> stack)
    {
        std::int64_t bytes = 0;
        for (const Class& c : stack)
            bytes += m_files[c.members.back()].size * std::int64_t(c.members.size());
        if (!m_workers || bytes < kParallelBytes) {
            const std::function<void(Class&&)> push = [&](Class&& c) { stack.push_back(std::move(c)); };
            while (!stack.empty()) {
                Class c = std::move(stack.back());
                stack.pop_back();
                follow(std::move(c), push);
            }
            return;
        }
        std::mutex mutex;
        std::condition_variable changed;
        int busy = 0;
        bool stop = false;
        const std::function<void(Class&&)> push = [&](Class&& c) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stack.push_back(std::move(c));
            }
            changed.notify_one();
        };
        m_workers->Run(
            [&] {
                std::unique_lock<std::mutex> lock(mutex);
                for (;;) {
                    changed.wait(lock, [&] { return stop || !stack.empty() || busy == 0; });
                    if (stop || stack.empty())
                        break;
                    Class c = std::move(stack.back());
                    stack.pop_back();
                    ++busy;
                    lock.unlock();
                    try {
                        follow(std::move(c), push);
                        lock.lock();
                    } catch (const Cancelled&) {
                        lock.lock();
                        stop = true;
                    } catch (...) {
                        lock.lock();
                        stop = true;
                        if (!m_failure)
                            m_failure = std::current_exception();
                    }
                    --busy;
                    changed.notify_all();
                }
                changed.notify_all();
            },
            {});
        if (cancelled())
            throw Cancelled{};
    }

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

    // Reads one block; throws Cancelled instead once the cancel request is set.
    bool readBlock(File& f, std::int64_t offset, char* buf, std::int64_t len)
    {
        if (cancelled())
            throw Cancelled{};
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
    void follow(Class c, const std::function<void(Class&&)>& push)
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
            // The bytes still to compare end at the smallest file's end, or (same size) where
            // the tail probe began.
            const std::int64_t limit = (m_prefix || c.limit < 0) ? smallest : c.limit;
            std::int64_t from = c.offset, len = 0;
            // Tail probe: large equal-size files that begin alike often differ near their
            // end; their last block is compared before the rest, from the front.
            const bool probe = !m_prefix && !c.probed && c.offset > 0 && limit - c.offset > kTailProbeMin;
            if (probe) {
                from = std::max(c.offset, (limit - kTailProbe) & ~std::int64_t(4095));
                len = limit - from;
            } else {
                // Side by side, each thread holds small blocks, so that all of them together
                // hold no more than one thread alone.
                const std::int64_t maxBlock = m_workers ? kMinBlock : kMaxBlock;
                std::int64_t block = maxBlock;
                if (retained)
                    block = std::clamp((m_retainBudget / std::int64_t(mem.size())) & ~std::int64_t(4095), kMinBlock, maxBlock);
                // A small first block tells most different files apart without reading them
                // whole; small files are read whole at once.
                block = std::min(block, (c.offset == 0 && smallest <= kWholeFirst) ? smallest : c.step);
                c.step = std::min(c.step * 16, maxBlock);
                len = std::min(block, limit - c.offset);
            }
            std::vector<std::vector<int>> parts = retained ? splitRetained(mem, from, len)
                                                           : splitStreamed(mem, from, len);
            const std::int64_t end = probe ? c.offset : c.offset + len;
            const std::int64_t nextLimit = probe ? from : c.limit;
            std::vector<int> keep;
            bool keepSet = false;
            for (std::vector<int>& part : parts) {
                if (part.empty())
                    continue;
                const bool done = m_prefix ? m_files[part.front()].size == end : end == (nextLimit < 0 ? smallest : nextLimit);
                if (done) {
                    resolve(part, end);
                } else if (part.size() < 2 || (m_prefix && sameSizes(part))) {
                    for (int p : part)
                        leave(m_files[p], dnNone);
                } else if (!keepSet) {
                    keep = std::move(part);
                    keepSet = true;
                } else {
                    push({std::move(part), end, c.step, nextLimit, c.probed || probe});
                }
            }
            if (!keepSet)
                return;
            mem = std::move(keep);
            c.offset = end;
            c.limit = nextLimit;
            c.probed = c.probed || probe;
        }
    }

    // Splits the class by the bytes offset..offset+len, holding every member's block.
    std::vector<std::vector<int>> splitRetained(const std::vector<int>& mem, std::int64_t offset,
                                                std::int64_t len)
    {
        thread_local std::vector<char> pool;
        pool.resize(std::size_t(len) * mem.size());
        std::vector<int> ok;
        std::vector<const char*> block;
        ok.reserve(mem.size());
        for (std::size_t k = 0; k < mem.size(); ++k) {
            char* buf = pool.data() + k * std::size_t(len);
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
    const CancelToken& m_cancel;
    std::int64_t m_retainBudget;
    WorkerPool* m_workers;          // threads to read on side by side; nullptr: this thread alone
    std::exception_ptr m_failure;   // the first failure of a worker, passed on at the end
    std::vector<File> m_files;
};

} // namespace

void Group(FileTable& t, const std::vector<std::int64_t>& indexes, bool prefixMode,
           const CancelToken& cancel, std::int64_t retainBudget, WorkerPool* workers)
{
    ExactGrouper(t, indexes, prefixMode, cancel, retainBudget, workers).run();
}

} // namespace exactgroup
