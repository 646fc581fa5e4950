// Sorting the result list: by one column at once, and merging rows appended while sorting is on
// into their places.

#include "results/resultmodel.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

char16_t Fold(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

// Compares two texts without regard to case, unit by unit on their case-folded forms.
int FoldCompare(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = Fold(a[i].unicode());
        const char16_t y = Fold(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int ThreeWay(std::int64_t a, std::int64_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// A row's numeric sort key; rows of equal keys keep their order, or (names) are ordered by a
// full comparison of their case-folded texts.
struct Keyed {
    std::int64_t key;
    std::uint32_t row;
    std::uint32_t folded; // offset of the row's folded name (sorting by name)
};

// Appends the folded name to folded (each unit big-endian) and returns a key that orders like
// the folded names wherever two keys differ: the first eight units, one byte each; a unit above
// 254 saturates its byte and zeroes the rest, so that the key never contradicts the full
// comparison.
std::int64_t FoldName(const char16_t* name, std::uint32_t len, std::vector<char16_t>& folded)
{
    std::uint64_t key = 0;
    bool saturated = false;
    for (std::uint32_t i = 0; i < len; ++i) {
        const char16_t f = Fold(name[i]);
        folded.push_back(char16_t((f >> 8) | (f << 8)));
        if (i < 8) {
            const std::uint64_t byte = saturated ? 0 : std::min<std::uint64_t>(f, 255);
            saturated = saturated || f >= 255;
            key = (key << 8) | byte;
        }
    }
    for (std::uint32_t i = len; i < 8; ++i)
        key <<= 8;
    return static_cast<std::int64_t>(key >> 1);
}

// Sorts keyed by key, ties by tieCompare (three-way) and then by row, and returns the rows in
// that order.
template <typename TieCompare>
std::vector<std::uint32_t> OrderOf(std::vector<Keyed>& keyed, bool asc,
                                   const TieCompare& tieCompare)
{
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.key != b.key)
            return asc ? a.key < b.key : a.key > b.key;
        const int c = tieCompare(a, b);
        if (c != 0)
            return asc ? c < 0 : c > 0;
        return a.row < b.row;
    });
    std::vector<std::uint32_t> perm;
    perm.reserve(keyed.size());
    for (const Keyed& k : keyed)
        perm.push_back(k.row);
    return perm;
}

bool IsIdentity(const std::vector<std::uint32_t>& perm)
{
    for (std::size_t i = 0; i < perm.size(); ++i)
        if (perm[i] != i)
            return false;
    return true;
}

} // namespace

int ResultModel::compareRows(const Row& a, const Row& b, int column) const
{
    switch (column) {
    case colName:
        return FoldCompare(nameOf(a), nameOf(b));
    case colFolder: {
        if (a.folder == b.folder)
            return 0;
        const QString& fa = m_folders[a.folder];
        const QString& fb = m_folders[b.folder];
        const int c = FoldCompare(fa, fb);
        return c != 0 ? c : ThreeWay(QString::compare(fa, fb), 0);
    }
    case colGroup:
        return ThreeWay(a.group, b.group);
    case colSize:
        return ThreeWay(a.size, b.size);
    case colDate:
        return ThreeWay(a.modified, b.modified);
    case colVersion: {
        const QString empty;
        const QString& ka = a.ver ? m_versions[a.ver - 1].key : empty;
        const QString& kb = b.ver ? m_versions[b.ver - 1].key : empty;
        return ThreeWay(QString::compare(ka, kb), 0);
    }
    default:
        return 0;
    }
}

bool ResultModel::inOrder(int column, int order, std::size_t from, std::size_t to) const
{
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i) {
        const int c = compareRows(m_rows[i - 1], m_rows[i], column);
        if (order == 0 ? c > 0 : c < 0)
            return false;
    }
    return true;
}

bool ResultModel::rowBefore(const Row& a, const Row& b) const
{
    const int c = compareRows(a, b, m_sortColumn);
    return m_sortOrder == 0 ? c < 0 : c > 0;
}

std::vector<std::int64_t> ResultModel::folderRanks() const
{
    std::vector<std::uint32_t> folders(m_folders.size());
    std::iota(folders.begin(), folders.end(), 0u);
    std::sort(folders.begin(), folders.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = FoldCompare(m_folders[a], m_folders[b]);
        return c != 0 ? c < 0 : QString::compare(m_folders[a], m_folders[b]) < 0;
    });
    std::vector<std::int64_t> rank(m_folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i)
        rank[folders[i]] = static_cast<std::int64_t>(i);
    return rank;
}

std::vector<std::int64_t> ResultModel::versionRanks() const
{
    std::vector<std::uint32_t> cells(m_versions.size());
    std::iota(cells.begin(), cells.end(), 0u);
    std::sort(cells.begin(), cells.end(), [&](std::uint32_t a, std::uint32_t b) {
        return QString::compare(m_versions[a].key, m_versions[b].key) < 0;
    });
    std::vector<std::int64_t> rank(m_versions.size() + 1, 0);
    std::int64_t next = 0;
    QString previous;
    for (std::uint32_t cell : cells) {
        const QString& key = m_versions[cell].key;
        if (key != previous) {
            ++next;
            previous = key;
        }
        rank[cell + 1] = key.isEmpty() ? 0 : next;
    }
    return rank;
}

std::vector<std::uint32_t> ResultModel::sortedOrder(int column, int order, std::size_t first,
                                                    std::size_t last) const
{
    std::vector<Keyed> keyed;
    keyed.reserve(last - first);
    if (column == colName) {
        // The rows' names folded once, each unit stored big-endian so that a byte comparison
        // orders them unit by unit.
        std::vector<char16_t> folded;
        std::size_t units = 0;
        for (std::size_t i = first; i < last; ++i)
            units += m_rows[i].nameLen;
        folded.reserve(units);
        for (std::size_t i = first; i < last; ++i) {
            const Row& r = m_rows[i];
            const auto foldedAt = static_cast<std::uint32_t>(folded.size());
            const std::int64_t key = FoldName(m_names.at(r.nameOff), r.nameLen, folded);
            keyed.push_back({key, static_cast<std::uint32_t>(i), foldedAt});
        }
        return OrderOf(keyed, order == 0, [&](const Keyed& a, const Keyed& b) {
            const std::uint16_t la = m_rows[a.row].nameLen;
            const std::uint16_t lb = m_rows[b.row].nameLen;
            const int c = std::memcmp(folded.data() + a.folded, folded.data() + b.folded,
                                      std::min(la, lb) * sizeof(char16_t));
            return c != 0 ? c : ThreeWay(la, lb);
        });
    }
    // Folders and versions sort by the rank of their text among all of the list's texts.
    std::vector<std::int64_t> rank;
    if (column == colFolder)
        rank = folderRanks();
    else if (column == colVersion)
        rank = versionRanks();
    for (std::size_t i = first; i < last; ++i) {
        const Row& r = m_rows[i];
        std::int64_t key = 0;
        switch (column) {
        case colFolder:
            key = rank[r.folder];
            break;
        case colGroup:
            key = r.group;
            break;
        case colSize:
            key = r.size;
            break;
        case colDate:
            key = r.modified;
            break;
        case colVersion:
            key = rank[r.ver];
            break;
        default:
            break;
        }
        keyed.push_back({key, static_cast<std::uint32_t>(i), 0});
    }
    return OrderOf(keyed, order == 0, [](const Keyed&, const Keyed&) { return 0; });
}

void ResultModel::permuteRows(std::vector<std::uint32_t>& perm)
{
    // Follows the cycles of the permutation, so no second copy of the rows is needed; each
    // position is marked done by setting its entry to itself.
    for (std::size_t start = 0; start < perm.size(); ++start) {
        if (perm[start] == start)
            continue;
        const Row first = m_rows[start];
        std::size_t at = start;
        while (perm[at] != start) {
            const std::size_t from = perm[at];
            m_rows[at] = m_rows[from];
            perm[at] = static_cast<std::uint32_t>(at);
            at = from;
        }
        m_rows[at] = first;
        perm[at] = static_cast<std::uint32_t>(at);
    }
}

void ResultModel::reorderRows(const std::function<void()>& reorder)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    std::vector<std::uint32_t> ids;
    ids.reserve(static_cast<std::size_t>(from.size()));
    for (const QModelIndex& i : from)
        ids.push_back(m_rows[static_cast<std::size_t>(i.row())].id);
    reorder();
    m_idMapValid = false;
    if (!from.isEmpty()) {
        QModelIndexList to;
        to.reserve(from.size());
        for (qsizetype k = 0; k < from.size(); ++k)
            to.append(index(rowOfId(ids[static_cast<std::size_t>(k)]), from[k].column()));
        changePersistentIndexList(from, to);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ResultModel::sortBy(int column, int order)
{
    sortWith(column, order, nullptr);
}

bool ResultModel::sortByOrder(int column, int order, std::vector<std::uint32_t> perm)
{
    if (column < 0 || column >= kColumnCount || (order != 0 && order != 1) ||
        perm.size() != m_rows.size())
        return false;
    std::vector<bool> seen(perm.size());
    for (std::uint32_t r : perm) {
        if (r >= perm.size() || seen[r])
            return false;
        seen[r] = true;
    }
    sortWith(column, order, &perm);
    return true;
}

void ResultModel::sortWith(int column, int order, std::vector<std::uint32_t>* given)
{
    if (column < 0 || column >= kColumnCount || (order != 0 && order != 1))
        return;
    m_settleTimer.stop();
    announce();
    const bool sameOrder = m_sortingOn && m_sortColumn == column && m_sortOrder == order;
    m_sortColumn = column;
    m_sortOrder = order;
    m_sortingOn = true;
    const bool markMoved = m_markColumn != column || m_markAscending != (order == 0);
    m_markColumn = column;
    m_markAscending = order == 0;
    if (markMoved)
        emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
    // A layout change of a long list costs its views a walk over every row, and the search's end
    // and every recount sort lists that were kept in this order all along: a list in order is
    // left as it stands (a stable sort would move no row), and a sorted head with rows appended
    // after it takes the rows in by a merge, which gives the very order of a whole sort.
    if (given) {
        if (!IsIdentity(*given))
            reorderRows([this, given] { permuteRows(*given); });
    } else if (sameOrder && inOrder(column, order, 1, m_sortedCount)) {
        mergeTail();
    } else if (!inOrder(column, order, 1, m_rows.size())) {
        reorderRows([this, column, order] {
            std::vector<std::uint32_t> perm = sortedOrder(column, order, 0, m_rows.size());
            permuteRows(perm);
        });
    }
    m_sortedCount = m_rows.size();
}

std::vector<std::uint32_t> ResultModel::sortedRows(int column, int order) const
{
    if (column < 0 || column >= kColumnCount || (order != 0 && order != 1))
        return {};
    return sortedOrder(column, order, 0, m_rows.size());
}

void ResultModel::setSortingOn(bool on)
{
    if (on == m_sortingOn)
        return;
    if (on) {
        sortBy(m_sortColumn, m_sortOrder);
        return;
    }
    settle();
    m_sortingOn = false;
    m_sortedCount = m_rows.size();
}

void ResultModel::mergeTail()
{
    if (m_sortedCount >= m_rows.size()
        || inOrder(m_sortColumn, m_sortOrder, std::max<std::size_t>(m_sortedCount, 1),
                   m_rows.size())) {
        m_sortedCount = m_rows.size();
        return;
    }
    reorderRows([this] {
        const std::vector<std::uint32_t> tail =
            sortedOrder(m_sortColumn, m_sortOrder, m_sortedCount, m_rows.size());
        std::vector<std::uint32_t> head(m_sortedCount);
        std::iota(head.begin(), head.end(), 0u);
        std::vector<std::uint32_t> merged(m_rows.size());
        // Stable: of equal rows, the ones sorted before come first.
        std::merge(head.begin(), head.end(), tail.begin(), tail.end(), merged.begin(),
                   [this](std::uint32_t a, std::uint32_t b) {
                       return rowBefore(m_rows[a], m_rows[b]);
                   });
        std::vector<std::uint32_t>().swap(head);
        permuteRows(merged);
    });
    m_sinceShown.start();
    m_sortedCount = m_rows.size();
}

void ResultModel::settle()
{
    m_settleTimer.stop();
    announce();
    if (!m_sortingOn || m_sortedCount >= m_rows.size()) {
        m_sortedCount = m_rows.size();
        return;
    }
    QElapsedTimer took;
    took.start();
    mergeTail();
    m_mergeMs = took.elapsed();
}

int ResultModel::settleInterval() const
{
    // Merges of a long list, and lists that take their views long to lay out, wait longer, so
    // that neither ever takes much of the time.
    const qint64 wait = std::max<qint64>(kSettleDelayMs, 4 * std::max(m_mergeMs, m_viewLayoutMs));
    return static_cast<int>(std::min<qint64>(wait, 60'000));
}

void ResultModel::noteViewLayout(qint64 ms)
{
    m_viewLayoutMs = std::max<qint64>(ms, 0);
}
