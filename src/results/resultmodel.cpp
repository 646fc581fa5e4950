/*
 * Holds one result list as a compact table: each row keeps offsets into a chunked name buffer, an
 * index into an interned folder table (with each folder's device and inode when known) and a
 * 1-based index into a version table. Rows come in one at a time (appendFile, appendRow) or as
 * whole blocks (appendBlock), and every path ends in rowsAppended. That step extends the sorted
 * prefix, starts a merge through settle() when enough unsorted rows pile up, and announces new
 * rows to the views in batches. Views see only announced rows, so each method that signals a
 * change to a row calls announce() first. Row ids keep growing across clear() and back the lazy
 * id-to-row map.
 */
#include "results/resultmodel.h"

#include "foundation/stringtable.h"
#include "results/resultmodelmemory.h"
#include "results/rowtext.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Merging appended rows into a sorted list waits for at least this many rows (or for the
// settle timer), and for as many rows as are sorted already, so that the merges of a long
// search cost a bounded multiple of the rows.
constexpr std::size_t kMinMergeBatch = 4096;
// Appended rows are announced to the views in batches of this many (or by the settle timer).
constexpr std::size_t kAnnounceBatch = 4096;

} // namespace

// The caption list holds an empty group caption at first; setColumnCaption then fills it and takes
// the mark from its "^ " prefix.
ResultModel::ResultModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    m_names.takePagesAhead(true);
    m_captions = {
        LoadResStringOr(1317, QStringLiteral("Name")),
        LoadResStringOr(1318, QStringLiteral("In Folder")),
        QString(),
        LoadResStringOr(1320, QStringLiteral("Size (Bytes)")),
        LoadResStringOr(1321, QStringLiteral("Date Modified")),
        LoadResStringOr(1322, QStringLiteral("File version")),
    };
    // "^ Duplicate #" is stored as "Duplicate #", with the group column becoming the mark column
    // in ascending order.
    setColumnCaption(colGroup, LoadResStringOr(1319, QStringLiteral("^ Duplicate #")));
    // rowsAppended starts the timer with settleInterval(), which replaces this interval for that
    // run.
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kSettleDelayMs);
    connect(&m_settleTimer, &QTimer::timeout, this, &ResultModel::settle);
}

ResultModel::~ResultModel() = default;

// --- Qt item model ------------------------------------------------------------------------

int ResultModel::rowCount(const QModelIndex& parent) const
{
    // Only announced rows exist for the views; rows appended since the last announce() stay out of
    // the count.
    return parent.isValid() ? 0 : static_cast<int>(m_announced);
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    // IndexIsValid checks the row against rowCount(), so a row not yet announced yields an empty
    // value here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const int r = index.row();
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Names and folders are passed through VisibleNameText before they are shown, while other
        // columns show cellText as it is.
        if (c == colName || c == colFolder)
            return VisibleNameText(cellText(r, c));
        return cellText(r, c);
    case Qt::CheckStateRole:
        if (c == colName)
            return isMarked(r) ? Qt::Checked : Qt::Unchecked;
        break;
    case Qt::TextAlignmentRole:
        if (c == colGroup || c == colSize)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        break;
    }
    return QVariant();
}

bool ResultModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the mark box of the name column can be edited; every other role or column is refused.
    if (role != Qt::CheckStateRole || index.column() != colName
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const bool marked = value.value<Qt::CheckState>() == Qt::Checked;
    // rowChecked is emitted only on a real change, although setting the same state still returns
    // true.
    if (isMarked(index.row()) != marked) {
        setMarked(index.row(), marked);
        emit rowChecked(index.row(), marked);
    }
    return true;
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only the name column carries the check box, matching data() and setData().
    if (index.column() == colName)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return QVariant();
    if (role == Qt::DisplayRole)
        return caption(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((section == colGroup || section == colSize ? Qt::AlignRight
                                                                             : Qt::AlignLeft)
                                   | Qt::AlignVCenter);
    return QVariant();
}

void ResultModel::sort(int column, Qt::SortOrder order)
{
    // sortBy takes 1 for descending and 0 for ascending.
    sortBy(column, order == Qt::DescendingOrder ? 1 : 0);
}

// --- Appending and removing ---------------------------------------------------------------

std::uint32_t ResultModel::internFolder(QStringView folder, std::uint64_t dev, std::uint64_t ino,
                                        const QString* text)
{
    // Records a folder's identity: ino 0 means unknown and leaves the entry alone. An empty entry
    // takes the first identity it sees. A second, different identity for the same text turns the
    // entry into {UINT64_MAX, 0}. Its ino of 0 makes folderId() report none, and its non-zero dev
    // keeps both branches from ever writing it again. Example: "/a/" seen as (1,5) and then (1,7)
    // stays unknown for good.
    auto noteId = [&](std::uint32_t index) {
        if (ino == 0)
            return index;
        FolderIdent& id = m_folderIds[index];
        if (id.ino == 0 && id.dev == 0) {
            id = {dev, ino};
        } else if (id.ino != 0 && (id.dev != dev || id.ino != ino)) {
            id = {UINT64_MAX, 0}; // one text, two folders: trust neither
        }
        return index;
    };
    // Rows of one folder tend to come together: try the last folder first.
    if (m_lastFolder < m_folders.size() && m_folders[m_lastFolder] == folder)
        return noteId(m_lastFolder);
    // m_lastFolder is UINT32_MAX after clear(), so the size check above skips the fast path on an
    // empty table.
    const auto it = m_folderIndex.constFind(folder);
    if (it != m_folderIndex.cend())
        return noteId(m_lastFolder = it.value());
    // A folder not seen before gets the next index; indexes are never reused until clear().
    const auto index = static_cast<std::uint32_t>(m_folders.size());
    // When the caller passes text, that string is stored instead of a new copy of the view.
    m_folders.push_back(text ? *text : folder.toString());
    m_folderIds.push_back({});
    // The key views the characters of the stored QString. Moving a QString when the vector grows
    // keeps its data in place, so the key stays valid.
    m_folderIndex.insert(QStringView(m_folders.back()), index);
    return noteId(m_lastFolder = index);
}

std::uint32_t ResultModel::storeName(QStringView name)
{
    // Throws instead of truncating, so a row never points at a name that was not stored.
    if (!m_names.fits(static_cast<std::size_t>(name.size())))
        throw std::length_error("result list names exceed their buffer");
    return m_names.append(name.utf16(), static_cast<std::size_t>(name.size()));
}

QStringView ResultModel::nameOf(const Row& r) const
{
    return QStringView(m_names.at(r.nameOff), r.nameLen);
}

void ResultModel::announce()
{
    // A no-op when every row is already known to the views, such as a second call with nothing
    // new.
    if (m_announced >= m_rows.size())
        return;
    // Rows from m_announced up to the last row are inserted in one signal.
    beginInsertRows(QModelIndex(), static_cast<int>(m_announced), count() - 1);
    m_announced = m_rows.size();
    endInsertRows();
    // The time since this announce paces the next one in rowsAppended.
    m_sinceShown.start();
}

void ResultModel::pushRow(const Row& row)
{
    m_rows.push_back(row);
    rowsAppended(m_rows.size() - 1);
}

void ResultModel::rowsAppended(std::size_t first)
{
    // New ids were given out, so the id map must be rebuilt on next use.
    m_idMapValid = false;
    // With sorting off, the append order is the list's order and every row counts as sorted.
    if (!m_sortingOn) {
        m_sortedCount = m_rows.size();
    } else {
        // A row that sorts after the last sorted row is in place already.
        for (std::size_t i = first; i < m_rows.size() && m_sortedCount == i
                                    && (i == 0 || !rowBefore(m_rows[i], m_rows[i - 1]));
             ++i)
            ++m_sortedCount;
        // A merge waits until the unsorted tail is at least max(4096, twice the sorted rows).
        // Example: with 10000 rows sorted, it waits for 20000 rows behind them.
        if (m_rows.size() - m_sortedCount >= std::max(kMinMergeBatch, 2 * m_sortedCount)) {
            settle();
            return;
        }
    }
    // Announces at least 4096 rows at a time, and no sooner than four times the last view layout
    // took. A layout of 50 ms allows one announce every 200 ms, and the timer catches what is
    // left.
    if (m_rows.size() - m_announced >= kAnnounceBatch
        && (!m_sinceShown.isValid() || m_sinceShown.elapsed() >= 4 * m_viewLayoutMs)) {
        announce();
    } else if (!m_settleTimer.isActive()) {
        m_settleTimer.start(settleInterval());
    }
}

void ResultModel::appendFile(const QString& path, std::int64_t size, std::int64_t dupNo,
                             std::int64_t modified, const QString* version, std::uint64_t dev,
                             std::uint64_t ino, std::uint64_t folderDev, std::uint64_t folderIno)
{
    // A path without '/' gives slash -1: an empty folder and the whole path as the name.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QStringView name = QStringView(path).mid(slash + 1);
    Row row{};
    row.size = size;
    row.modified = modified;
    row.folder = internFolder(QStringView(path).left(slash + 1), folderDev, folderIno);
    // Names longer than 65535 characters are cut to fit the 16-bit length; appendRow refuses them
    // instead.
    row.nameLen = static_cast<std::uint16_t>(std::min<qsizetype>(name.size(), UINT16_MAX));
    row.nameOff = storeName(name.left(row.nameLen));
    // Group numbers outside the 32-bit range are clamped to its ends.
    row.group = static_cast<std::int32_t>(std::clamp<std::int64_t>(dupNo, INT32_MIN, INT32_MAX));
    // ver is 1-based, so 0 means no version; row k's version lies at m_versions[k - 1].
    row.ver = 0;
    if (version) {
        m_versions.push_back({*version, VerSortKey(*version)});
        row.ver = static_cast<std::uint32_t>(m_versions.size());
    }
    // Ids only grow, so an id is never given twice, not even across clear().
    row.id = m_nextId++;
    // Colour -1 is the default colour until ColorGroups sets one.
    row.color = -1;
    row.marked = 0;
    row.dev = dev;
    row.ino = ino;
    pushRow(row);
}

void ResultModel::reserveRows(std::int64_t count)
{
    // Only reserves when count is more than the spare capacity already there.
    const std::size_t room = m_rows.capacity() - m_rows.size();
    // The total is capped at INT32_MAX rows, since views count rows in int.
    const std::int64_t most = std::int64_t(INT32_MAX) - std::int64_t(m_rows.size());
    count = std::min(count, most);
    if (count > 0 && std::size_t(count) > room) {
        m_rows.reserve(m_rows.size() + std::size_t(count));
        // A session load appends a million rows at once: their room gets its pages on several
        // threads first.
        PrefaultSideBySide(m_rows.data() + m_rows.size(),
                           (m_rows.capacity() - m_rows.size()) * sizeof(Row));
    }
}

bool ResultModel::appendRow(const RowData& data)
{
    // Unlike appendFile, out-of-range input is refused whole, returning false with nothing
    // appended.
    if (data.group < INT32_MIN || data.group > INT32_MAX || data.name.size() > UINT16_MAX)
        return false;
    Row row{};
    row.size = data.size;
    row.modified = data.modified;
    row.folder = internFolder(data.folder);
    row.nameLen = static_cast<std::uint16_t>(data.name.size());
    row.nameOff = storeName(data.name);
    row.group = static_cast<std::int32_t>(data.group);
    row.ver = 0;
    if (data.hasVersion) {
        m_versions.push_back({data.version, data.versionKey});
        row.ver = static_cast<std::uint32_t>(m_versions.size());
    }
    row.id = m_nextId++;
    row.color = -1;
    row.marked = data.marked ? 1 : 0;
    row.dev = data.dev;
    row.ino = data.ino;
    pushRow(row);
    return true;
}

bool ResultModel::blockHasRows(ResultRowBlock& block) const
{
    // An empty block is cleared and adds nothing.
    if (block.rows.empty()) {
        block.clear();
        return false;
    }
    // The check comes before any row is taken, so an overflowing block leaves the list unchanged.
    if (m_rows.size() + block.rows.size() > std::size_t(INT32_MAX))
        throw std::length_error("result list rows exceed their count");
    return true;
}

void ResultModel::appendBlock(ResultRowBlock&& block)
{
    if (!blockHasRows(block))
        return;
    const std::size_t first = m_rows.size();
    // Only a list with no rows, names, folders or versions can take the block's tables whole,
    // since none of its offsets would need shifting.
    if (m_rows.empty() && m_names.empty() && m_folders.empty() && m_versions.empty()) {
        // Nothing to point into yet: the block's tables become the list's.
        m_rows = std::move(block.rows);
        m_names = std::move(block.names);
        m_names.takePagesAhead(true);
        m_folders = std::move(block.folders);
        m_versions = std::move(block.versions);
        // The block carries no folder identities, so every folder starts as unknown.
        m_folderIds.assign(m_folders.size(), {});
        m_folderIndex.clear();
        m_folderIndex.reserve(qsizetype(m_folders.size()));
        // When the block repeats a folder text, the index keeps its first position; rows of later
        // duplicates still point at their own entry.
        for (std::size_t f = 0; f < m_folders.size(); ++f)
            if (!m_folderIndex.contains(QStringView(m_folders[f])))
                m_folderIndex.insert(QStringView(m_folders[f]), std::uint32_t(f));
        // The old last-folder index would not refer to the adopted table, so the fast path is
        // reset.
        m_lastFolder = UINT32_MAX;
    } else {
        // Block offsets are rebased onto the list's tables: names after its chunks, versions after
        // its cells, folders to their interned indexes.
        ResultRowBlock::Shift shift;
        shift.nameBase = m_names.appendChunks(std::move(block.names));
        shift.verBase = std::uint32_t(m_versions.size());
        for (ResultVerCell& v : block.versions)
            m_versions.push_back(std::move(v));
        shift.folderOf.reserve(block.folders.size());
        // A folder the list holds already is reused rather than added again.
        for (const QString& f : block.folders)
            shift.folderOf.push_back(internFolder(f));
        m_rows.reserve(m_rows.size() + block.rows.size());
        for (Row r : block.rows) {
            ResultRowBlock::ShiftRow(r, shift);
            m_rows.push_back(r);
        }
    }
    block.clear();
    // Block ids and colours mean nothing here, so both branches give the new rows fresh ids and
    // the default colour.
    for (std::size_t i = first; i < m_rows.size(); ++i) {
        m_rows[i].id = m_nextId++;
        m_rows[i].color = -1;
    }
    rowsAppended(first);
}

void ResultModel::appendBlock(ResultRowBlock&& block, const std::vector<std::uint32_t>& folderOf)
{
    if (!blockHasRows(block))
        return;
    const std::size_t first = m_rows.size();
    // A block row with ver k ends up with verBase + k. With 3 versions stored, the block's ver 1
    // becomes 4, read from m_versions[3].
    const auto verBase = std::uint32_t(m_versions.size());
    for (ResultVerCell& v : block.versions)
        m_versions.push_back(std::move(v));
    m_rows.reserve(m_rows.size() + block.rows.size());
    // The names are copied into the list's own buffer: a block of a few hundred rows would
    // otherwise leave a mostly empty chunk behind in the list. Rows whose names lie one after
    // another in the block are copied as one piece, as many as the list's last chunk takes.
    try {
        const std::size_t n = block.rows.size();
        for (std::size_t i = 0; i < n;) {
            const std::uint32_t from = block.rows[i].nameOff;
            // The names of consecutive rows are copied as one piece when they lie back to back in
            // the block.
            std::size_t room = m_names.roomInLast();
            if (room < block.rows[i].nameLen)
                room = ResultNameBuffer::kChunk; // the piece starts a chunk
            // Nor past the end of the block's chunk the first name lies in.
            room = std::min(room, ResultNameBuffer::kChunk - (from & (ResultNameBuffer::kChunk - 1)));
            // The piece also stays within the block chunk its first name starts in, measured from
            // the offset inside that chunk (which needs kChunk to be a power of two). A first name
            // at kChunk - 10 leaves at most 10 characters.
            std::size_t j = i + 1, len = block.rows[i].nameLen;
            // The run ends at the first row whose name is not right after the previous one, or
            // that would overflow the room.
            while (j < n && block.rows[j].nameOff == from + len
                   && len + block.rows[j].nameLen <= room) {
                len += block.rows[j].nameLen;
                ++j;
            }
            if (!m_names.fits(len))
                throw std::length_error("result list names exceed their buffer");
            // base is where the piece landed, so each row keeps its distance from the piece's
            // start.
            const std::uint32_t base = m_names.append(block.names.at(from), len);
            for (; i < j; ++i) {
                Row r = block.rows[i];
                // folderOf maps the block's folder numbers to this list's folder indexes and must
                // cover every number the rows use.
                r.nameOff = base + (r.nameOff - from);
                r.folder = folderOf[r.folder];
                // ver 0 still means no version and is left as it is.
                if (r.ver)
                    r.ver += verBase;
                r.id = m_nextId++;
                r.color = -1;
                m_rows.push_back(r);
            }
        }
    } catch (...) {
        // The names ran out of room: the rows appended so far stay, as one by one.
        if (m_rows.size() > first)
            rowsAppended(first);
        // The block is not cleared on failure, and the caller receives the same exception.
        throw;
    }
    block.clear();
    rowsAppended(first);
}

void ResultModel::clear()
{
    // The timer is stopped first, so no pending settle runs against the emptied tables.
    m_settleTimer.stop();
    beginResetModel();
    // Swapping with empty vectors frees their memory, which clear() on the vector would keep.
    std::vector<Row>().swap(m_rows);
    m_names.clear();
    m_folderIndex.clear();
    std::vector<QString>().swap(m_folders);
    std::vector<FolderIdent>().swap(m_folderIds);
    m_lastFolder = UINT32_MAX;
    std::vector<VerCell>().swap(m_versions);
    std::vector<std::int32_t>().swap(m_idToRow);
    m_idMapValid = false;
    // Ids from before the clear stay below m_firstId, so rowOfId returns -1 for them.
    m_firstId = m_nextId;
    m_sortedCount = 0;
    m_announced = 0;
    m_mergeMs = 0;
    m_viewLayoutMs = 0;
    m_sinceShown.invalidate();
    m_sortingOn = false;
    m_tag.clear();
    m_namesWithExt.reset();
    m_fromSession = false;
    // The generation changes on each clear, telling apart rows from before and after it.
    ++m_generation;
    endResetModel();
}

int ResultModel::removeRowsIf(const std::function<bool(int row)>& remove)
{
    // Rows still pending are settled first, and the predicate receives the row numbers of m_rows.
    settle();
    // Ask once per row; the rows kept first, in their order, then the rows to remove.
    const std::size_t n = m_rows.size();
    std::vector<std::uint32_t> perm;
    perm.reserve(n);
    std::vector<std::uint32_t> gone;
    std::size_t runs = 0;
    for (std::size_t r = 0; r < n; ++r) {
        if (remove(static_cast<int>(r))) {
            // runs counts contiguous stretches. Removing rows 2, 3 and 7 gives two runs.
            if (gone.empty() || gone.back() + 1 != r)
                ++runs;
            gone.push_back(static_cast<std::uint32_t>(r));
        } else {
            perm.push_back(static_cast<std::uint32_t>(r));
        }
    }
    if (gone.empty())
        return 0;
    const auto removed = static_cast<int>(gone.size());
    const int first = static_cast<int>(perm.size());
    // With rows 2, 3 and 7 gone out of 10, perm becomes the seven kept rows followed by 2, 3, 7.
    // After the reorder, the last three rows are removed in one signal.
    if (runs > 1) {
        // Scattered rows are moved to the end in one layout change (the selection follows its
        // rows), so that they go in one removal: one change in all, not one per run.
        perm.insert(perm.end(), gone.begin(), gone.end());
        std::vector<std::uint32_t>().swap(gone);
        reorderRows([this, &perm] { permuteRows(perm); });
        beginRemoveRows(QModelIndex(), first, count() - 1);
        m_rows.resize(perm.size() - static_cast<std::size_t>(removed));
    } else {
        // A single stretch is erased in place, with no reorder.
        beginRemoveRows(QModelIndex(), static_cast<int>(gone.front()),
                        static_cast<int>(gone.back()));
        m_rows.erase(m_rows.begin() + gone.front(), m_rows.begin() + gone.back() + 1);
    }
    // Every remaining row then counts as announced and sorted, since kept rows stay in their
    // order.
    m_announced = m_rows.size();
    m_idMapValid = false;
    m_sortedCount = m_rows.size();
    endRemoveRows();
    return removed;
}

// --- Reading a row ------------------------------------------------------------------------

bool ResultModel::folderId(int row, std::uint64_t& dev, std::uint64_t& ino) const
{
    const FolderIdent& id = m_folderIds.at(m_rows.at(static_cast<std::size_t>(row)).folder);
    // ino 0 covers both an unknown folder and one whose text was seen with two identities.
    if (id.ino == 0)
        return false;
    dev = id.dev;
    ino = id.ino;
    return true;
}

bool ResultModel::fileId(int row, std::uint64_t& dev, std::uint64_t& ino) const
{
    const Row& r = m_rows.at(static_cast<std::size_t>(row));
    // ino 0 means the file's identity was not measured.
    if (r.ino == 0)
        return false;
    dev = r.dev;
    ino = r.ino;
    return true;
}

void ResultModel::setName(int row, const QString& name)
{
    // A name too long for the 16-bit length is ignored, leaving the row unchanged.
    if (name.size() > UINT16_MAX)
        return;
    // The row must be announced before index() can name it in the signal.
    announce();
    Row& r = m_rows.at(static_cast<std::size_t>(row));
    r.nameOff = storeName(name);
    r.nameLen = static_cast<std::uint16_t>(name.size());
    const QModelIndex i = index(row, colName);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

QString ResultModel::name(int row) const
{
    return nameView(row).toString();
}

QStringView ResultModel::nameView(int row) const
{
    return nameOf(m_rows.at(static_cast<std::size_t>(row)));
}

QString ResultModel::folder(int row) const
{
    return m_folders[m_rows.at(static_cast<std::size_t>(row)).folder];
}

int ResultModel::folderIndex(int row) const
{
    return static_cast<int>(m_rows.at(static_cast<std::size_t>(row)).folder);
}

QString ResultModel::fullPath(int row) const
{
    // Folders stored by appendFile end with '/', so the name follows directly.
    QString path = folder(row);
    path += nameView(row);
    return path;
}

std::int64_t ResultModel::groupNo(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).group;
}

std::int64_t ResultModel::size(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).size;
}

std::int64_t ResultModel::modified(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).modified;
}

bool ResultModel::hasVersion(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).ver != 0;
}

QString ResultModel::versionText(int row) const
{
    const std::uint32_t v = m_rows.at(static_cast<std::size_t>(row)).ver;
    // The cell lies at ver - 1, since 0 marks a row without version.
    return v ? m_versions[v - 1].text : QString();
}

QString ResultModel::versionKey(int row) const
{
    const std::uint32_t v = m_rows.at(static_cast<std::size_t>(row)).ver;
    return v ? m_versions[v - 1].key : QString();
}

QString ResultModel::cellText(int row, int column) const
{
    const Row& r = m_rows.at(static_cast<std::size_t>(row));
    switch (column) {
    case colName:
        return nameOf(r).toString();
    case colFolder:
        return m_folders[r.folder];
    case colGroup:
        return GroupNoText(r.group);
    case colSize:
        return SizeText(r.size);
    case colDate:
        return DateText(r.modified);
    case colVersion:
        return r.ver ? m_versions[r.ver - 1].text : QString();
    default:
        return QString();
    }
}

int ResultModel::subItemCount(int row) const
{
    // Returns 5 when the row has a version and 4 otherwise.
    return hasVersion(row) ? 5 : 4;
}

bool ResultModel::isMarked(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).marked != 0;
}

int ResultModel::colorIndex(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).color;
}

std::uint32_t ResultModel::rowId(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).id;
}

int ResultModel::rowOfId(std::uint32_t id) const
{
    // The map covers the ids given since the last clear() only, so it stays as long as the list.
    if (!m_idMapValid) {
        // The map spans every id from m_firstId to m_nextId. Ids of removed rows keep -1. Example:
        // with m_firstId 100, id 105 sits in slot 5.
        m_idToRow.assign(m_nextId - m_firstId, -1);
        for (std::size_t r = 0; r < m_rows.size(); ++r)
            m_idToRow[m_rows[r].id - m_firstId] = static_cast<std::int32_t>(r);
        m_idMapValid = true;
    }
    // Ids from before the last clear() or not yet given out return -1.
    return id >= m_firstId && id - m_firstId < m_idToRow.size() ? m_idToRow[id - m_firstId] : -1;
}

// --- Marks --------------------------------------------------------------------------------

void ResultModel::emitColumnChanged(int column, int role)
{
    // One signal covers the whole column, which the list view repaints in one go above 512 rows.
    if (!m_rows.empty())
        emit dataChanged(index(0, column), index(count() - 1, column), {role});
}

void ResultModel::setMarked(int row, bool marked)
{
    // Announcing first makes index() valid for a row the views have not been told of.
    announce();
    Row& r = m_rows.at(static_cast<std::size_t>(row));
    if ((r.marked != 0) == marked)
        return;
    r.marked = marked ? 1 : 0;
    const QModelIndex i = index(row, colName);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

void ResultModel::setAllMarks(bool marked)
{
    announce();
    for (Row& r : m_rows)
        r.marked = marked ? 1 : 0;
    emitColumnChanged(colName, Qt::CheckStateRole);
}

void ResultModel::invertMarks()
{
    announce();
    for (Row& r : m_rows)
        r.marked = r.marked ? 0 : 1;
    emitColumnChanged(colName, Qt::CheckStateRole);
}

bool ResultModel::setMarks(const std::vector<bool>& marks)
{
    // A vector of the wrong length changes nothing and returns false.
    if (marks.size() != m_rows.size())
        return false;
    announce();
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        m_rows[r].marked = marks[r] ? 1 : 0;
    emitColumnChanged(colName, Qt::CheckStateRole);
    return true;
}

void ResultModel::updateMarks(const std::function<bool(int row, bool marked)>& newMark)
{
    announce();
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        m_rows[r].marked = newMark(static_cast<int>(r), m_rows[r].marked != 0) ? 1 : 0;
    emitColumnChanged(colName, Qt::CheckStateRole);
}

int ResultModel::markedCount() const
{
    return static_cast<int>(
        std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.marked != 0; }));
}

// --- Versions and colours -----------------------------------------------------------------

void ResultModel::setVersion(int row, const QString& text, const QString& key)
{
    announce();
    Row& r = m_rows.at(static_cast<std::size_t>(row));
    // An existing cell is overwritten in place, otherwise a new cell is appended and linked.
    if (r.ver) {
        m_versions[r.ver - 1] = {text, key};
    } else {
        m_versions.push_back({text, key});
        r.ver = static_cast<std::uint32_t>(m_versions.size());
    }
    const QModelIndex i = index(row, colVersion);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

bool ResultModel::setColorIndexes(const std::vector<std::int8_t>& indexes)
{
    if (indexes.size() != m_rows.size())
        return false;
    announce();
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        m_rows[r].color = indexes[r];
    // A colour applies to the whole row, so every column is signalled.
    allRowsChanged(Qt::ForegroundRole);
    return true;
}

void ResultModel::allRowsChanged(int role)
{
    announce();
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(count() - 1, kColumnCount - 1), {role});
}

// --- Column captions ----------------------------------------------------------------------

void ResultModel::setColumnCaption(int column, const QString& caption)
{
    if (column < 0 || column >= kColumnCount)
        return;
    QString base = caption;
    // "^ Name" stores "Name" and makes column 0 the mark column, ascending; "v Size" makes column
    // 3 descending. A caption without a prefix leaves the mark where it was.
    if (caption.startsWith(QLatin1String("^ ")) || caption.startsWith(QLatin1String("v "))) {
        base = caption.mid(2);
        m_markColumn = column;
        m_markAscending = caption.startsWith(QLatin1Char('^'));
    }
    // Only the text without the mark is kept; caption() adds the mark back for the mark column.
    m_captions[static_cast<std::size_t>(column)] = base;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString ResultModel::baseCaption(int column) const
{
    if (column < 0 || column >= kColumnCount)
        return QString();
    return m_captions[static_cast<std::size_t>(column)];
}

QString ResultModel::caption(int column) const
{
    // Only one column shows the mark; naming a new mark column takes it from the old one.
    if (column != m_markColumn)
        return baseCaption(column);
    return (m_markAscending ? QStringLiteral("^ ") : QStringLiteral("v ")) + baseCaption(column);
}
