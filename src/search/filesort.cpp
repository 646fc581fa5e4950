#include "search/filesort.h"

#include "foundation/pathutil.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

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

// The partition sort over an index array; cmp(x, y) compares the records that two entries
// stand for (-1, 0, 1).
template <typename Cmp>
void partitionSort(std::vector<std::int32_t>& a, std::int64_t l, std::int64_t r, const Cmp& cmp,
                   int budget)
{
    while (l < r) {
        if (budget-- <= 0) {
            std::stable_sort(a.begin() + l, a.begin() + r + 1,
                             [&](std::int32_t x, std::int32_t y) { return cmp(x, y) < 0; });
            return;
        }
        std::int64_t i = l, j = r;
        const std::int32_t pivot = a[std::size_t(middleIndex(l, r))];
        do {
            while (cmp(a[std::size_t(i)], pivot) == -1 && i < r)
                ++i;
            while (cmp(pivot, a[std::size_t(j)]) == -1 && j > l)
                --j;
            if (i <= j) {
                std::swap(a[std::size_t(i)], a[std::size_t(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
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
    const std::int64_t m = r - l + 1;
    std::vector<std::int32_t> order(static_cast<std::size_t>(m));
    for (std::int64_t k = 0; k < m; ++k)
        order[std::size_t(k)] = std::int32_t(k);
    const FileRec* base = t.data() + l;
    const int budget = 6 * int(std::bit_width(std::uint64_t(m))) + 64;

    const bool byName = xCompFilePropType == cfpName || xCompFilePropType == cfpSizeName
                        || xCompFilePropType == cfpBaseName;
    std::vector<QCollatorSortKey> keys;
    std::vector<QString> names; // the names' SameNameKey, for ties of the collator
    if (byName) {
        keys.reserve(std::size_t(m));
        names.reserve(std::size_t(m));
        const QCollator& c = nameCollator();
        const bool withExt = xCompFilePropType != cfpBaseName;
        for (std::int64_t k = 0; k < m; ++k) {
            names.push_back(SameNameKey(t.Name(base[k]), withExt));
            keys.push_back(c.sortKey(names.back()));
        }
    }
    auto nameCmp = [&](std::int32_t x, std::int32_t y) {
        const int c = sign(keys[std::size_t(x)].compare(keys[std::size_t(y)]));
        return c != 0 ? c : sign(names[std::size_t(x)].compare(names[std::size_t(y)]));
    };

    switch (xCompFilePropType) {
    case cfpSize:
        partitionSort(order, 0, m - 1, [&](std::int32_t x, std::int32_t y) {
            return compareSize(base[x].Size, base[y].Size);
        }, budget);
        break;
    case cfpName:
    case cfpBaseName:
        partitionSort(order, 0, m - 1, nameCmp, budget);
        break;
    case cfpSizeName:
        partitionSort(order, 0, m - 1, [&](std::int32_t x, std::int32_t y) {
            const int c = compareSize(base[x].Size, base[y].Size);
            return c != 0 ? c : nameCmp(x, y);
        }, budget);
        break;
    case cfpHead: {
        const bool haveHeads = heads && heads->covers(l) && heads->covers(r);
        partitionSort(order, 0, m - 1, [&](std::int32_t x, std::int32_t y) {
            return CompFileProp(t, base[x], base[y], cfpHead,
                                haveHeads ? heads->head(l + x) : nullptr,
                                haveHeads ? heads->head(l + y) : nullptr);
        }, budget);
        break;
    }
    default:
        return;
    }

    permuteInPlace(t, heads, l, order, xCompFilePropType == cfpHead && heads && heads->covers(l) && heads->covers(r));
}
