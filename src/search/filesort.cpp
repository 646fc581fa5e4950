#include "search/filesort.h"

#include "foundation/pathutil.h"
#include "foundation/sidebyside.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace {

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int compareSize(std::int64_t a, std::int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The collator of file names, in the user's locale. Made once and kept, since making one is far
// dearer than a comparison. It only orders names: which names are the same is decided by their
// SameNameKey alone, and names with different keys that the collator finds equal are ordered by
// the keys' code units, so that a sort and a comparison agree.
const QCollator& nameCollator()
{
    static const QCollator collator{QLocale()};
    return collator;
}

// Compares two name keys: 0 exactly when they are equal.
int compareKeys(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    const int c = sign(nameCollator().compare(a, b));
    return c != 0 ? c : sign(a.compare(b));
}

int compareNames(const QString& a, const QString& b)
{
    return compareKeys(SameNameKey(a, true), SameNameKey(b, true));
}

// Full case folding (Unicode's default folding, multi-unit foldings included).
QString foldFully(const QString& s)
{
    QString out(s.size() + 8, Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                        reinterpret_cast<const UChar*>(s.constData()),
                                        int32_t(s.size()), U_FOLD_CASE_DEFAULT, &err);
        if (U_SUCCESS(err)) {
            out.resize(n);
            return out;
        }
        if (err != U_BUFFER_OVERFLOW_ERROR)
            break;
        out.resize(n);
    }
    return s.toCaseFolded();
}

bool plainAscii(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            return false;
    return true;
}

// (l + r) / 2 rounded to the nearest whole number, halves to the even one.
std::int64_t middleIndex(std::int64_t l, std::int64_t r)
{
    const std::int64_t sum = l + r;
    const std::int64_t half = sum / 2;
    if (sum % 2 == 0)
        return half;
    return (half % 2 == 0) ? half : half + 1;
}

// Puts the records l.. (and, with withHeads, their heads) in the sorted order: position k takes
// the record that stood at l + order[k]. Applied in place, cycle by cycle, so that sorting a
// table of millions of records needs no second copy of it; order is used up.
void permuteInPlace(FileTable& t, HeadBuffer* heads, std::int64_t l, std::vector<std::int32_t>& order,
                    bool withHeads)
{
    const std::size_t w = withHeads ? std::size_t(heads->width()) : 0;
    std::vector<char> held(w);
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (order[k] == std::int32_t(k))
            continue;
        const FileRec first = t[std::size_t(l) + k];
        if (withHeads)
            std::memcpy(held.data(), heads->head(l + std::int64_t(k)), w);
        std::size_t at = k;
        for (;;) {
            const std::size_t src = std::size_t(order[at]);
            order[at] = std::int32_t(at); // placed
            if (src == k) {
                t[std::size_t(l) + at] = first;
                if (withHeads)
                    std::memcpy(heads->head(l + std::int64_t(at)), held.data(), w);
                break;
            }
            t[std::size_t(l) + at] = t[std::size_t(l) + src];
            if (withHeads)
                std::memcpy(heads->head(l + std::int64_t(at)), heads->head(l + std::int64_t(src)), w);
            at = src;
        }
    }
}

// One partition step of l..r (l < r): pivot the element at the middle index, scan from both
// ends, swap. The parts left to sort are l..j and i..r.
template <typename T, typename Cmp>
void partitionOnce(T* a, std::int64_t l, std::int64_t r, const Cmp& cmp, std::int64_t& iOut,
                   std::int64_t& jOut)
{
    std::int64_t i = l, j = r;
    const T pivot = a[middleIndex(l, r)];
    do {
        while (cmp(a[i], pivot) == -1 && i < r)
            ++i;
        while (cmp(pivot, a[j]) == -1 && j > l)
            --j;
        if (i <= j) {
            std::swap(a[i], a[j]);
            ++i;
            --j;
        }
    } while (i <= j);
    iOut = i;
    jOut = j;
}

// The partition sort of a[l..r]: the elements are the records themselves or indexes standing
// for them; cmp(x, y) compares two elements (-1, 0, 1). A range whose budget of partitions is
// spent is sorted stably instead.
template <typename T, typename Cmp>
void partitionSort(T* a, std::int64_t l, std::int64_t r, const Cmp& cmp, int budget)
{
    while (l < r) {
        if (budget-- <= 0) {
            std::stable_sort(a + l, a + r + 1, [&](const T& x, const T& y) { return cmp(x, y) < 0; });
            return;
        }
        std::int64_t i = 0, j = 0;
        partitionOnce(a, l, r, cmp, i, j);
        // The two parts l..j and i..r are disjoint, so their order of sorting does not matter:
        // sort the smaller by recursion and the larger in this loop.
        const std::int64_t leftLen = l < j ? j - l + 1 : 0;
        const std::int64_t rightLen = i < r ? r - i + 1 : 0;
        if (leftLen <= rightLen) {
            if (leftLen > 0)
                partitionSort(a, l, j, cmp, budget);
            if (rightLen == 0)
                return;
            l = i;
        } else {
            if (rightLen > 0)
                partitionSort(a, i, r, cmp, budget);
            r = j;
        }
    }
}

// A range of at least this many elements is sorted on several threads; a smaller one (the head
// runs, which the search's workers sort run by run) on the calling thread alone.
constexpr std::int64_t kSideBySideLen = 100000;
// A part of at most this many elements is sorted whole by the thread that comes to it.
constexpr std::int64_t kWholePartLen = 16384;

// The partition sort of a[l..r] on several threads, in exactly its order on one thread: the two
// parts a partition leaves are disjoint and each is sorted with the budget of partitions its
// parent left, so whichever thread sorts a part, and whenever, it ends the same. A thread takes
// a waiting part, partitions it once and hands on the large parts it leaves (a small part it
// sorts at once), until no part is left.
template <typename T, typename Cmp>
void partitionSortSideBySide(T* a, std::int64_t l, std::int64_t r, const Cmp& cmp, int budget)
{
    const std::int64_t len = r - l + 1;
    const int threads = len >= kSideBySideLen ? SideBySideParts(len, kWholePartLen) : 1;
    if (threads < 2) {
        partitionSort(a, l, r, cmp, budget);
        return;
    }
    struct Part {
        std::int64_t l, r;
        int budget;
    };
    std::mutex mutex;
    std::condition_variable changed;
    // The parts waiting are disjoint and each longer than kWholePartLen, so this room is never
    // outgrown and a part is handed on without allocating.
    std::vector<Part> waiting;
    waiting.reserve(std::size_t(len / kWholePartLen + 1));
    waiting.push_back({l, r, budget});
    std::int64_t unfinished = 1; // parts waiting or taken and not yet sorted
    RunSideBySide(threads, [&](int) {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return !waiting.empty() || unfinished == 0; });
            if (waiting.empty())
                return;
            const Part p = waiting.back();
            waiting.pop_back();
            lock.unlock();
            if (p.r - p.l + 1 <= kWholePartLen || p.budget <= 0) {
                partitionSort(a, p.l, p.r, cmp, p.budget);
            } else {
                std::int64_t i = 0, j = 0;
                partitionOnce(a, p.l, p.r, cmp, i, j);
                const Part sides[2] = {{p.l, j, p.budget - 1}, {i, p.r, p.budget - 1}};
                Part small[2];
                int smalls = 0;
                lock.lock();
                for (const Part& q : sides) {
                    if (q.r - q.l + 1 > kWholePartLen) {
                        waiting.push_back(q);
                        ++unfinished;
                        changed.notify_one();
                    } else {
                        small[smalls++] = q;
                    }
                }
                lock.unlock();
                for (int k = 0; k < smalls; ++k)
                    partitionSort(a, small[k].l, small[k].r, cmp, small[k].budget);
            }
            lock.lock();
            if (--unfinished == 0)
                changed.notify_all();
        }
    });
}

// The name keys of the records of a range, for a sort by name: each record's SameNameKey and
// its collator sort key. For a large range they are made in parts side by side, each thread
// with a collator of its own (a collator is not to be shared between threads) set up as the
// one of the calling thread.
class NameKeys {
public:
    NameKeys(const FileTable& t, const FileRec* base, std::int64_t m, bool withExt)
    {
        const int parts = m >= kSideBySideLen ? SideBySideParts(m, kWholePartLen) : 1;
        // Parts of a power of two of records, so that a record's part is a shift away.
        m_shift = int(std::bit_width(std::uint64_t((m + parts - 1) / parts - 1)));
        const std::int64_t partLen = std::int64_t(1) << m_shift;
        const int count = int((m + partLen - 1) / partLen);
        m_keys.resize(std::size_t(count));
        m_names.resize(std::size_t(count));
        // A part that fails (out of memory) must not end the program on its thread: the first
        // failure is passed on here once every part is done.
        std::vector<std::exception_ptr> failed(static_cast<std::size_t>(count));
        const QCollator& model = nameCollator(); // read here, before any other thread runs
        const QLocale locale = model.locale();
        const Qt::CaseSensitivity cs = model.caseSensitivity();
        const bool numeric = model.numericMode(), punctuation = model.ignorePunctuation();
        RunSideBySide(count, [&](int p) {
            try {
                std::optional<QCollator> own; // part 0 runs on the calling thread, with its own
                if (p > 0) {
                    own.emplace(locale);
                    own->setCaseSensitivity(cs);
                    own->setNumericMode(numeric);
                    own->setIgnorePunctuation(punctuation);
                }
                const std::int64_t from = std::int64_t(p) * partLen;
                makePart(p, own ? *own : model, t, base + from, std::min(m - from, partLen), withExt);
            } catch (...) {
                failed[std::size_t(p)] = std::current_exception();
            }
        });
        for (const std::exception_ptr& e : failed) {
            if (e)
                std::rethrow_exception(e);
        }
    }

    // Frees the keys, each part on a thread of its own (a million names are two million blocks
    // to give back: 0.09 s on one thread, 0.03 s side by side).
    ~NameKeys()
    {
        RunSideBySide(int(m_keys.size()), [&](int p) {
            std::vector<QCollatorSortKey>().swap(m_keys[std::size_t(p)]);
            std::vector<QString>().swap(m_names[std::size_t(p)]);
        });
    }
    NameKeys(const NameKeys&) = delete;
    NameKeys& operator=(const NameKeys&) = delete;

    // Compares the records x and y of the range by their collator keys, then by the keys' code
    // units.
    int compare(std::int32_t x, std::int32_t y) const
    {
        const int c = sign(key(x).compare(key(y)));
        return c != 0 ? c : sign(name(x).compare(name(y)));
    }

private:
    void makePart(int p, const QCollator& c, const FileTable& t, const FileRec* recs,
                  std::int64_t count, bool withExt)
    {
        std::vector<QCollatorSortKey>& keys = m_keys[std::size_t(p)];
        std::vector<QString>& names = m_names[std::size_t(p)];
        keys.reserve(std::size_t(count));
        names.reserve(std::size_t(count));
        for (std::int64_t k = 0; k < count; ++k) {
            names.push_back(SameNameKey(t.Name(recs[k]), withExt));
            keys.push_back(c.sortKey(names.back()));
        }
    }

    const QCollatorSortKey& key(std::int32_t x) const
    { return m_keys[std::size_t(x >> m_shift)][std::size_t(x & ((std::int64_t(1) << m_shift) - 1))]; }
    const QString& name(std::int32_t x) const
    { return m_names[std::size_t(x >> m_shift)][std::size_t(x & ((std::int64_t(1) << m_shift) - 1))]; }

    int m_shift = 0;
    std::vector<std::vector<QCollatorSortKey>> m_keys;
    std::vector<std::vector<QString>> m_names;
};

} // namespace

int CompFileProp(const FileTable& t, const FileRec& a, const FileRec& b, int xCompFilePropType,
                 const char* headA, const char* headB)
{
    switch (xCompFilePropType) {
    case cfpSize:
        return compareSize(a.Size, b.Size);
    case cfpName:
        return compareNames(t.Name(a), t.Name(b));
    case cfpBaseName:
        return compareKeys(SameNameKey(t.Name(a), false), SameNameKey(t.Name(b), false));
    case cfpHead: {
        const int c = (headA && headB) ? sign(std::memcmp(headA, headB, HeadBuffer::kHeadLen)) : 0;
        return c != 0 ? c : compareSize(a.Size, b.Size);
    }
    case cfpSizeName: {
        const int c = compareSize(a.Size, b.Size);
        return c != 0 ? c : compareNames(t.Name(a), t.Name(b));
    }
    default:
        return 0;
    }
}

QString SameNameKey(QStringView name, bool withExt)
{
    if (!withExt) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            name = name.left(dot);
    }
    if (plainAscii(name))
        return name.toString().toLower();
    return foldFully(name.toString().normalized(QString::NormalizationForm_C));
}

int CompFileName(const QString& Path1, const QString& Path2, bool WithExt)
{
    return compareKeys(SameNameKey(GetFileName(Path1), WithExt),
                       SameNameKey(GetFileName(Path2), WithExt));
}

void QuickSort(FileTable& t, std::int64_t l, std::int64_t r, int xCompFilePropType,
               HeadBuffer* heads)
{
    if (l < 0 || r >= std::int64_t(t.size()) || l >= r)
        return;
    // The range is sorted as the elements 0 .. m - 1 from its first record: the middle index of
    // each partition is taken from there.
    const std::int64_t m = r - l + 1;
    const int budget = 6 * int(std::bit_width(std::uint64_t(m))) + 64;
    FileRec* base = t.data() + l;

    if (xCompFilePropType == cfpSize) {
        // The size is in the record itself, so the records are swapped as the partitions go,
        // each scan running through them in memory order: faster than sorting indexes that
        // reach for the sizes at random and moving the records after, and needs no memory.
        partitionSortSideBySide(base, 0, m - 1, [](const FileRec& x, const FileRec& y) {
            return compareSize(x.Size, y.Size);
        }, budget);
        return;
    }
    if (xCompFilePropType != cfpName && xCompFilePropType != cfpSizeName
        && xCompFilePropType != cfpHead && xCompFilePropType != cfpBaseName)
        return;

    std::vector<std::int32_t> order(static_cast<std::size_t>(m));
    for (std::int64_t k = 0; k < m; ++k)
        order[std::size_t(k)] = std::int32_t(k);
    std::int32_t* a = order.data();
    std::optional<NameKeys> names;
    if (xCompFilePropType != cfpHead)
        names.emplace(t, base, m, xCompFilePropType != cfpBaseName);

    switch (xCompFilePropType) {
    case cfpName:
    case cfpBaseName:
        partitionSortSideBySide(a, 0, m - 1, [&](std::int32_t x, std::int32_t y) {
            return names->compare(x, y);
        }, budget);
        break;
    case cfpSizeName:
        partitionSortSideBySide(a, 0, m - 1, [&](std::int32_t x, std::int32_t y) {
            const int c = compareSize(base[x].Size, base[y].Size);
            return c != 0 ? c : names->compare(x, y);
        }, budget);
        break;
    default: {
        const bool haveHeads = heads && heads->covers(l) && heads->covers(r);
        partitionSortSideBySide(a, 0, m - 1, [&](std::int32_t x, std::int32_t y) {
            return CompFileProp(t, base[x], base[y], cfpHead,
                                haveHeads ? heads->head(l + x) : nullptr,
                                haveHeads ? heads->head(l + y) : nullptr);
        }, budget);
        break;
    }
    }
    names.reset(); // its keys are freed before the records move

    permuteInPlace(t, heads, l, order, xCompFilePropType == cfpHead && heads && heads->covers(l) && heads->covers(r));
}
