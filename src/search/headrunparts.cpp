#include "search/headrunparts.h"

#include "search/blockhash.h"
#include "search/rawfile.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace headparts {

void GroupKept(FileTable& t, const HeadBuffer& kept, std::int64_t dupStart, std::int64_t dupEnd,
               std::int64_t size)
{
    // Sorted by a hash of the bytes, then each class confirmed byte by byte against its lowest
    // index.
    std::vector<std::pair<std::size_t, std::int64_t>> keyed;
    for (std::int64_t i = dupStart; i <= dupEnd; ++i)
        if (t[std::size_t(i)].DupNo == dnNone)
            keyed.push_back({std::hash<std::string_view>()(std::string_view(kept.head(i), std::size_t(size))), i});
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t s = 0; s < keyed.size();) {
        std::size_t e = s;
        while (e < keyed.size() && keyed[e].first == keyed[s].first)
            ++e;
        std::vector<std::int64_t> rest;
        for (std::size_t k = s; k < e; ++k)
            rest.push_back(keyed[k].second);
        while (rest.size() >= 2) {
            std::vector<std::int64_t> cls{rest.front()}, differ;
            for (std::size_t q = 1; q < rest.size(); ++q) {
                if (std::memcmp(kept.head(rest.front()), kept.head(rest[q]), std::size_t(size)) == 0)
                    cls.push_back(rest[q]);
                else
                    differ.push_back(rest[q]);
            }
            if (cls.size() >= 2)
                for (std::int64_t i : cls)
                    t[std::size_t(i)].DupNo = std::int32_t(cls.front());
            rest.swap(differ);
        }
        s = e;
    }
}

namespace {

constexpr std::int64_t kSieveBlock = std::int64_t(4) << 10;

// Reads the head of a file of size bytes into out and its sieve hash after it; false when the
// file no longer holds those bytes.
bool readSieved(int fd, std::int64_t size, char* out)
{
    thread_local std::vector<char> buf;
    const std::int64_t first = size <= kSieveWhole ? size : kSieveBlock;
    const std::int64_t tailFrom = first < size ? (size - kSieveBlock) & ~(kSieveBlock - 1) : size;
    buf.resize(std::size_t(std::max<std::int64_t>({first, size - tailFrom, HeadBuffer::kHeadLen})));
    // Only the bytes the file holds are asked for (a read past its end costs a second call that
    // finds the end); a shorter head is filled up with zero bytes.
    if (rawfile::ReadUpTo(fd, 0, buf.data(), first) < first)
        return false;
    if (first < HeadBuffer::kHeadLen)
        std::memset(buf.data() + first, 0, std::size_t(HeadBuffer::kHeadLen - first));
    std::memcpy(out, buf.data(), HeadBuffer::kHeadLen);
    std::uint64_t h = blockhash::hashBytes(buf.data(), std::size_t(first));
    if (tailFrom < size) {
        if (!rawfile::ReadExactly(fd, tailFrom, buf.data(), size - tailFrom))
            return false;
        h = (h * 0x9E3779B97F4A7C15ull) ^ blockhash::hashBytes(buf.data(), std::size_t(size - tailFrom));
    }
    std::memcpy(out + HeadBuffer::kHeadLen, &h, kSieveLen);
    return true;
}

} // namespace

Outcome ReadHead(const FileTable& t, std::int64_t i, HeadBuffer& heads, bool sieve)
{
    const FileRec& r = t[std::size_t(i)];
    const int fd = rawfile::OpenRecord(t, r);
    if (fd < 0)
        return kOpenFailed;
    bool ok = false;
    if (sieve) {
        ok = readSieved(fd, r.Size, heads.head(i));
    } else {
        // The bytes the file holds, the rest of the head zero bytes (as readSieved).
        const std::int64_t want = std::clamp<std::int64_t>(r.Size, 0, heads.width());
        ok = rawfile::ReadUpTo(fd, 0, heads.head(i), want) >= want;
        std::memset(heads.head(i) + want, 0, std::size_t(heads.width() - want));
    }
    rawfile::Close(fd);
    return ok ? kRead : kReadFailed;
}

namespace {

// Puts the records of from..to (and their heads) in the order order gives: position k takes the
// record that stood at from + order[k]. Applied in place, cycle by cycle.
void applyOrder(FileTable& t, HeadBuffer& heads, std::int64_t from, const std::vector<std::uint32_t>& order)
{
    const std::size_t w = std::size_t(heads.width());
    std::vector<char> placed(order.size(), 0), held(w);
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (placed[k] || order[k] == k)
            continue;
        const FileRec first = t[std::size_t(from) + k];
        std::memcpy(held.data(), heads.head(from + std::int64_t(k)), w);
        std::size_t at = k;
        for (;;) {
            placed[at] = 1;
            const std::size_t src = order[at];
            if (src == k) {
                t[std::size_t(from) + at] = first;
                std::memcpy(heads.head(from + std::int64_t(at)), held.data(), w);
                break;
            }
            t[std::size_t(from) + at] = t[std::size_t(from) + src];
            std::memcpy(heads.head(from + std::int64_t(at)), heads.head(from + std::int64_t(src)), w);
            at = src;
        }
    }
}

} // namespace

// Each head is hashed once and the heads are compared only to tell different ones apart, so a
// range whose files all begin alike costs no more than one whose files begin differently.
void SortByHead(FileTable& t, HeadBuffer& heads, std::int64_t from, std::int64_t to, bool sieve)
{
    if (to <= from)
        return;
    const std::size_t m = std::size_t(to - from + 1);
    auto head = [&](std::uint32_t k) { return heads.head(from + std::int64_t(k)); };
    auto sameHead = [&](std::uint32_t x, std::uint32_t y) {
        return std::memcmp(head(x), head(y), HeadBuffer::kHeadLen) == 0;
    };
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(m);
    for (std::uint32_t k = 0; k < m; ++k)
        keyed[k] = {blockhash::hashBytes(head(k), HeadBuffer::kHeadLen), k};
    std::sort(keyed.begin(), keyed.end());

    // The classes of equal heads: their members in grouped[begin, end), ascending.
    struct Class {
        std::uint32_t rep, begin, end;
    };
    std::vector<Class> classes;
    std::vector<std::uint32_t> grouped, rest, differ;
    grouped.reserve(m);
    for (std::size_t s = 0; s < m;) {
        std::size_t e = s + 1;
        bool allSame = true;
        while (e < m && keyed[e].first == keyed[s].first) {
            allSame = allSame && sameHead(keyed[s].second, keyed[e].second);
            ++e;
        }
        if (allSame) {
            classes.push_back({keyed[s].second, std::uint32_t(grouped.size()), std::uint32_t(grouped.size() + (e - s))});
            for (std::size_t q = s; q < e; ++q)
                grouped.push_back(keyed[q].second);
        } else { // heads of one hash that differ
            rest.clear();
            for (std::size_t q = s; q < e; ++q)
                rest.push_back(keyed[q].second);
            while (!rest.empty()) {
                const std::uint32_t rep = rest.front(), begin = std::uint32_t(grouped.size());
                differ.clear();
                for (std::uint32_t q : rest)
                    (sameHead(rep, q) ? grouped : differ).push_back(q);
                classes.push_back({rep, begin, std::uint32_t(grouped.size())});
                rest.swap(differ);
            }
        }
        s = e;
    }
    std::sort(classes.begin(), classes.end(), [&](const Class& a, const Class& b) {
        return std::memcmp(head(a.rep), head(b.rep), HeadBuffer::kHeadLen) < 0;
    });

    auto sieveOf = [&](std::uint32_t k) {
        std::uint64_t h = 0;
        if (sieve)
            std::memcpy(&h, head(k) + HeadBuffer::kHeadLen, kSieveLen);
        return h;
    };
    std::vector<std::uint32_t> order;
    order.reserve(m);
    for (const Class& c : classes) {
        const auto b = grouped.begin() + c.begin, e = grouped.begin() + c.end;
        std::sort(b, e, [&](std::uint32_t x, std::uint32_t y) {
            const std::int64_t sx = t[std::size_t(from) + x].Size, sy = t[std::size_t(from) + y].Size;
            if (sx != sy)
                return sx < sy;
            const std::uint64_t hx = sieveOf(x), hy = sieveOf(y);
            return hx != hy ? hx < hy : x < y;
        });
        order.insert(order.end(), b, e);
    }
    applyOrder(t, heads, from, order);
}

std::vector<Run> EqualHeadRuns(const FileTable& t, const HeadBuffer& heads, std::int64_t from, std::int64_t to,
                               std::int64_t keyLen)
{
    std::vector<Run> runList;
    std::int64_t prev = -1, runStart = -1, runEnd = -1;
    for (std::int64_t i = from; i <= to; ++i) {
        if (t[std::size_t(i)].DupNo == dnReadError)
            continue;
        if (prev >= 0 && std::memcmp(heads.head(prev), heads.head(i), std::size_t(keyLen)) == 0) {
            if (runStart < 0)
                runStart = prev;
            runEnd = i;
        } else if (runStart >= 0) {
            runList.push_back({{runStart, runEnd}, i});
            runStart = -1;
        }
        prev = i;
    }
    if (runStart >= 0)
        runList.push_back({{runStart, runEnd}, to});
    return runList;
}


} // namespace headparts
