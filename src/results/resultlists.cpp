/*
 * Fills and maintains the six result lists. Rows arrive one at a time (AddResultItem stats the
 * file itself, AddMeasuredItem takes a stat already made) or in batches that ListRows builds on a
 * search worker and AddMeasuredRows hands over, mapping each batch folder to a list folder once
 * per listing. While "Show File Version" is ticked, every row instead goes through addListed one
 * by one so its version can be read. After a search ShowSrchResult sorts, colours and counts the
 * lists and turns the result menus back on; after file actions AfterFileAction applies renames and
 * removals, drops groups left with one member and recounts. ShowFileVersions reads versions on a
 * worker and posts them back in batches, finding rows by id and checking the list's generation.
 */
#include "results/resultlists.h"
#include "platform/nativepath.h"

#include "foundation/lib.h"
#include "foundation/pathutil.h"
#include "foundation/shellwrap.h"
#include "foundation/stringtable.h"
#include "platform/workrunner.h"
#include "results/rowtext.h"
#include "results/sortlistview.h"
#include "search/eventlog.h"
#include "search/filesort.h"
#include "search/progress.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>

namespace {

// The modification time and (device, inode) of a listed file.
struct Listed {
    std::int64_t modified = kNoDate;
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
};

// When stat fails the default Listed is returned (kNoDate, device and inode 0), so the row is
// still listed, only without a date or identity; only the whole seconds of st_mtim are kept.
Listed ListedFile(const QString& path)
{
    // One stat per row: a search lists up to a million rows.
    struct stat st;
    Listed l;
    if (::stat(platform::toNative(path).constData(), &st) != 0)
        return l;
    l.modified = std::int64_t(st.st_mtim.tv_sec);
    l.dev = std::uint64_t(st.st_dev);
    l.ino = std::uint64_t(st.st_ino);
    return l;
}

// Releases what the version fill takes, on every way out of it.
class VersionFillGuard {
public:
    // Remembers whether the menus were on before turning them off, so the destructor can restore
    // that state rather than force them on; an early return or exception in ShowFileVersions thus
    // still unlocks the list's redraw and stops the progress timer.
    VersionFillGuard(ResultHost& host, int list)
        : m_host(host)
        , m_list(list)
        , m_menusWereEnabled(host.resultMenusEnabled())
    {
        m_host.setResultMenusEnabled(false);
        m_host.setListRedrawLocked(m_list, true);
    }
    ~VersionFillGuard()
    {
        m_host.setProgressTimer(false);
        m_host.setListRedrawLocked(m_list, false);
        m_host.setResultMenusEnabled(m_menusWereEnabled);
    }
    VersionFillGuard(const VersionFillGuard&) = delete;
    VersionFillGuard& operator=(const VersionFillGuard&) = delete;

private:
    ResultHost& m_host;
    int m_list;
    bool m_menusWereEnabled;
};

} // namespace

// Each list's base caption comes from kListKinds by its frame index; versions are read by
// GetFileVersion unless m_versionReader is replaced.
ResultLists::ResultLists(const std::array<ResultModel*, kListCount>& lists, ResultHost& host)
    : m_lists(lists)
    , m_host(host)
    , m_versionReader(&GetFileVersion)
{
    for (const ListKind& k : kListKinds)
        m_baseCaptions[std::size_t(k.frame)] = ListTextOf(k.caption);
}

// A target outside 0..kListCount-1 is ignored without a stat.
void ResultLists::AddResultItem(int target, const FileRec& rec, const QString& path,
                                const FileId* folderId)
{
    if (target < 0 || target >= kListCount)
        return;
    const Listed l = ListedFile(path);
    addListed(target, rec, path, folderId, l.modified, l.dev, l.ino);
}

// When st.found is false the row gets the same values ListedFile gives for a failed stat, taken
// from a default Listed.
void ResultLists::AddMeasuredItem(int target, const FileRec& rec, const QString& path,
                                  const FileId* folderId, const ListedStat& st)
{
    if (target < 0 || target >= kListCount)
        return;
    const Listed none;
    addListed(target, rec, path, folderId, st.found ? st.modified : none.modified,
              st.found ? st.dev : none.dev, st.found ? st.ino : none.ino);
}

namespace {

// The block's folder of each table folder met so far: an open-addressing table in one piece of
// memory (a block meets hundreds of folders when the table is in size order, and the window's
// thread frees what the workers allocated).
class BlockFolders {
public:
    // The block folder of tableFolder, or next when it is new (then isNew is true).
    std::uint32_t find(std::uint32_t tableFolder, std::uint32_t next, bool& isNew)
    {
        // Keeps the table at most half full, which keeps probes short and guarantees an empty slot
        // so the probe loop ends; the first call, with no slots, grows to 256.
        if ((m_used + 1) * 2 > m_slots.size())
            grow();
        // Storing tableFolder + 1 in the high half makes an occupied slot differ from the empty
        // value 0 even for table folder 0 mapped to block folder 0 (stored as 1 << 32).
        const std::uint64_t key = std::uint64_t(tableFolder) + 1;
        // Linear probing; the mask wraps because the size is always a power of two (256, then
        // doubled).
        for (std::size_t at = slotOf(tableFolder);; at = (at + 1) & (m_slots.size() - 1)) {
            const std::uint64_t slot = m_slots[at];
            if (slot == 0) {
                m_slots[at] = key << 32 | next;
                ++m_used;
                isNew = true;
                return next;
            }
            // A slot belongs to this table folder when its high half matches; the low half is the
            // block folder it was given first.
            if (slot >> 32 == key) {
                isNew = false;
                return std::uint32_t(slot);
            }
        }
    }

private:
    std::size_t slotOf(std::uint32_t tableFolder) const
    {
        // A multiplicative hash: the upper bits of the 64-bit product spread consecutive folder
        // numbers over the table before the mask cuts them to its size.
        return std::size_t((tableFolder * 0x9E3779B97F4A7C15ull) >> 32) & (m_slots.size() - 1);
    }
    void grow()
    {
        // The new, all-empty table replaces m_slots, and the entries now in old are re-placed by
        // their table folder (high half minus 1); m_used stays the same.
        std::vector<std::uint64_t> old(std::max<std::size_t>(256, m_slots.size() * 2), 0);
        old.swap(m_slots);
        for (const std::uint64_t slot : old) {
            if (slot == 0)
                continue;
            std::size_t at = slotOf(std::uint32_t((slot >> 32) - 1));
            while (m_slots[at] != 0)
                at = (at + 1) & (m_slots.size() - 1);
            m_slots[at] = slot;
        }
    }

    std::vector<std::uint64_t> m_slots; // (table folder + 1) << 32 | block folder; 0 empty
    // Occupied slots, which decide when grow runs.
    std::size_t m_used = 0;
};

// Rows made on a search's worker: a block per list, its folders known by the table's folder
// numbers, so that the window's thread maps each folder once per listing instead of looking up
// its text for every row.
class ListRows final : public MeasuredRows {
public:
    // One per list; tableFolder, folderId and idKnown run parallel to block.folders, indexed by
    // block folder.
    struct Part {
        ResultRowBlock block;
        std::vector<std::uint32_t> tableFolder; // per block folder: the table's folder number
        std::vector<FileId> folderId;           // its identity as the walk opened it
        std::vector<std::uint8_t> idKnown;
        BlockFolders byTableFolder;
    };

    // listing tells AddMeasuredRows when its cached folder map belongs to another listing.
    explicit ListRows(std::uint64_t listing) : m_listing(listing) {}

    // A list's Part is created by its first row; a folder's text and identity are taken only when
    // its table folder is first met in this batch, later rows just reuse its block index.
    void Add(int target, const FileTable& t, const FileRec& rec, const ListedStat& st) override
    {
        if (target < 0 || target >= ResultLists::kListCount)
            return;
        auto& part = m_parts[std::size_t(target)];
        if (!part)
            part = std::make_unique<Part>();
        const std::uint32_t tableFolder = t.FolderOf(rec);
        bool isNew = false;
        const std::uint32_t folder = part->byTableFolder.find(
            tableFolder, std::uint32_t(part->block.folders.size()), isNew);
        if (isNew) {
            part->block.folders.push_back(t.Folder(rec));
            part->tableFolder.push_back(tableFolder);
            FileId id;
            const bool known = t.FolderIdentity(rec, id);
            part->folderId.push_back(known ? id : FileId{});
            part->idKnown.push_back(known ? 1 : 0);
        }
        const QString name = t.Name(rec);
        ResultRowRec row{};
        row.size = rec.Size;
        row.modified = st.found ? st.modified : kNoDate;
        row.folder = folder;
        // Names longer than 65535 UTF-16 units are cut to that many.
        row.nameLen = std::uint16_t(std::min<qsizetype>(name.size(), UINT16_MAX));
        // The row is not added when the name buffer cannot take it; the rows added before stay.
        if (!part->block.names.fits(row.nameLen))
            throw std::length_error("result list names exceed their buffer");
        row.nameOff = part->block.names.append(reinterpret_cast<const char16_t*>(name.utf16()), row.nameLen);
        // DupNo is clamped to the 32-bit range: a DupNo of 3000000000 becomes INT32_MAX.
        row.group = std::int32_t(std::clamp<std::int64_t>(rec.DupNo, INT32_MIN, INT32_MAX));
        // -1 is no group colour, as ColorGroups gives every row of a list of fewer than two rows.
        row.color = -1;
        row.dev = st.found ? st.dev : 0;
        row.ino = st.found ? st.ino : 0;
        part->block.rows.push_back(row);
        // Counts rows over all lists of the batch.
        ++m_count;
    }
    std::size_t Count() const override { return m_count; }

    std::uint64_t listing() const { return m_listing; }
    std::unique_ptr<Part>& part(int target) { return m_parts[std::size_t(target)]; }

private:
    std::uint64_t m_listing;
    std::array<std::unique_ptr<Part>, ResultLists::kListCount> m_parts;
    std::size_t m_count = 0;
};

} // namespace

// Only batches made here are taken by AddMeasuredRows.
std::unique_ptr<MeasuredRows> ResultLists::NewMeasuredRows(std::uint64_t listing)
{
    return std::make_unique<ListRows>(listing);
}

void ResultLists::AddMeasuredRows(std::unique_ptr<MeasuredRows> rows)
{
    // Batches of any other MeasuredRows type are dropped.
    auto* batch = dynamic_cast<ListRows*>(rows.get());
    if (!batch)
        return;
    for (int target = 0; target < kListCount; ++target) {
        std::unique_ptr<ListRows::Part>& part = batch->part(target);
        if (!part || part->block.empty())
            continue;
        ResultRowBlock& block = part->block;
        // With versions on, the block's folder mapping is bypassed: each row is rebuilt into a
        // FileRec of size and group only and a full path, and added through addListed.
        if (m_host.showFileVersion()) {
            // Each row reads its file's version: one by one, as rows measured one by one.
            for (std::size_t i = 0; i < block.size(); ++i) {
                const ResultRowRec& r = block.rows[i];
                const std::uint32_t f = r.folder;
                const FileId* folderId = part->idKnown[f] ? &part->folderId[f] : nullptr;
                FileRec rec;
                rec.Size = r.size;
                rec.DupNo = r.group;
                addListed(target, rec, block.fullPath(i), folderId, r.modified, r.dev, r.ino);
            }
            continue;
        }
        // The list's folder for each of the table's folders, found once per listing.
        KeyedFolders& keyed = m_keyed[std::size_t(target)];
        // Table folder numbers belong to one listing, so the cached map is emptied when a batch of
        // a new listing arrives.
        if (keyed.listing != batch->listing()) {
            keyed.listing = batch->listing();
            keyed.folderOf.clear();
        }
        ResultModel& m = list(target);
        std::vector<std::uint32_t> folderOf(block.folders.size());
        for (std::size_t f = 0; f < block.folders.size(); ++f) {
            const std::uint32_t key = part->tableFolder[f];
            // Unmapped table folders are filled with UINT32_MAX.
            if (key >= keyed.folderOf.size())
                keyed.folderOf.resize(std::size_t(key) + 1, UINT32_MAX);
            std::uint32_t& mapped = keyed.folderOf[key];
            // When the cached index does not hold this folder's text in the list, the folder is
            // added with its identity (0, 0 when unknown) and the cache is updated through the
            // reference.
            if (!m.folderIs(mapped, block.folders[f])) {
                const FileId id = part->idKnown[f] ? part->folderId[f] : FileId{};
                mapped = m.addFolder(block.folders[f], id.dev, id.ino);
            }
            folderOf[f] = mapped;
        }
        // folderOf turns the block's folder indexes into the list's.
        m.appendBlock(std::move(block), folderOf);
    }
}

// Without versions the row gets no version text; with versions, a reader that throws gives an
// empty version and the list is tagged "Ver" on every call.
void ResultLists::addListed(int target, const FileRec& rec, const QString& path,
                            const FileId* folderId, std::int64_t modified, std::uint64_t dev,
                            std::uint64_t ino)
{
    const std::uint64_t folderDev = folderId ? folderId->dev : 0;
    const std::uint64_t folderIno = folderId ? folderId->ino : 0;
    ResultModel& m = list(target);
    if (!m_host.showFileVersion()) {
        m.appendFile(path, rec.Size, rec.DupNo, modified, nullptr, dev, ino, folderDev,
                     folderIno);
        return;
    }
    QString version;
    try {
        if (m_versionReader)
            version = m_versionReader(path);
    } catch (const std::exception&) {
        version.clear(); // a file whose version cannot be read shows none
    }
    m.appendFile(path, rec.Size, rec.DupNo, modified, &version, dev, ino, folderDev,
                 folderIno);
    m.setTag(QStringLiteral("Ver"));
}

// Only lists grouped by name are switched.
void ResultLists::SameNameWithExtension(bool withExt)
{
    for (const ListKind& k : kListKinds)
        if (k.grouping == ListGrouping::ByName)
            list(k.frame).setNamesWithExtension(withExt);
}

// Out-of-range targets reserve nothing.
void ResultLists::ExpectRows(int target, std::int64_t count)
{
    if (target >= 0 && target < kListCount)
        list(target).reserveRows(count);
}

void ResultLists::ClearAll()
{
    for (ResultModel* m : m_lists)
        m->clear();
}

// Compares row with row - 1, so row must be at least 1 and the list must already be in group
// order.
bool ResultLists::startsNewGroup(int frame, const ResultModel& m, int row) const
{
    if (ListKindOf(frame).grouping == ListGrouping::ByGroupNo)
        return m.groupNo(row) != m.groupNo(row - 1);
    // The same-name search's own identity of names, whatever the locale.
    return !SameFileName(m.nameView(row), m.nameView(row - 1), NamesWithExtension(m));
}

// frameNo -1 does all lists. The caption becomes base(count) or, for lists that count groups,
// base(count/groups): 5 rows in 2 groups give "(5/2)"; the group count is kept in m_stats.
void ResultLists::UpdateCount(int frameNo)
{
    if (frameNo < -1 || frameNo >= kListCount)
        return;
    const int first = frameNo == -1 ? 0 : frameNo;
    const int last = frameNo == -1 ? kListCount - 1 : frameNo;
    for (int k = first; k <= last; ++k) {
        const ListKind& kind = ListKindOf(k);
        ResultModel& m = list(k);
        m.settle();
        std::int32_t groups = 0;
        if (CountsGroups(kind)) {
            // Sorting by the group column brings each group's rows together, which the neighbour
            // comparison below needs.
            SortListView(m, GroupSortColumn(kind) + 1, 0);
            // A list of one row counts 0 groups, not 1.
            if (m.count() > 1) {
                groups = 1;
                for (int r = 1; r < m.count(); ++r)
                    groups += startsNewGroup(k, m, r) ? 1 : 0;
            }
        }
        QString text = m_baseCaptions[static_cast<std::size_t>(k)] + QLatin1Char('(')
                       + QString::number(m.count());
        if (CountsGroups(kind))
            text += QLatin1Char('/') + QString::number(groups);
        text += QLatin1Char(')');
        m_host.setTabCaption(k, text);
        m_stats[static_cast<std::size_t>(k)] = groups;
    }
}

// Returns, per list, the rows renamed plus the rows removed.
std::array<int, ResultLists::kListCount> ResultLists::FilesChanged(const QStringList& removed,
                                                                   const std::vector<Renamed>& renamed)
{
    std::array<int, kListCount> changed{};
    if (removed.isEmpty() && renamed.empty())
        return changed;
    // The changed files by folder and name, as views of the given paths: each list then looks
    // at its folder table once and at the names of the rows in a folder that holds a changed
    // file only, so a million rows take one pass without a text made per row.
    QHash<QStringView, int> folderSlot;
    QHash<std::pair<int, QStringView>, int> files; // (folder slot, name) -> -1 removed, else rename
    auto note = [&](const QString& path, int what) {
        // "/a/b.txt" gives folder "/a/" (slash kept) and name "b.txt"; a path without slash gives
        // an empty folder and the whole path as name.
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QStringView folder = QStringView(path).left(slash + 1);
        auto f = folderSlot.find(folder);
        // Folder slots are numbered in order of first appearance.
        if (f == folderSlot.end())
            f = folderSlot.insert(folder, int(folderSlot.size()));
        // Renames are noted after removals, so a path that is both keeps its rename, as insert
        // replaces the value.
        files.insert({f.value(), QStringView(path).mid(slash + 1)}, what);
    };
    files.reserve(removed.size() + qsizetype(renamed.size()));
    for (const QString& p : removed)
        note(p, -1);
    for (std::size_t i = 0; i < renamed.size(); ++i)
        note(renamed[i].from, int(i));
    for (int k = 0; k < kListCount; ++k) {
        ResultModel& m = list(k);
        m.settle();
        if (m.count() == 0)
            continue;
        // Per list folder: the slot of the same folder text among the changed ones, else -1.
        std::vector<int> slotOf(std::size_t(m.folderCount()), -1);
        bool any = false;
        for (int f = 0; f < m.folderCount(); ++f) {
            const auto it = folderSlot.constFind(QStringView(m.folderAt(f)));
            if (it != folderSlot.cend()) {
                slotOf[std::size_t(f)] = it.value();
                any = true;
            }
        }
        // A list none of whose folders holds a changed file is not scanned row by row.
        if (!any)
            continue;
        // What becomes of row r: -2 nothing, -1 removed, else the index of its rename.
        auto fate = [&](int r) {
            const int slot = slotOf[std::size_t(m.folderIndex(r))];
            if (slot < 0)
                return -2;
            const auto it = files.constFind({slot, m.nameView(r)});
            return it == files.cend() ? -2 : it.value();
        };
        // Renames first: a new name keeps the row in its place.
        if (!renamed.empty()) {
            for (int r = 0; r < m.count(); ++r) {
                const int i = fate(r);
                if (i >= 0) {
                    m.setName(r, ResultFileName(renamed[std::size_t(i)].to));
                    ++changed[std::size_t(k)];
                }
            }
        }
        if (!removed.isEmpty())
            changed[std::size_t(k)] += m.removeRowsIf([&](int r) { return fate(r) == -1; });
    }
    return changed;
}

// For one list or, with -1, each list that counts groups, removes rows whose group has exactly one
// member; their paths go to dropped first. Returns the total removed.
int ResultLists::DropSingleGroups(int frameNo, QStringList* dropped)
{
    int total = 0;
    for (const ListKind& kind : kListKinds) {
        const int k = kind.frame;
        if ((frameNo != -1 && frameNo != k) || !CountsGroups(kind))
            continue;
        ResultModel& m = list(k);
        m.settle();
        const int n = m.count();
        if (n == 0)
            continue;
        // The group of each row: its number, or for the same-name list its name's key.
        std::vector<std::int64_t> key(static_cast<std::size_t>(n));
        // Name keys are numbered in first-seen order: names a, b, a give keys 0, 1, 0.
        if (kind.grouping == ListGrouping::ByName) {
            const bool withExt = NamesWithExtension(m);
            QHash<QString, std::int64_t> ids;
            for (int r = 0; r < n; ++r) {
                const QString nameKey = SameNameKey(m.nameView(r), withExt);
                auto it = ids.find(nameKey);
                if (it == ids.end())
                    it = ids.insert(nameKey, ids.size());
                key[std::size_t(r)] = it.value();
            }
        } else {
            for (int r = 0; r < n; ++r)
                key[std::size_t(r)] = m.groupNo(r);
        }
        // Members per group: group numbers are table indexes, dense enough to count in an array;
        // otherwise in a hash.
        const auto [lo, hi] = std::minmax_element(key.begin(), key.end());
        const std::int64_t base = *lo;
        // With n = 100 rows and groups 5..700 the span 695 is under 864, so 696 counters in an
        // array; a span of 10000 uses the hash. n > 0 here, so lo and hi exist.
        const bool dense = *hi - *lo < 8 * std::int64_t(n) + 64;
        std::vector<int> counts(dense ? std::size_t(*hi - *lo + 1) : 0, 0);
        QHash<std::int64_t, int> members;
        for (std::int64_t g : key) {
            if (dense)
                ++counts[std::size_t(g - base)];
            else
                ++members[g];
        }
        auto membersOf = [&](std::int64_t g) {
            return dense ? counts[std::size_t(g - base)] : members.value(g);
        };
        // Paths are noted before removal, which would shift the rows.
        std::vector<char> single(std::size_t(n), 0);
        bool any = false;
        for (int r = 0; r < n; ++r) {
            if (membersOf(key[std::size_t(r)]) == 1) {
                single[std::size_t(r)] = 1;
                any = true;
                if (dropped)
                    dropped->append(m.fullPath(r));
            }
        }
        if (any)
            total += m.removeRowsIf([&](int r) { return single[std::size_t(r)] != 0; });
    }
    return total;
}

// Removals can leave a group with one member, so after applying the changes every group-counting
// list drops its single members, each logged; only touched lists are recounted and, if coloured,
// recoloured.
std::array<bool, ResultLists::kListCount> ResultLists::AfterFileAction(
    const QStringList& removed, const std::vector<Renamed>& renamed)
{
    std::array<bool, kListCount> touched{};
    const std::array<int, kListCount> changed = FilesChanged(removed, renamed);
    for (int k = 0; k < kListCount; ++k)
        touched[std::size_t(k)] = changed[std::size_t(k)] > 0;
    for (const ListKind& kind : kListKinds) {
        const int k = kind.frame;
        if (!CountsGroups(kind))
            continue;
        QStringList dropped;
        if (DropSingleGroups(k, &dropped) > 0) {
            touched[std::size_t(k)] = true;
            for (const QString& p : dropped)
                eventLog().Write(QStringLiteral("Left alone in its group, dropped from the list \"%1\": %2")
                                     .arg(m_baseCaptions[std::size_t(k)], p));
        }
    }
    for (int k = 0; k < kListCount; ++k) {
        if (!touched[std::size_t(k)])
            continue;
        UpdateCount(k);
        if (ListKindOf(k).coloured)
            ColorGroups(k);
    }
    return touched;
}

// Advances through kGroupColorCount colours at each group boundary of the list's current order:
// with 3 colours, rows of groups A, A, B, C, D get 0, 0, 1, 2, 0. With fewer than two rows every
// row keeps -1.
void ResultLists::ColorGroups(int frameNo)
{
    if (frameNo < 0 || frameNo >= kListCount)
        return;
    ResultModel& m = list(frameNo);
    m.settle();
    const int n = m.count();
    std::vector<std::int8_t> colors(static_cast<std::size_t>(n), -1);
    if (n > 1) {
        const int colorCount = ResultModel::kGroupColorCount;
        int color = 0;
        colors[0] = 0;
        for (int r = 1; r < n; ++r) {
            if (startsNewGroup(frameNo, m, r))
                color = (color + 1) % colorCount;
            colors[static_cast<std::size_t>(r)] = static_cast<std::int8_t>(color);
        }
    }
    m.setColorIndexes(colors);
}

// The window is placed, the lists are sorted, coloured and counted, a tab is chosen, and only then
// are the result menus turned on.
void ResultLists::ShowSrchResult()
{
    m_host.placeWindowAfterSearch();
    for (const ListKind& k : kListKinds)
        if (k.sortAfterSearch != kKeepOrder)
            SortListView(list(k.frame), k.sortAfterSearch + 1, 0);
    for (const ListKind& k : kListKinds)
        if (k.coloured)
            ColorGroups(k.frame);
    UpdateCount(-1);
    // The last non-empty list that a search type fills comes to the front (never the read
    // errors) when the list in front is empty.
    const int current = m_host.currentTab();
    // Each searched list that has rows is brought to the front in turn, so the last of them in
    // kListKinds order stays there.
    if (current < 0 || current >= kListCount || list(current).count() == 0) {
        for (const ListKind& k : kListKinds)
            if (k.srchType != kNoSrchType && list(k.frame).count() > 0)
                m_host.setCurrentTab(k.frame);
    }
    m_host.setResultMenusEnabled(true);
}

void ResultLists::DisableResultMenu()
{
    m_host.setResultMenusEnabled(false);
    UpdateCount(-1);
}

// Fills the version column of the list in front; false for no valid tab, a failure, or a list
// emptied while reading.
bool ResultLists::ShowFileVersions()
{
    const int k = m_host.currentTab();
    if (k < 0 || k >= kListCount)
        return false;
    ResultModel& m = list(k);
    m.settle();
    const int n = m.count();
    // The rows to fill, by the number that stays with each row while events run, and their
    // files.
    std::vector<std::uint32_t> ids(static_cast<std::size_t>(n));
    // The worker reads only these copies, never the list's rows.
    std::vector<QString> paths(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
        ids[static_cast<std::size_t>(r)] = m.rowId(r);
        paths[static_cast<std::size_t>(r)] = m.fullPath(r);
    }

    // A new search changes the generation; each posted batch and the end of the run check it.
    const std::uint32_t generation = m.generation();
    VersionFillGuard guard(m_host, k);
    BeginProgress(LoadResStringOr(1043, QStringLiteral("Showing version... [value] of "))
                  + QString::number(n));
    progress().pbItemsCnt = n;
    m_host.setProgressTimer(true);
    // The versions are read on a worker thread while the window handles its events; they reach
    // the list on the window's thread in batches, each row found again by its number.
    std::atomic<bool> emptied{false};
    try {
        platform::WorkRunner runner;
        runner.Run([&] {
            constexpr std::size_t kBatch = 256;
            std::vector<std::pair<std::uint32_t, QString>> batch;
            auto hand = [&] {
                runner.Post([&m, &emptied, generation, b = std::move(batch)] {
                    if (m.generation() != generation) {
                        emptied = true; // the list was emptied meanwhile (a new search)
                        return;
                    }
                    for (const auto& [id, version] : b)
                        if (const int row = m.rowOfId(id); row >= 0)
                            m.setVersion(row, version, VerSortKey(version));
                });
                batch.clear();
            };
            try {
                // emptied is set on the window's thread by a posted batch and read here, so it is
                // atomic; reading stops at the next file once it is set.
                for (int i = 0; i < n && !emptied; ++i) {
                    const std::size_t k = static_cast<std::size_t>(i);
                    batch.emplace_back(ids[k], m_versionReader ? m_versionReader(paths[k]) : QString());
                    progress().setIndex(i + 1);
                    if (batch.size() == kBatch)
                        hand();
                }
            } catch (...) {
                hand(); // the versions read before the failure are shown
                throw;
            }
            // Posts the last, possibly partial, batch.
            hand();
        });
        // An emptied list returns false without the ready status; the guard still restores the
        // menus and redraw.
        if (emptied || m.generation() != generation)
            return false;
    } catch (const std::exception& e) {
        // Failures other than std::exception are not caught here.
        ReportFailure(e, 2015, QStringLiteral("Show version error."));
        return false;
    }
    m.setTag(QStringLiteral("Ver"));
    // The guard's destructor then turns the timer off again, unlocks the redraw and restores the
    // menus.
    m_host.setProgressTimer(false);
    m_host.setProgressBar(0);
    m_host.setStatusText(LoadResStringOr(1044, QStringLiteral("Varnelo is ready.")));
    return true;
}

void ResultLists::setBaseTabCaption(int tab, const QString& caption)
{
    if (tab >= 0 && tab < kListCount)
        m_baseCaptions[static_cast<std::size_t>(tab)] = caption;
}

QString ResultLists::baseTabCaption(int tab) const
{
    if (tab < 0 || tab >= kListCount)
        return QString();
    return m_baseCaptions[static_cast<std::size_t>(tab)];
}

// Converts twips to pixels: at 15 twips per pixel the minimum height is 8000 / 15 = 533 and the
// margin 300 / 15 = 20. A non-positive or NaN twipsPerPixel leaves the frame unchanged.
QRect PlaceWindowAfterSearch(const QRect& frame, const QRect& workArea, double twipsPerPixel)
{
    QRect r = frame;
    if (!(twipsPerPixel > 0))
        return r;
    // Only ever enlarged: a window the user made taller keeps its height.
    r.setHeight(qMax(frame.height(), qRound(8000 / twipsPerPixel)));
    const int margin = qRound(300 / twipsPerPixel);
    // QRect's bottom is top + height - 1, hence the + 1: with work-area bottom 1039, top 600 and
    // height 533, 1133 > 1040, so the top becomes 20.
    if (r.top() + r.height() > workArea.bottom() + 1)
        r.moveTop(margin);
    if (r.left() + r.width() > workArea.right() + 1)
        r.moveLeft(margin);
    return r;
}
